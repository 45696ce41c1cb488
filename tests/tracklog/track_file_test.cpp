/*
 * Checks the reading of GPX and KML tracks at three levels: documents held in strings, files
 * loaded through TrackLog, and oversized or endless inputs loaded in a child process. The string
 * tests wrap a fragment in a fixed GPX or KML envelope, decode it at Tokyo's offset and compare
 * status, line number and points exactly. The envelopes have fixed heights, so the line numbers
 * expected further down depend on them. The disk tests check instead what a user would notice: the
 * return code, the messages shown and whether the log is left empty.
 */
#include "tessel/tracklog/track_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/bounded_child.h"
#include "tests/support/handheld_track_log.h"
#include "tests/support/recording_prompts.h"
#include "tests/support/temp_folder.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using Status = TrackFileRead::Status;
using testsupport::HandheldClock;

constexpr double kNa = kAltitudeNotAvailable;
constexpr double kNoSpeed = kSpeedNotAvailable;

// The offset is in seconds east of UTC: 9 * 3600 = 32400, so 00:00:00Z falls on 09:00:00 of the
// wall clock. A fixed offset keeps the expected clock counts independent of the zone of the
// machine that runs the tests.
const FixedUtcOffset kTokyo(9 * 3600);

TrackFileRead Decode(std::string_view document) { return DecodeTrackFile(document, kTokyo); }

std::string Gpx(std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\"\n"
         "     xmlns:tpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v2\">\n" +
         std::string(body) + "</gpx>\n";
}

std::string Kml(std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\">\n"
         "<Document>\n" +
         std::string(body) + "</Document>\n</kml>\n";
}

TEST(GpxTrack, EverySegmentOfEveryTrackAndRouteInTheFilesOrderWaypointsLeftOut) {
  // Six positions should come out: two from the first segment, one from the second, two from the
  // route and one from the last track. The waypoints before and between them must not add to the
  // points or to the count.
  const TrackFileRead read = Decode(Gpx(
      "<wpt lat=\"1\" lon=\"1\"><name>home</name></wpt>\n"
      "<trk><name>morning</name>\n"
      " <trkseg>\n"
      "  <trkpt lat=\"35.5\" lon=\"139.75\"><ele>12.5</ele><time>2024-02-29T00:00:00Z</time>\n"
      "   <extensions><tpx:TrackPointExtension><tpx:hr>120</tpx:hr><tpx:speed>2.5</tpx:speed>"
      "</tpx:TrackPointExtension></extensions></trkpt>\n"
      "  <trkpt lat=\"-35.25\" lon=\"-139.125\"><time>2024-02-29T09:00:01+09:00</time></trkpt>\n"
      " </trkseg>\n"
      " <trkseg><trkpt lat=\"0\" lon=\"180\"/></trkseg>\n"
      "</trk>\n"
      "<rte><rtept lat=\"10\" lon=\"20\"><ele>-3</ele></rtept><rtept lat=\"11\" lon=\"21\"/></rte>\n"
      "<wpt lat=\"2\" lon=\"2\"/>\n"
      "<trk><trkseg><trkpt lat=\"90\" lon=\"-180\"><speed>10</speed></trkpt></trkseg></trk>\n"));
  ASSERT_EQ(read.status, Status::kOk) << TrackFileProblem(read);
  // The clock counts are those of Tokyo's wall clock at the file's UTC instants.
  const std::uint32_t nine = HandheldClock(2024, 2, 29, 9, 0, 0);
  // The fields run time, latitude, longitude, altitude, speed in km/h. The second point is given
  // as 09:00:01+09:00, which is 00:00:01Z and so one second after the first: the zone written in
  // the file is applied before Tokyo's. A point without a time has clock 0.
  const std::vector<TrackPoint> expected = {
      {nine, 35.5, 139.75, 12.5, 9.0},  // 2.5 m/s is 9 km/h
      {nine + 1, -35.25, -139.125, kNa, kNoSpeed},
      {0, 0, 180, kNa, kNoSpeed},
      {0, 10, 20, -3, kNoSpeed},
      {0, 11, 21, kNa, kNoSpeed},
      {0, 90, -180, kNa, 36.0},  // GPX 1.0's <speed>
  };
  EXPECT_EQ(read.points, expected);
  // The count is filled in on success too, where it equals the number of points.
  EXPECT_EQ(read.pointsFound, 6u);
}

