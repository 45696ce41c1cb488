/*
 * Compares the GPX, GeoJSON and KML texts of a track log with complete expected documents and
 * checks the rules beneath them: which positions are left out, how numbers are written, how a file
 * name chooses the format and how a file is replaced. TrackText() and WriteTrackText() produce the
 * text in memory, WriteTrackFile() puts the same text on disk, and DecodeTrackFile() reads it back
 * for the round trip. kLog, kTokyo and Request() feed all three expected documents, so a change to
 * one of them means changing those texts too.
 */
#include "tessel/tracklog/track_export.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "common/file_error.h"
#include "tessel/tracklog/track_file.h"
#include "tests/support/handheld_track_log.h"
#include "tests/support/temp_folder.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using testsupport::HandheldClock;

// A missing altitude or speed is marked by a special value in the field itself. The writer must
// recognise it, or the mark would appear in the file as a measurement.
constexpr double kNa = kAltitudeNotAvailable;
constexpr double kNoSpeed = kSpeedNotAvailable;
// Nine hours in seconds. The log holds local clock times, so 09:00 on 29 February is written as
// 00:00 UTC. Reading back needs the same offset.
const FixedUtcOffset kTokyo(9 * 3600);

// A point at each edge the writer must know: a full one, one without time
// or altitude and standing still, and one on the 180th meridian whose
// altitude and speed lie just above the marks of "none".
const std::vector<TrackPoint> kLog = {
    {HandheldClock(2024, 2, 29, 9, 0, 0), 35.5, 139.75, 12.5, 9.0},
    {0, -33.8688, 151.2093, kNa, 0.0},
    {HandheldClock(2040, 2, 6, 6, 28, 15), 0.1, 180.0, -99998.9, -0.5},
};

// The title holds characters that XML must escape and JSON need not, so both treatments show in
// the expected texts. The last field is the log's name, which appears in the description.
TrackExportRequest Request(TrackFileFormat format) { return {format, "walk & <talk>", "walk.pdb"}; }

// Speeds are written in metres per second: 9 in the log becomes 9 / 3.6 = 2.5, and a speed of 0 is
// written, since standing still is not a missing speed. The second point has no time and no
// altitude, so both elements are left out. GPX allows longitudes from -180 up to but not including
// 180, so the third point is written at -180, which also makes it the minlon of the bounds.
TEST(TrackExport, GpxByteForByte) {
  EXPECT_EQ(TrackText(kLog, kTokyo, Request(TrackFileFormat::kGpx)),
            R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="Tessel" xmlns="http://www.topografix.com/GPX/1/1"
     xmlns:gpxtpx="http://www.garmin.com/xmlschemas/TrackPointExtension/v2"
     xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
     xsi:schemaLocation="http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd">
  <metadata>
    <name>walk &amp; &lt;talk&gt;</name>
    <desc>Orvanta2 track log walk.pdb, 3 points. Times are in UTC; the handheld's clock was read as local time in UTC+09:00.</desc>
    <bounds minlat="-33.8688" minlon="-180" maxlat="35.5" maxlon="151.2093"/>
  </metadata>
  <trk>
    <name>walk &amp; &lt;talk&gt;</name>
    <trkseg>
      <trkpt lat="35.5" lon="139.75">
        <ele>12.5</ele>
        <time>2024-02-29T00:00:00Z</time>
        <extensions>
          <gpxtpx:TrackPointExtension>
            <gpxtpx:speed>2.5</gpxtpx:speed>
          </gpxtpx:TrackPointExtension>
        </extensions>
      </trkpt>
      <trkpt lat="-33.8688" lon="151.2093">
        <extensions>
          <gpxtpx:TrackPointExtension>
            <gpxtpx:speed>0</gpxtpx:speed>
          </gpxtpx:TrackPointExtension>
        </extensions>
      </trkpt>
      <trkpt lat="0.1" lon="-180">
        <ele>-99998.9</ele>
        <time>2040-02-05T21:28:15Z</time>
        <extensions>
          <gpxtpx:TrackPointExtension>
            <gpxtpx:speed>-0.1388888888888889</gpxtpx:speed>
          </gpxtpx:TrackPointExtension>
        </extensions>
      </trkpt>
    </trkseg>
  </trk>
</gpx>
)");
}