TEST(GpxTrack, AValueThatCannotBeReadLeavesThePointWithoutIt) {
  // Only an unreadable position refuses a file; a bad altitude, time or speed costs the point just
  // that value. The numbers also cover the forms that must be accepted: surrounding spaces, a
  // leading plus, an exponent (1e3 is 1000) and text inside CDATA. In the later points the
  // altitude follows the time, so their order must not matter.
  const TrackFileRead read = Decode(Gpx(
      "<trk><trkseg><trkpt lat=\" 35.5 \" lon=\"+139.75\"><ele>high</ele><time>yesterday</time>"
      "<extensions><x:TrackPointExtension xmlns:x=\"urn:x\"><x:speed>fast</x:speed></x:TrackPointExtension>"
      "</extensions></trkpt>"
      "<trkpt lat=\"1\" lon=\"2\"><time>1899-12-31T23:59:59Z</time><ele>1e3</ele></trkpt>"
      "<trkpt lat=\"1\" lon=\"2\"><time>2099-01-01T00:00:00Z</time><ele><![CDATA[ 7.25 ]]></ele></trkpt>"
      "</trkseg></trk>"));
  ASSERT_EQ(read.status, Status::kOk) << TrackFileProblem(read);
  ASSERT_EQ(read.points.size(), 3u);
  EXPECT_EQ(read.points[0], (TrackPoint{0, 35.5, 139.75, kNa, kNoSpeed}));
  // Before 1904 and after 2040 the handheld's clock cannot count: no time.
  EXPECT_EQ(read.points[1], (TrackPoint{0, 1, 2, 1000, kNoSpeed}));
  EXPECT_EQ(read.points[2], (TrackPoint{0, 1, 2, 7.25, kNoSpeed}));
}

// Altitudes count where a line's altitude mode is absolute (the mode may
// follow the coordinates); in the default mode, clampToGround, KML ignores
// them and so does the reader.
TEST(KmlTrack, EveryLineStringAndGxTrackInTheFilesOrder) {
  // KML writes longitude first, so "139.75,35.5,12.5" is latitude 35.5 and longitude 139.75. The
  // polygon's ring uses the same coordinates element as a line but is no track, and must add
  // nothing. In a gx:Track the parts are separated by spaces, and times and positions are two
  // separate lists.
  const TrackFileRead read = Decode(Kml(
      "<Placemark><name>a</name><Point><coordinates>1,1,1</coordinates></Point></Placemark>\n"
      "<Folder><Placemark><LineString><tessellate>1</tessellate><coordinates>\n"
      "  139.75,35.5,12.5 139.5,35.25\n"
      "  -0.5, 51.25,7\n"
      "</coordinates><altitudeMode> absolute </altitudeMode></LineString></Placemark></Folder>\n"
      "<Placemark><MultiGeometry>\n"
      " <LineString><altitudeMode>clampToGround</altitudeMode><coordinates>1,2,0 3,4,0</coordinates></LineString>\n"
      " <Polygon><outerBoundaryIs><LinearRing><coordinates>0,0 0,1 1,1 0,0</coordinates></LinearRing>"
      "</outerBoundaryIs></Polygon>\n"
      " <LineString><coordinates>5,6</coordinates></LineString>\n"
      "</MultiGeometry></Placemark>\n"
      "<Placemark><gx:Track><altitudeMode>absolute</altitudeMode>\n"
      " <when>2024-02-29T00:00:00Z</when><when>2024-02-29T00:00:05Z</when>\n"
      " <gx:coord>139.1 35.1 100</gx:coord><gx:coord>139.2 35.2 101.5</gx:coord><gx:coord>139.3 35.3</gx:coord>\n"
      "</gx:Track></Placemark>\n"));
  ASSERT_EQ(read.status, Status::kOk) << TrackFileProblem(read);
  const std::uint32_t nine = HandheldClock(2024, 2, 29, 9, 0, 0);
  // Times and positions of the gx:Track are paired by their place in the lists: the first gets
  // nine, the second nine + 5, and the third, with no time left for it, gets 0. The zeros given as
  // altitudes in the clamped line come out as not available rather than as 0 metres.
  const std::vector<TrackPoint> expected = {
      {0, 35.5, 139.75, 12.5, kNoSpeed}, {0, 35.25, 139.5, kNa, kNoSpeed}, {0, 51.25, -0.5, 7, kNoSpeed},
      {0, 2, 1, kNa, kNoSpeed},          {0, 4, 3, kNa, kNoSpeed},         {0, 6, 5, kNa, kNoSpeed},
      {nine, 35.1, 139.1, 100, kNoSpeed}, {nine + 5, 35.2, 139.2, 101.5, kNoSpeed}, {0, 35.3, 139.3, kNa, kNoSpeed},
  };
  EXPECT_EQ(read.points, expected);
}

// A space after a comma is forgiven, one before it is not: "1,2 ,3" is the
// tuple "1,2" and then ",3", which is no position.
TEST(KmlTrack, ASpaceBeforeACommaEndsTheTuple) {
  EXPECT_EQ(Decode(Kml("<Placemark><LineString><coordinates>1,2 ,3</coordinates></LineString></Placemark>")).status,
            Status::kBadPosition);
}

// One document that must be refused, with the status and, where it is predictable, the line to be
// reported.
struct RefusedCase {
  const char* name;
  std::string document;
  Status status;
  int line;  // 0: not checked
  // Lets gtest print a failing case by its name instead of dumping the bytes of the struct.
  friend std::ostream& operator<<(std::ostream& os, const RefusedCase& c) { return os << c.name; }
};

class RefusedTrackFile : public ::testing::TestWithParam<RefusedCase> {};

// A refusal is total: even when good points came before the bad one, as in the documents built by
// Line, none of them may be handed out. Both texts, the one for the user and the one for
// diagnostics, must have something to say for each status tested here.
TEST_P(RefusedTrackFile, SaysWhyAndWhereWithoutPoints) {
  const TrackFileRead read = Decode(GetParam().document);
  EXPECT_EQ(read.status, GetParam().status) << TrackFileProblem(read);
  if (GetParam().line != 0) {
    EXPECT_EQ(read.line, GetParam().line) << TrackFileProblem(read);
  }
  EXPECT_TRUE(read.points.empty());
  EXPECT_FALSE(TrackFileMessage(read).empty());
  EXPECT_FALSE(TrackFileProblem(read).empty());
}

std::string Point(std::string_view lat, std::string_view lon) {
  return "<trk><trkseg>\n<trkpt lat=\"" + std::string(lat) + "\" lon=\"" + std::string(lon) + "\"/></trkseg></trk>";
}

std::string Line(std::string_view coordinates) {
  return "<Placemark><LineString><coordinates>\n1,2\n" + std::string(coordinates) +
         "</coordinates></LineString></Placemark>";
}