// Positions are longitude first, and 180 stays 180 here. A missing time or altitude is null among
// the properties, while the coordinates simply have two numbers instead of three. The line carries
// no altitudes at all, because the second point has none.
TEST(TrackExport, GeoJsonByteForByte) {
  EXPECT_EQ(TrackText(kLog, kTokyo, Request(TrackFileFormat::kGeoJson)),
            R"({
"type": "FeatureCollection",
"name": "walk & <talk>",
"description": "Orvanta2 track log walk.pdb, 3 points. Times are in UTC; the handheld's clock was read as local time in UTC+09:00.",
"features": [
{"type": "Feature", "properties": {"name": "walk & <talk>"}, "geometry": {"type": "LineString", "coordinates": [[139.75, 35.5], [151.2093, -33.8688], [180, 0.1]]}},
{"type": "Feature", "properties": {"time": "2024-02-29T00:00:00Z", "ele": 12.5, "speed": 2.5}, "geometry": {"type": "Point", "coordinates": [139.75, 35.5, 12.5]}},
{"type": "Feature", "properties": {"time": null, "ele": null, "speed": 0}, "geometry": {"type": "Point", "coordinates": [151.2093, -33.8688]}},
{"type": "Feature", "properties": {"time": "2040-02-05T21:28:15Z", "ele": -99998.9, "speed": -0.1388888888888889}, "geometry": {"type": "Point", "coordinates": [180, 0.1, -99998.9]}}
]
}
)");
}

// The order is again longitude, latitude, altitude. altitudeMode is written only with an altitude:
// KML's default clamps a point to the ground and ignores its height. The line is written without
// altitudes because one of the three points lacks one, yet the single points keep theirs.
TEST(TrackExport, KmlByteForByte) {
  EXPECT_EQ(TrackText(kLog, kTokyo, Request(TrackFileFormat::kKml)),
            R"(<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2">
  <Document>
    <name>walk &amp; &lt;talk&gt;</name>
    <description>Orvanta2 track log walk.pdb, 3 points. Times are in UTC; the handheld's clock was read as local time in UTC+09:00.</description>
    <Placemark>
      <name>walk &amp; &lt;talk&gt;</name>
      <LineString>
        <coordinates>
          139.75,35.5
          151.2093,-33.8688
          180,0.1
        </coordinates>
      </LineString>
    </Placemark>
    <Folder>
      <name>points</name>
      <Placemark>
        <TimeStamp><when>2024-02-29T00:00:00Z</when></TimeStamp>
        <ExtendedData><Data name="speed"><value>2.5</value></Data></ExtendedData>
        <Point><altitudeMode>absolute</altitudeMode><coordinates>139.75,35.5,12.5</coordinates></Point>
      </Placemark>
      <Placemark>
        <ExtendedData><Data name="speed"><value>0</value></Data></ExtendedData>
        <Point><coordinates>151.2093,-33.8688</coordinates></Point>
      </Placemark>
      <Placemark>
        <TimeStamp><when>2040-02-05T21:28:15Z</when></TimeStamp>
        <ExtendedData><Data name="speed"><value>-0.1388888888888889</value></Data></ExtendedData>
        <Point><altitudeMode>absolute</altitudeMode><coordinates>180,0.1,-99998.9</coordinates></Point>
      </Placemark>
    </Folder>
  </Document>
</kml>
)");
}

TEST(TrackExport, PositionsNoFileCanHoldAreLeftOutAndCounted) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Four points are out of range or not finite: the first, third, fourth and fifth. The last lies
  // exactly on both limits and stays; its infinite altitude and NaN speed count as missing and do
  // not cost it its place.
  const std::vector<TrackPoint> log = {
      {1, 90.5, 0, kNa, kNoSpeed}, {2, 35, 139, kNa, kNoSpeed}, {3, nan, 0, kNa, kNoSpeed},
      {4, 0, -180.25, kNa, kNoSpeed}, {5, 0, inf, kNa, kNoSpeed}, {6, -90, -180, inf, nan},
  };
  for (TrackFileFormat format : {TrackFileFormat::kGpx, TrackFileFormat::kKml, TrackFileFormat::kGeoJson}) {
    SCOPED_TRACE(TrackFileFormatName(format));
    std::string text;
    // The text arrives in pieces, and each is copied at once into one string.
    const TrackExportSummary summary =
        WriteTrackText(log, kTokyo, Request(format), [&text](std::string_view piece) { text.append(piece); });
    EXPECT_EQ(summary.written, 2u);
    EXPECT_EQ(summary.leftOut, 4u);
    // An index into the log, not a count: the very first point is the first one left out.
    EXPECT_EQ(summary.firstLeftOut, 0u);
    EXPECT_EQ(summary.zone, "UTC+09:00");
    // Searches the whole document, fixed wording included. A title or description with a word such
    // as "information" would fail the check for "inf".
    for (const char* bad : {"nan", "inf", "90.5", "180.25"}) EXPECT_EQ(text.find(bad), std::string::npos) << bad;
    // An infinite altitude is no altitude.
    EXPECT_EQ(text.find("-180,-90,"), std::string::npos) << text;
  }
}

TEST(TrackExport, ShortestDecimalReadsBackExactlyAndHasNoExponent) {
  // Both zeros, the smallest positive double and values far beyond the range of coordinates: 1e300
  // must come out as a 1 followed by 300 zeros.
  const double values[] = {0.0,     -0.0,    1.0,   0.1,    35.123456789, 139.987654321, -0.000001,
                           1e-7,    1e-300,  1e21,  1e300,  5e-324,       1234.5678,     15.772222222222222,
                           -99999., 180.0,   -180.0};
  for (const double v : values) {
    SCOPED_TRACE(v);
    const std::string text = ShortestDecimal(v);
    // The decimal type of XML Schema has no exponent form, so a number like 1e-7 has to be spelled
    // out.
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    // Starts at a value that is not in the list, so a conversion that stores nothing cannot pass
    // as a correct zero.
    double back = 1.5;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(ec, std::errc()) << text;
    // The conversion must use up the whole text; stopping early would mean that something other
    // than a number follows.
    EXPECT_EQ(end, text.data() + text.size()) << text;
    EXPECT_EQ(back, v) << text;
  }
  EXPECT_EQ(ShortestDecimal(35.5), "35.5");
  EXPECT_EQ(ShortestDecimal(1e-7), "0.0000001");
  EXPECT_EQ(ShortestDecimal(100.0), "100");
}

TEST(TrackExport, SchemaDecimalRoundsOnlyWhatNoSchemaProcessorHolds) {
  EXPECT_EQ(SchemaDecimal(35.123456789), "35.123456789");
  EXPECT_EQ(SchemaDecimal(-179.99999999999997), "-179.99999999999997");
  EXPECT_EQ(SchemaDecimal(0.1234567890123456), "0.1234567890123456");
  // Spelled out in full this has 25 places after the point, eight zeros and 17 digits. It is cut
  // to 24, so the ending 4567 is rounded to 457. The 17 digits of -179.99999999999997 above stay,
  // as they need only 14 places.
  EXPECT_EQ(SchemaDecimal(1.2345678901234567e-9), "0.000000001234567890123457");
  EXPECT_EQ(SchemaDecimal(1e-300), "0");
  // Rounding leaves nothing of the number but its sign.
  EXPECT_EQ(SchemaDecimal(-5e-324), "-0");
  EXPECT_EQ(SchemaDecimal(100.0), "100");
}

// Upper and lower case are alike, and the ending needs its dot: a file named just "gpx" has none
// and so no format.
TEST(TrackExport, FormatByTheFilesEnding) {
  EXPECT_EQ(TrackFileFormatFor("a.gpx"), TrackFileFormat::kGpx);
  EXPECT_EQ(TrackFileFormatFor("a.GPX"), TrackFileFormat::kGpx);
  EXPECT_EQ(TrackFileFormatFor("a.Kml"), TrackFileFormat::kKml);
  EXPECT_EQ(TrackFileFormatFor("a.geojson"), TrackFileFormat::kGeoJson);
  EXPECT_EQ(TrackFileFormatFor("a.json"), TrackFileFormat::kGeoJson);
  EXPECT_EQ(TrackFileFormatFor("a.kmz"), std::nullopt);
  EXPECT_EQ(TrackFileFormatFor("gpx"), std::nullopt);
}

// Our own reader takes back what our writer wrote: every field of a GPX,
// and the line of a KML with its altitudes.
TEST(TrackExport, OurReaderReadsWhatOurWriterWrote) {
  std::vector<TrackPoint> log;
  for (std::uint32_t i = 0; i < 500; ++i) {
    // Points 7, 9 and 11 each lack one field, time, altitude and speed in turn, so a mix-up of the
    // marks shows at a known index. The times run over local midnight on a leap day: point 86 is
    // 602 seconds after 23:50:00, at 00:00:02 on 1 March. The divisions by 3 and 7 give values
    // that need all their digits, so lost precision shows up.
    log.push_back({i == 7 ? 0 : HandheldClock(2024, 2, 29, 23, 50, 0) + i * 7, 35.0 + i * 1e-5 / 3,
                   139.0 - i * 1e-5 / 7, i == 9 ? kNa : 10.0 + i / 3.0, i == 11 ? kNoSpeed : i / 7.0});
  }
  const TrackFileRead gpx = DecodeTrackFile(TrackText(log, kTokyo, Request(TrackFileFormat::kGpx)), kTokyo);
  ASSERT_EQ(gpx.status, TrackFileRead::Status::kOk) << TrackFileProblem(gpx);
  ASSERT_EQ(gpx.points.size(), log.size());
  for (std::size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(gpx.points[i].time, log[i].time);
    // Compared exactly, as the decimals written are meant to read back as the same double.
    EXPECT_EQ(gpx.points[i].latitude, log[i].latitude);
    EXPECT_EQ(gpx.points[i].longitude, log[i].longitude);
    EXPECT_EQ(gpx.points[i].altitude, log[i].altitude);
    // Through metres per second and back: within a rounding or two.
    if (log[i].HasSpeed()) {
      EXPECT_NEAR(gpx.points[i].speed, log[i].speed, 1e-12);
    } else {
      EXPECT_EQ(gpx.points[i].speed, kNoSpeed);
    }
  }
  log[9].altitude = 1;  // the line keeps altitudes only when every point has one
  const TrackFileRead kml = DecodeTrackFile(TrackText(log, kTokyo, Request(TrackFileFormat::kKml)), kTokyo);
  ASSERT_EQ(kml.status, TrackFileRead::Status::kOk) << TrackFileProblem(kml);
  ASSERT_EQ(kml.points.size(), log.size());
  // Times and speeds are not compared, because the line of a KML holds only positions and
  // altitudes.
  for (std::size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(kml.points[i].latitude, log[i].latitude);
    EXPECT_EQ(kml.points[i].longitude, log[i].longitude);
    EXPECT_EQ(kml.points[i].altitude, log[i].altitude);
  }
}

TEST(TrackExport, TheFileIsReplacedOnlyWhenComplete) {
  testsupport::TempFolder folder;
  const fs::path path = folder / "walk.gpx";
  // The temporary stream is closed at the end of this statement, so the earlier file is complete
  // before the export replaces it.
  std::ofstream(path) << "the user's earlier file";
  const TrackExportSummary summary = WriteTrackFile(path, kLog, kTokyo, Request(TrackFileFormat::kGpx));
  EXPECT_EQ(summary.written, 3u);
  std::stringstream written;
  written << std::ifstream(path).rdbuf();
  EXPECT_EQ(written.str(), TrackText(kLog, kTokyo, Request(TrackFileFormat::kGpx)));
  // The exported file is the only entry, so no helper file has stayed beside it.
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"walk.gpx"});
  // A folder that does not exist: the error names the file, nothing is left behind.
  try {
    WriteTrackFile(folder / "no" / "walk.gpx", kLog, kTokyo, Request(TrackFileFormat::kGpx));
    // Reached only when no exception was thrown, which would otherwise let the test pass
    // unnoticed.
    ADD_FAILURE() << "written";
  } catch (const common::FileError& e) {
    // The error must carry the path the caller asked for, as that is the one a user can recognise.
    EXPECT_EQ(e.Path(), folder / "no" / "walk.gpx");
  }
  // The failed export has neither created the folder "no" nor touched the earlier result.
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"walk.gpx"});
}

}  // namespace
}  // namespace tessel