// The last argument makes the test names from the cases' names, so these must be unique and made
// of letters and digits. CutShort ends at 150 bytes, inside the root's own start tag. Utf16 passes
// its length of 14 (a two-byte mark and six two-byte characters) because the text contains zero
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Malformed, RefusedTrackFile,
    ::testing::Values(
        // The lines are those of the documents above: the point's line is 5 in a GPX, the
        // bad tuple's 6 in a KML.
        RefusedCase{"NoLatitude", Gpx("<trk><trkseg>\n<trkpt lon=\"1\"/></trkseg></trk>"), Status::kBadPosition, 5},
        RefusedCase{"NoLongitude", Gpx("<trk><trkseg>\n<trkpt lat=\"1\"/></trkseg></trk>"), Status::kBadPosition, 5},
        RefusedCase{"LatitudeBeyondThePole", Gpx(Point("90.000001", "0")), Status::kBadPosition, 5},
        RefusedCase{"LongitudeBeyond180", Gpx(Point("0", "-180.5")), Status::kBadPosition, 5},
        RefusedCase{"LatitudeNotANumber", Gpx(Point("nan", "0")), Status::kBadPosition, 5},
        RefusedCase{"LatitudeInfinite", Gpx(Point("inf", "0")), Status::kBadPosition, 5},
        RefusedCase{"LatitudeHexadecimal", Gpx(Point("0x10", "0")), Status::kBadPosition, 5},
        RefusedCase{"LatitudeTooLargeForADouble", Gpx(Point("1e400", "0")), Status::kBadPosition, 5},
        RefusedCase{"LatitudeWithAComma", Gpx(Point("35,5", "0")), Status::kBadPosition, 5},
        RefusedCase{"LatitudeEmpty", Gpx(Point("", "0")), Status::kBadPosition, 5},
        RefusedCase{"KmlTupleOfOneNumber", Kml(Line("1")), Status::kBadPosition, 6},
        RefusedCase{"KmlTupleOfFourNumbers", Kml(Line("1,2,3,4")), Status::kBadPosition, 6},
        RefusedCase{"KmlLongitudeBeyond180", Kml(Line("181,0")), Status::kBadPosition, 6},
        RefusedCase{"KmlNotNumbers", Kml(Line("east,north")), Status::kBadPosition, 6},
        RefusedCase{"KmlEmptyPart", Kml(Line("1,,2")), Status::kBadPosition, 6},
        RefusedCase{"GxCoordOfTwoNumbersMissing", Kml("<Placemark><gx:Track>\n<gx:coord>1</gx:coord></gx:Track></Placemark>"),
                    Status::kBadPosition, 5},
        RefusedCase{"NotWellFormed", Gpx("<trk><trkseg>\n<trkpt lat=\"1\" lon=\"2\"></trkseg></trk>"), Status::kMalformed, 5},
        RefusedCase{"CutShort", Gpx("<trk><trkseg>").substr(0, 150), Status::kMalformed, 0},
        RefusedCase{"Utf16", std::string("\xFF\xFE<\0g\0p\0x\0/\0>\0", 14), Status::kMalformed, 1},
        RefusedCase{"NotXmlAtAll", "TrackLogDB\0\0\0", Status::kMalformed, 1},
        RefusedCase{"AnotherKindOfXml", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>",
                    Status::kNotTrackFile, 2},
        RefusedCase{"GpxWithOnlyWaypoints", Gpx("<wpt lat=\"1\" lon=\"2\"/>"), Status::kNoPoints, 0},
        RefusedCase{"GpxWithEmptySegments", Gpx("<trk><trkseg/></trk><rte/>"), Status::kNoPoints, 0},
        RefusedCase{"KmlWithOnlyPoints", Kml("<Placemark><Point><coordinates>1,2</coordinates></Point></Placemark>"),
                    Status::kNoPoints, 0},
        RefusedCase{"TrackPointOutsideASegment", Gpx("<trk><trkpt lat=\"1\" lon=\"2\"/></trk>"), Status::kNoPoints, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds bare points with a position and nothing else, one to a line, so that the number of points
// is the only thing that varies between documents.
std::string ManyPoints(std::size_t count) {
  std::string body = "<trk><trkseg>\n";
  for (std::size_t i = 0; i < count; ++i) body += "<trkpt lat=\"35\" lon=\"139\"/>\n";
  return Gpx(body + "</trkseg></trk>\n");
}

TEST(TrackFileLimits, HoldsAsManyPointsAsTheHandheldAndNamesHowManyMoreThereAre) {
  // The largest count that is accepted; the next document has one point more and must give none at
  // all.
  const TrackFileRead most = Decode(ManyPoints(65535));
  ASSERT_EQ(most.status, Status::kOk);
  EXPECT_EQ(most.points.size(), 65535u);
  const TrackFileRead more = Decode(ManyPoints(65536));
  ASSERT_EQ(more.status, Status::kTooManyPoints);
  // The reader has to go on counting after the limit is passed, because the message names the full
  // number. Here that is only one more, but the disk tests use 65537 and 80000.
  EXPECT_EQ(more.pointsFound, 65536u);
  EXPECT_TRUE(more.points.empty());
  EXPECT_EQ(TrackFileMessage(more), "ポイントが 65536 個あります。読み込めるのは 65535 個までです");
  EXPECT_EQ(TrackFileProblem(more), "65536 points; a track log holds at most 65535");
}

// Gives each test a folder of its own, since gtest makes a new fixture object for each of them.
class TrackFileOnDisk : public ::testing::Test {
 protected:
  // Binary mode and an explicit length keep the bytes as given. The stream is a temporary, closed
  // at the end of its statement, so the file is complete before its path is returned.
  fs::path Write(const std::string& name, std::string_view text) {
    const fs::path p = folder_ / name;
    std::ofstream(p, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    return p;
  }

  // Loads through the track log, as the editor's command does; returns what was shown.
  std::vector<std::string> Load(TrackLog& log, const fs::path& path, int expected) {
    // A new recorder for each load, so the texts returned belong to this load alone and an empty
    // result means that nothing was shown.
    testsupport::RecordingPrompts prompts;
    EXPECT_EQ(log.LoadTrackLog(path, prompts, kTokyo), expected) << path;
    return prompts.Texts();
  }

  testsupport::TempFolder folder_;
};

TEST_F(TrackFileOnDisk, TheTrackLogReadsGpxAndKmlByTheirEndingAndTheHandheldsLogOtherwise) {
  const std::string gpx = Gpx(Point("35.5", "139.75"));
  // One log serves all the loads below, which also shows that a load replaces the former points:
  // after the second file the count is 1, not 2.
  TrackLog log;
  for (const char* name : {"a.gpx", "b.GPX"}) {
    EXPECT_TRUE(Load(log, Write(name, gpx), 0).empty());
    ASSERT_EQ(log.count(), 1);
    EXPECT_EQ(log.points()[0].latitude, 35.5);
    EXPECT_EQ(log.SourcePath(), folder_ / name);
  }
  // Line puts its own tuple "1,2" before "3,4", hence two points.
  EXPECT_TRUE(Load(log, Write("c.Kml", Kml(Line("3,4"))), 0).empty());
  EXPECT_EQ(log.count(), 2);
  // The same GPX named as a database is refused as one.
  EXPECT_EQ(Load(log, Write("d.pdb", gpx), -1), std::vector<std::string>{"指定されたファイルはトラックログデータではありません"});
  // The two points of c.Kml were in the log until now. A refused load must clear both them and the
  // path, so that the log never claims a source it did not read.
  EXPECT_EQ(log.count(), 0);
  EXPECT_TRUE(log.SourcePath().empty());
  // The handheld's own format must still load after the refusal, with altitude and speed arriving
  // unchanged.
  const fs::path handheld = testsupport::WriteHandheldTrackLog(folder_ / "e.pdb", {{1, 35.5, 139.75, 3.0, 4.0}});
  EXPECT_TRUE(Load(log, handheld, 0).empty());
  EXPECT_EQ(log.points()[0], (TrackPoint{1, 35.5, 139.75, 3.0, 4.0}));
}

TEST_F(TrackFileOnDisk, EachRefusalShowsOneMessageAndLeavesTheLogEmpty) {
  // A file larger than the limit is refused before a byte of it is read; a
  // sparse file costs no disk.
  const fs::path large = Write("large.gpx", Gpx(Point("1", "2")));
  // One byte over the limit is the smallest size that must be refused. The document at the start
  // is valid, so the size alone is the reason.
  fs::resize_file(large, kMaxTrackFileBytes + 1);
  // Pairs a path with the exact text the user should see. The missing file is simply never
  // written, and the line numbers in the messages follow from the three-line envelope of Gpx.
  const struct {
    fs::path path;
    std::string message;
  } cases[] = {
      {Write("bad.gpx", Gpx("<trk><trkseg>\n<trkpt lat=\"1\" lon=\"2\"></trkseg></trk>")),
       "ファイルの 5 行目を読み込めません。GPX、KMLのファイルとして正しくありません"},
      {Write("svg.kml", "<svg/>"), "指定されたファイルはGPX、KMLのファイルではありません"},
      {Write("pole.gpx", Gpx(Point("91", "0"))), "ファイルの 5 行目のポイントの緯度・経度を読み込めません"},
      {Write("empty.gpx", Gpx("")), "トラックログデータはありません"},
      {Write("many.gpx", ManyPoints(65537)), "ポイントが 65537 個あります。読み込めるのは 65535 個までです"},
      {large, "ファイルが大きすぎます。読み込めるのは 64 MB までです"},
      {folder_ / "missing.gpx", "ファイル読み込みエラー"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TrackLog log;
    // Loads a good file first, so that the empty log at the end is the work of the refusal and not
    // merely the state of a new log.
    ASSERT_TRUE(Load(log, Write("good.gpx", Gpx(Point("1", "2"))), 0).empty());
    // Comparing whole lists rejects a second message as well as a wrong one.
    EXPECT_EQ(Load(log, c.path, -1), std::vector<std::string>{c.message});
    EXPECT_EQ(log.count(), 0);
  }
}

// Files that must be refused quickly and cheaply, whatever they hold; each
// is loaded in a child that is killed when it takes too long.
struct HostileCase {
  const char* name;
  // Builds the file when the test runs. The cases themselves are created when the tests are
  // registered, where a million elements or a special file would be built even for a run that
  // filters them out.
  std::function<fs::path(const fs::path& dir)> make;
  const char* message;
  friend std::ostream& operator<<(std::ostream& os, const HostileCase& c) { return os << c.name; }
};

// A free function, because the makers below are plain lambdas without access to a fixture.
fs::path WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  return path;
}

std::string Repeated(std::string_view piece, std::size_t times) {
  std::string s;
  // Reserving the final size first avoids repeated growth and copying for the million-fold inputs.
  s.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) s += piece;
  return s;
}

class HostileTrackFile : public ::testing::TestWithParam<HostileCase> {
 protected:
  testsupport::TempFolder folder_;
};

TEST_P(HostileTrackFile, IsRefusedInAChildWithinBounds) {
  // The file is made in the parent, before the child starts, so the time spent building it does
  // not count against the child's limit.
  const fs::path path = GetParam().make(folder_.Path());
  const std::string expected = GetParam().message;
  const testsupport::ChildCost cost = testsupport::RunInChild([&] {
    TrackLog log;
    testsupport::RecordingPrompts prompts;
    // The two codes tell the failures apart: 10 when the file was accepted or points were left in
    // the log, 11 when it was refused with other texts than the single expected one.
    if (log.LoadTrackLog(path, prompts, kTokyo) != -1 || log.count() != 0) return 10;
    return prompts.Texts() == std::vector<std::string>{expected} ? 0 : 11;
  }, 20.0);
  EXPECT_TRUE(cost.finished) << cost.Describe();
  // The bound of 48 MiB is checked only where memory can be measured; elsewhere the time limit is
  // the only bound. It is below the 64 MB a file may have, so a reader cannot meet it by assuming
  // that input of the permitted size is cheap.
  if (testsupport::MemoryIsMeasurable()) {
    EXPECT_LT(cost.peakExtraKiB, 48 * 1024) << cost.Describe();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Refused, HostileTrackFile,
    ::testing::Values(
        HostileCase{"Fifo",
                    [](const fs::path& dir) {
                      // Opening a FIFO for reading normally blocks until something opens it for
                      // writing, and nothing here does. The loader has to notice that it is no
                      // regular file instead of waiting for it.
                      const fs::path p = dir / "fifo.gpx";
                      ::mkfifo(p.c_str(), 0600);
                      return p;
                    },
                    "ファイル読み込みエラー"},
        HostileCase{"LinkToADevice",
                    [](const fs::path& dir) {
                      const fs::path p = dir / "zero.kml";
                      // The device yields zeros without end. The link's name has a KML ending, so
                      // the refusal must come from what the link leads to, not from the name.
                      fs::create_symlink("/dev/zero", p);
                      return p;
                    },
                    "ファイル読み込みエラー"},
        HostileCase{"ExpandingEntities",
                    [](const fs::path& dir) {
                      std::string doctype = "<!DOCTYPE gpx [<!ENTITY a \"aaaaaaaaaa\">";
                      for (char c = 'b'; c <= 'k'; ++c) {
                        doctype += std::string("<!ENTITY ") + c + " \"" + Repeated(std::string("&") + char(c - 1) + ";", 10) + "\">";
                      }
                      return WriteText(dir / "laughs.gpx", "<?xml version=\"1.0\"?>\n" + doctype +
                                                               "]>\n<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\">"
                                                               "<ele>&k;</ele></trkpt></trkseg></trk></gpx>");
                    },
                    "ファイルの 3 行目を読み込めません。GPX、KMLのファイルとして正しくありません"},
        HostileCase{"AMillionLevelsDeep",
                    [](const fs::path& dir) { return WriteText(dir / "deep.gpx", "<gpx>" + Repeated("<trk>", 1000000)); },
                    "ファイルの 1 行目を読み込めません。GPX、KMLのファイルとして正しくありません"},
        HostileCase{"AMillionAttributes",
                    [](const fs::path& dir) {
                      std::string tag = "<gpx";
                      // The names a0 to a999999 are distinct, because a repeated attribute would
                      // make the tag malformed on its own. At no more than 11 bytes each the file
                      // stays near 11 MB, under the size limit, so it is the parser that has to
                      // refuse it.
                      for (int i = 0; i < 1000000; ++i) tag += " a" + std::to_string(i) + "=''";
                      return WriteText(dir / "wide.gpx", tag + "/>");
                    },
                    "ファイルの 1 行目を読み込めません。GPX、KMLのファイルとして正しくありません"},
        HostileCase{"EightyThousandPointsOnOneLine",
                    [](const fs::path& dir) {
                      // Each tuple is 26 bytes, so this is a single text of about 2 MB without a
                      // line break. It is well formed; only the count of points is over the limit,
                      // and it must still be exact.
                      return WriteText(dir / "line.kml", Kml("<Placemark><LineString><coordinates>" +
                                                             Repeated("139.123456,35.123456,12.5 ", 80000) +
                                                             "</coordinates></LineString></Placemark>"));
                    },
                    "ポイントが 80000 個あります。読み込めるのは 65535 個までです"},
        HostileCase{"LargerThanTheLimit",
                    [](const fs::path& dir) {
                      // Begins as a well-formed GPX without points, so a loader that read it
                      // before looking at the size would have a terabyte to go through.
                      const fs::path p = WriteText(dir / "huge.gpx", Gpx(""));
                      fs::resize_file(p, 1ull << 40);  // sparse: a terabyte that takes no disk
                      return p;
                    },
                    "ファイルが大きすぎます。読み込めるのは 64 MB までです"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel
