// The track files against other programs: what we write is read back by
// GDAL's drivers and by gpsbabel and validated against the GPX 1.1 schema
// with xmllint; what GDAL writes is loaded as a track log.

#include <cpl_conv.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tessel/tracklog/track_export.h"
#include "tessel/tracklog/track_file.h"
#include "tessel/tracklog/track_log.h"
#include "tests/support/handheld_track_log.h"
#include "tests/support/temp_folder.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using testsupport::HandheldClock;
using testsupport::HandheldPoint;

// One unit in the seventh decimal, the last digit the positions of kWalk carry; on the ground
// about a centimetre of latitude.
constexpr double kDegrees = 1e-7;
const fs::path kSchema = fs::path(TESSEL_TEST_DATA) / "gpx" / "gpx.xsd";

// Single quotes keep the shell from splitting or expanding the path. It must not contain a single
// quote itself.
std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

struct ShellRun {
  // Stays -1 when the command could not be started and is set to -1 when it was ended by a signal,
  // so 0 means only that it ran and succeeded.
  int code = -1;
  std::string out;
};

// Runs a command through the shell and collects what it prints, errors included, so that a failing
// test can show the tool's own complaint.
ShellRun Shell(const std::string& command) {
  ShellRun r;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return r;
  char buffer[4096];
  // Reads up to the end of the output before closing: a command still writing to a closed pipe
  // would fail for that reason alone. The buffer has no terminator, so the length goes with it.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.out.append(buffer, n);
  const int status = ::pclose(pipe);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Asks the shell itself, whose "command -v" ends with 0 only if the name can be run.
bool Installed(const char* program) { return Shell(std::string("command -v ") + program + " >/dev/null").code == 0; }

// What a point should look like in every file: its UTC instant computed by
// the C library from the wall-clock time and the offset.
struct Expected {
  double latitude, longitude;
  // Empty means that the value must be absent from the file. A file that gives 0 instead is wrong,
  // and ExpectNear tells the two apart.
  std::optional<double> elevation;  // metres
  std::optional<double> speed;      // m/s
  std::string utc;                  // empty: no time
};

// A wall-clock time with the full year and with months and days counted from 1, as people write
// them.
struct Local {
  int year, month, day, hour, minute, second;
};

// Turns a wall-clock time into the text of its UTC instant without using the code under test. With
// an offset of 32400 seconds, 2024-02-29 08:59:58 becomes 2024-02-28T23:59:58Z, so the date
// changes as well as the hour.
std::string UtcOf(const Local& t, int offsetSeconds) {
  std::tm tm{};
  // The C library counts years from 1900 and months from 0.
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  // timegm takes the fields as if they were UTC, whatever the machine's zone. Subtracting the
  // offset then gives the true instant; it is negative for the 1904 point, which time_t can hold
  // as a signed number.
  const std::time_t utc = ::timegm(&tm) - offsetSeconds;
  std::tm out{};
  ::gmtime_r(&utc, &out);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &out);
  return text;
}

// Used both for writing the files and for computing the expected times, so the two must share this
// one value.
constexpr int kOffset = 9 * 3600;

// A day's walk on the handheld, with the edges of the format: no time, no
// altitude, no speed, standing still, southern and western hemispheres,
// the epoch's first second, a leap day and the clock's last second.
struct LogPoint {
  std::optional<Local> clock;
  double latitude, longitude;
  std::optional<double> altitude;
  // Kilometres per hour, as on the handheld. 0.0 is a measured standstill and must appear in the
  // files; an empty value must not.
  std::optional<double> kmh;
};

// The second and third points lie on either side of midnight UTC: 08:59:59 is 23:59:59Z of 28
// February and 09:00:00 is 00:00:00Z of the 29th. The point of 1904 is one second past midnight
// because a clock of 0 stands for no time. The other tests compare by position in this list, so
// its order is part of the data.
const std::vector<LogPoint> kWalk = {
    {Local{2024, 2, 29, 8, 59, 58}, 35.6812362, 139.7671248, 40.5, 3.6},
    {Local{2024, 2, 29, 8, 59, 59}, 35.6812401, 139.7671302, 40.75, 4.32},
    {Local{2024, 2, 29, 9, 0, 0}, 35.6812467, 139.7671399, std::nullopt, 5.04},
    {std::nullopt, 35.6812503, 139.7671456, 41.0, std::nullopt},
    {Local{2024, 3, 1, 0, 0, 1}, 35.6812599, 139.7671501, 41.25, 0.0},
    {Local{1904, 1, 1, 0, 0, 1}, -33.8688197, -151.2092955, -12.125, 56.78},
    {Local{2040, 2, 6, 6, 28, 15}, -0.0000001, -0.0000001, 8848.86, 999.9},
    {Local{2000, 2, 29, 12, 34, 56}, 89.9999999, 179.9999999, 0.0, 0.001},
};

std::vector<HandheldPoint> HandheldPoints() {
  std::vector<HandheldPoint> points;
  for (const LogPoint& p : kWalk) {
    // A point without a time is stored as clock 0; altitude and speed are handed on as optional
    // values.
    const std::uint32_t clock =
        p.clock ? HandheldClock(p.clock->year, p.clock->month, p.clock->day, p.clock->hour, p.clock->minute, p.clock->second)
                : 0;
    points.push_back({clock, p.latitude, p.longitude, p.altitude, p.kmh});
  }
  return points;
}

std::vector<Expected> ExpectedWalk() {
  std::vector<Expected> out;
  for (const LogPoint& p : kWalk) {
    // The files carry metres per second, so 3.6 km/h is expected as 1 and 4.32 km/h as 1.2. A
    // missing time becomes the empty text that FieldTime also returns.
    out.push_back({p.latitude, p.longitude, p.altitude,
                   p.kmh ? std::optional<double>(*p.kmh / 3.6) : std::nullopt, p.clock ? UtcOf(*p.clock, kOffset) : ""});
  }
  return out;
}

class TrackInterop : public ::testing::Test {
 protected:
  // GDAL finds no driver until they are registered; once for the whole suite is enough.
  static void SetUpTestSuite() { GDALAllRegister(); }

  // The handheld's log through the program's reader and writer.
  fs::path Convert(TrackFileFormat format, const std::string& name) {
    // Starts from a handheld file on disk rather than from points in memory, so an error in the
    // program's reader shows up in the comparisons as well as one in its writer.
    const fs::path pdb = testsupport::WriteHandheldTrackLog(folder_ / "walk.pdb", HandheldPoints());
    const TrackLogDecode decoded = ReadTrackLogFile(pdb);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return a path.
    EXPECT_EQ(decoded.status, TrackLogDecode::Status::kOk);
    const fs::path out = folder_ / name;
    WriteTrackFile(out, decoded.points, FixedUtcOffset(kOffset), {format, "walk", "walk.pdb"});
    return out;
  }

  testsupport::TempFolder folder_;
};

std::unique_ptr<GDALDataset> OpenVector(const fs::path& path, const char* driver) {
  // The list ends with a null pointer. Naming one driver keeps GDAL from opening the file with
  // some other one that also accepts it. A failed open gives a null pointer, which the callers
  // check before use.
  const char* const drivers[] = {driver, nullptr};
  return std::unique_ptr<GDALDataset>(
      GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr));
}

std::string FieldTime(OGRFeature& f, const char* field) {
  const int i = f.GetFieldIndex(field);
  // A field the layer lacks and a field left unset both count as no time, written as in
  // Expected::utc.
  if (i < 0 || !f.IsFieldSetAndNotNull(i)) return "";
  int y, m, d, h, mi, tz;
  float s;
  f.GetFieldAsDateTime(i, &y, &m, &d, &h, &mi, &s, &tz);
  EXPECT_EQ(tz, 100) << "GDAL's mark of UTC";
  char text[32];
  // The seconds come as a float and are cut to whole ones, which is all the handheld's clock has.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", y, m, d, h, mi, static_cast<int>(s));
  return text;
}

// Keeps an absent field apart from one that holds 0, which GetFieldAsDouble alone would not do.
std::optional<double> FieldNumber(OGRFeature& f, const char* field) {
  const int i = f.GetFieldIndex(field);
  if (i < 0 || !f.IsFieldSetAndNotNull(i)) return std::nullopt;
  return f.GetFieldAsDouble(i);
}

void ExpectNear(const std::optional<double>& actual, const std::optional<double>& expected, double tolerance,
                const char* what) {
  // Presence is compared first, since reading an empty optional is undefined. The ASSERT leaves
  // only this helper; the calling test goes on to its next check.
  ASSERT_EQ(actual.has_value(), expected.has_value()) << what;
  if (expected) {
    EXPECT_NEAR(*actual, *expected, tolerance) << what;
  }
}

TEST_F(TrackInterop, GdalsGpxDriverReadsTheHandheldsLogWithItsDatesElevationsAndSpeeds) {
  const fs::path gpx = Convert(TrackFileFormat::kGpx, "walk.gpx");
  const std::unique_ptr<GDALDataset> ds = OpenVector(gpx, "GPX");
  ASSERT_TRUE(ds) << CPLGetLastErrorMsg();
  // The GPX driver also offers whole tracks as lines; this layer has one feature for each track
  // point, with its fields.
  OGRLayer* points = ds->GetLayerByName("track_points");
  ASSERT_NE(points, nullptr);
  const std::vector<Expected> expected = ExpectedWalk();
  // Checked before the loop because expected is indexed there without a test of its own.
  ASSERT_EQ(points->GetFeatureCount(), static_cast<GIntBig>(expected.size()));
  std::size_t i = 0;
  for (auto& feature : *points) {
    SCOPED_TRACE(i);
    const Expected& e = expected[i++];
    const OGRPoint* p = feature->GetGeometryRef()->toPoint();
    // Y is the latitude and X the longitude in GDAL's points.
    EXPECT_NEAR(p->getY(), e.latitude, kDegrees);
    EXPECT_NEAR(p->getX(), e.longitude, kDegrees);
    ExpectNear(FieldNumber(*feature, "ele"), e.elevation, 1e-9, "ele");
    EXPECT_EQ(FieldTime(*feature, "time"), e.utc);
    // GDAL gives an extension's content as its XML.
    const int ext = feature->GetFieldIndex("gpxtpx_TrackPointExtension");
    std::optional<double> speed;
    if (ext >= 0 && feature->IsFieldSetAndNotNull(ext)) {
      const std::string xml = feature->GetFieldAsString(ext);
      const std::size_t at = xml.find("<gpxtpx:speed>");
      ASSERT_NE(at, std::string::npos) << xml;
      // The opening tag is 14 characters long, so the number starts at + 14, and stod stops at the
      // "<" of the closing tag.
      speed = std::stod(xml.substr(at + 14));
    }
    // The tolerance asks for nearly the full precision of a double: 56.78 / 3.6 does not end in
    // decimals, so a writer that rounded it to a few digits would fail here.
    ExpectNear(speed, e.speed, 1e-12, "speed");
  }
}

TEST_F(TrackInterop, GpsbabelReadsTheHandheldsLogWithItsDatesAndElevations) {
  // A missing gpsbabel fails the test instead of skipping it, so the comparison cannot drop out
  // unnoticed.
  ASSERT_TRUE(Installed("gpsbabel")) << "gpsbabel is missing: scripts/install-deps installs it";
  const fs::path gpx = Convert(TrackFileFormat::kGpx, "walk.gpx");
  // gpsbabel's own CSV with the digits the comparison needs.
  const fs::path style = folder_ / "points.style";
  // Ten decimals for the positions are three more than kDegrees looks at, so rounding by gpsbabel
  // does not disturb the comparison. The stream is a temporary and is closed by the end of the
  // statement, before gpsbabel reads the style.
  std::ofstream(style) << "FIELD_DELIMITER COMMA\nRECORD_DELIMITER NEWLINE\n"
                          "OFIELD LAT_DECIMAL, \"\", \"%.10f\"\nOFIELD LON_DECIMAL, \"\", \"%.10f\"\n"
                          "OFIELD ALT_METERS, \"\", \"%.6f\"\nOFIELD ISO_TIME, \"\", \"%s\"\n";
  // With -t gpsbabel handles tracks instead of waypoints, and "-F -" sends its result to standard
  // output, where Shell collects it.
  const ShellRun run = Shell("gpsbabel -t -i gpx -f " + Quoted(gpx) + " -o xcsv,style=" + Quoted(style) + " -F -");
  ASSERT_EQ(run.code, 0) << run.out;
  std::istringstream lines(run.out);
  const std::vector<Expected> expected = ExpectedWalk();
  std::size_t i = 0;
  for (std::string line; std::getline(lines, line);) {
    SCOPED_TRACE(line);
    ASSERT_LT(i, expected.size());
    const Expected& e = expected[i++];
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');) f.push_back(field);
    // getline yields no field after a trailing comma, so a line whose last values are empty comes
    // out short. Padding it to four keeps f[2] and f[3] valid.
    f.resize(4);
    EXPECT_NEAR(std::stod(f[0]), e.latitude, kDegrees);
    EXPECT_NEAR(std::stod(f[1]), e.longitude, kDegrees);
    // The tolerance is that of the six decimals asked for in the style.
    ExpectNear(f[2].empty() ? std::nullopt : std::optional<double>(std::stod(f[2])), e.elevation, 1e-6, "ele");
    // gpsbabel writes the start of 1970 for a point without a time, and
    // cannot hold the times before 1970 (it counts them as unsigned).
    if (!e.utc.empty() && e.utc < "1970") continue;
    EXPECT_EQ(f[3] == "1970-01-01T00:00:00Z" ? "" : f[3], e.utc);
  }
  // Without this an output that is empty or ends early would pass, as the loop would just run
  // fewer times.
  EXPECT_EQ(i, expected.size());
}

TEST_F(TrackInterop, TheGpxFilesAreValidGpx11) {
  // xmllint also ends with an error when the schema is missing, and the last check of this test
  // would then pass for the wrong reason.
  ASSERT_TRUE(fs::exists(kSchema)) << kSchema;
  const fs::path walk = Convert(TrackFileFormat::kGpx, "walk.gpx");
  // The edges of the schema's ranges: both poles, both ends of the longitudes
  // (180° becomes −180°, which GPX has), a name that needs escaping.
  const fs::path edges = folder_ / "edges.gpx";
  // The third point has coordinates next to zero, the smaller one being the smallest positive
  // double. The schema takes decimals, which have no exponent form, so a writer that printed
  // 5e-324 as it stands would fail. The offset of -12600 seconds, three and a half hours west,
  // covers a negative one that is not a whole hour.
  WriteTrackFile(edges,
                 std::vector<TrackPoint>{{1, 90, 180, 0.5, 0}, {2, -90, -180, -0.25, 3.6}, {0, 1e-300, 5e-324, -99998.9, -0.5}},
                 FixedUtcOffset(-3 * 3600 - 1800), {TrackFileFormat::kGpx, "a & <b> \"c\"", "x.pdb"});
  for (const fs::path& gpx : {walk, edges}) {
    // With --nonet xmllint fetches nothing from the network, so the result depends only on the
    // local schema. --noout leaves just the messages in the output.
    const ShellRun run = Shell("xmllint --noout --nonet --schema " + Quoted(kSchema) + " " + Quoted(gpx));
    EXPECT_EQ(run.code, 0) << gpx << ":\n" << run.out;
  }
  // The check does look: a point out of the schema's order fails it.
  std::stringstream text;
  text << std::ifstream(walk).rdbuf();
  std::string broken = text.str();
  // The altitude of the first point of kWalk. The element is 15 characters long, which is the
  // length erased below.
  const std::size_t ele = broken.find("<ele>40.5</ele>");
  ASSERT_NE(ele, std::string::npos);
  broken.erase(ele, 15);
  // Puts the same element back at the end of the first point, behind its time. The content is
  // complete and only the order is wrong, so a failure proves that the schema was applied and not
  // merely that the XML was parsed.
  broken.insert(broken.find("</trkpt>"), "<ele>40.5</ele>");
  const fs::path bad = folder_ / "bad.gpx";
  std::ofstream(bad) << broken;
  EXPECT_NE(Shell("xmllint --noout --nonet --schema " + Quoted(kSchema) + " " + Quoted(bad)).code, 0);
}

TEST_F(TrackInterop, GdalReadsTheKmlAndTheGeoJson) {
  const std::vector<Expected> expected = ExpectedWalk();
  // The two formats differ in how GDAL presents them. A null layer name means the first layer, and
  // the field holding the time has another name in each driver.
  struct Case {
    TrackFileFormat format;
    const char* name;
    const char* driver;
    const char* layer;
    const char* time;
  };
  for (const Case& c : {Case{TrackFileFormat::kKml, "walk.kml", "LIBKML", "points", "timestamp"},
                        Case{TrackFileFormat::kGeoJson, "walk.geojson", "GeoJSON", nullptr, "time"}}) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<GDALDataset> ds = OpenVector(Convert(c.format, c.name), c.driver);
    ASSERT_TRUE(ds) << CPLGetLastErrorMsg();
    OGRLayer* layer = c.layer ? ds->GetLayerByName(c.layer) : ds->GetLayer(0);
    ASSERT_NE(layer, nullptr);
    // Counts the points only; the line that goes with them is checked apart and skipped.
    std::size_t i = 0;
    for (auto& feature : *layer) {
      const OGRGeometry* g = feature->GetGeometryRef();
      // wkbFlatten removes the mark of a third dimension, so a line is recognised with and without
      // altitudes.
      if (wkbFlatten(g->getGeometryType()) == wkbLineString) {
        EXPECT_EQ(g->toLineString()->getNumPoints(), static_cast<int>(expected.size()));
        continue;
      }
      SCOPED_TRACE(i);
      ASSERT_LT(i, expected.size());
      const Expected& e = expected[i++];
      const OGRPoint* p = g->toPoint();
      EXPECT_NEAR(p->getY(), e.latitude, kDegrees);
      EXPECT_NEAR(p->getX(), e.longitude, kDegrees);
      // A point without an altitude must be written with two coordinates; a third one of 0 would
      // make Is3D true and fail.
      ExpectNear(p->Is3D() ? std::optional<double>(p->getZ()) : std::nullopt, e.elevation, 1e-9, "altitude");
      EXPECT_EQ(FieldTime(*feature, c.time), e.utc);
      ExpectNear(FieldNumber(*feature, "speed"), e.speed, 1e-12, "speed");
    }
    // Shows that no point is missing, which the check inside the loop cannot do.
    EXPECT_EQ(i, expected.size());
  }
}

// GDAL's own GPX: waypoints (no track), a route, a track of two segments,
// and a track of points with their times and elevations.
TEST_F(TrackInterop, GpxMadeByGdalIsLoadedAsATrackLog) {
  const fs::path gpx = folder_ / "gdal.gpx";
  {
    // The dataset lives in this block alone. Leaving it closes the dataset, which completes the
    // file before it is read below.
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPX");
    ASSERT_NE(driver, nullptr);
    // No raster size, bands or data type: this is how GDAL is asked for a vector dataset.
    const std::unique_ptr<GDALDataset> ds(driver->Create(gpx.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    ASSERT_TRUE(ds) << CPLGetLastErrorMsg();
    // The GPX driver chooses the kind of element by the layer's name, so the names of the layers
    // here are not free.
    OGRLayer* waypoints = ds->CreateLayer("waypoints", nullptr, wkbPoint, nullptr);
    OGRFeature wpt(waypoints->GetLayerDefn());
    OGRPoint home(139.0, 35.0);
    wpt.SetGeometry(&home);
    ASSERT_EQ(waypoints->CreateFeature(&wpt), OGRERR_NONE);
    OGRLayer* routes = ds->CreateLayer("routes", nullptr, wkbLineString, nullptr);
    OGRFeature rte(routes->GetLayerDefn());
    OGRLineString route;
    // GDAL takes x before y, longitude first, so this is latitude -20.5 and longitude 10.25 in the
    // expected points.
    route.addPoint(10.25, -20.5);
    route.addPoint(10.5, -20.75);
    rte.SetGeometry(&route);
    ASSERT_EQ(routes->CreateFeature(&rte), OGRERR_NONE);
    // Each line of the multi-line becomes a segment of its own, and the reader must join the two
    // in order.
    OGRLayer* tracks = ds->CreateLayer("tracks", nullptr, wkbMultiLineString, nullptr);
    OGRFeature trk(tracks->GetLayerDefn());
    OGRMultiLineString segments;
    OGRLineString first, second;
    first.addPoint(-0.125, 51.5, 30.0);
    first.addPoint(-0.1251, 51.5001, 31.5);
    second.addPoint(-0.1252, 51.5002, 33.0);
    // addGeometry and SetGeometry store copies, so objects on the stack can be handed over and
    // keep their owner.
    segments.addGeometry(&first);
    segments.addGeometry(&second);
    trk.SetGeometry(&segments);
    ASSERT_EQ(tracks->CreateFeature(&trk), OGRERR_NONE);
  }
  const fs::path timed = folder_ / "timed.gpx";
  {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPX");
    const std::unique_ptr<GDALDataset> ds(driver->Create(timed.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    ASSERT_TRUE(ds);
    OGRLayer* layer = ds->CreateLayer("track_points", nullptr, wkbPoint, nullptr);
    ASSERT_NE(layer, nullptr);
    // Three points that cross into a new day. The hour also selects the date further down: hour 0
    // belongs to 1 March, the others to 28 February.
    const struct {
      double lon, lat, ele;
      int hour, minute, second;
    } rows[] = {{139.7, 35.6, 12.5, 23, 59, 58}, {139.71, 35.61, 13.25, 23, 59, 59}, {139.72, 35.62, 14, 0, 0, 0}};
    for (const auto& row : rows) {
      OGRFeature f(layer->GetLayerDefn());
      // The two numbers tell the driver which track and which segment a point belongs to; being
      // equal for all rows, they give one segment.
      f.SetField("track_fid", 0);
      f.SetField("track_seg_id", 0);
      f.SetField("ele", row.ele);
      // The final 100 is GDAL's mark for UTC, so no zone of the machine enters into the file.
      f.SetField("time", 2024, row.hour == 0 ? 3 : 2, row.hour == 0 ? 1 : 28, row.hour, row.minute, row.second, 100);
      OGRPoint p(row.lon, row.lat);
      f.SetGeometry(&p);
      ASSERT_EQ(layer->CreateFeature(&f), OGRERR_NONE) << CPLGetLastErrorMsg();
    }
  }
  const FixedUtcOffset tokyo(kOffset);
  const TrackFileRead read = ReadTrackFile(gpx, tokyo);
  ASSERT_EQ(read.status, TrackFileRead::Status::kOk) << TrackFileProblem(read);
  // The waypoint at 35, 139 must not appear. The route was made of points without a z, so its
  // altitudes are not available. The comparison is exact: decimals such as 51.5001 must survive
  // GDAL's writing and the reader's parsing.
  const std::vector<TrackPoint> expected = {
      {0, -20.5, 10.25, kAltitudeNotAvailable, kSpeedNotAvailable},
      {0, -20.75, 10.5, kAltitudeNotAvailable, kSpeedNotAvailable},
      {0, 51.5, -0.125, 30.0, kSpeedNotAvailable},
      {0, 51.5001, -0.1251, 31.5, kSpeedNotAvailable},
      {0, 51.5002, -0.1252, 33.0, kSpeedNotAvailable},
  };
  EXPECT_EQ(read.points, expected);

  TrackLog log;
  // Makes a message of either kind fail the test with its text. Ask still has to return something,
  // and kNo is enough since the test has failed by then.
  struct NoPrompts : common::Prompts {
    void Show(std::string_view text, common::PromptIcon) override { ADD_FAILURE() << text; }
    common::PromptAnswer Ask(std::string_view text, common::PromptIcon) override {
      ADD_FAILURE() << text;
      return common::PromptAnswer::kNo;
    }
  } prompts;
  ASSERT_EQ(log.LoadTrackLog(timed, prompts, tokyo), 0);
  ASSERT_EQ(log.count(), 3);
  // 2024-02-28 23:59:58 UTC is 2024-02-29 08:59:58 on a clock set to Tokyo.
  EXPECT_EQ(log.points()[0], (TrackPoint{HandheldClock(2024, 2, 29, 8, 59, 58), 35.6, 139.7, 12.5, kSpeedNotAvailable}));
  EXPECT_EQ(log.points()[1].time, HandheldClock(2024, 2, 29, 8, 59, 59));
  // 2024-03-01 00:00:00Z is nine in the morning of the same day in Tokyo; unlike the first two
  // points, this one keeps its date.
  EXPECT_EQ(log.points()[2].time, HandheldClock(2024, 3, 1, 9, 0, 0));
  EXPECT_EQ(log.points()[2].altitude, 14.0);
}

// GDAL's two KML writers: a line with altitudes above the sea, a line of
// two parts without (which LIBKML writes with zeros in the default
// altitude mode), and a point that is no track.
TEST_F(TrackInterop, KmlMadeByGdalIsLoadedAsATrackLog) {
  // Both writers get the same geometries and must give the same points, although they state the
  // altitude mode differently.
  for (const bool libkml : {false, true}) {
    const char* driverName = libkml ? "LIBKML" : "KML";
    SCOPED_TRACE(driverName);
    const fs::path kml = folder_ / (std::string(driverName) + ".kml");
    {
      GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName);
      ASSERT_NE(driver, nullptr);
      // The KML driver gives every geometry one mode; LIBKML takes it from a field.
      const char* const options[] = {libkml ? nullptr : "AltitudeMode=absolute", nullptr};
      // Create takes a pointer to non-const strings, hence the cast. The list for LIBKML starts
      // with a null pointer and is therefore empty.
      const std::unique_ptr<GDALDataset> ds(
          driver->Create(kml.c_str(), 0, 0, 0, GDT_Unknown, const_cast<char**>(options)));
      ASSERT_TRUE(ds) << CPLGetLastErrorMsg();
      OGRSpatialReference wgs84;
      wgs84.SetWellKnownGeogCS("WGS84");
      // By default GDAL 3 follows the axis order of the authority, latitude first for WGS84. This
      // sets x to longitude and y to latitude, the order in which the points below are given.
      wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
      OGRLayer* layer = ds->CreateLayer("walk", &wgs84, wkbUnknown, nullptr);
      ASSERT_NE(layer, nullptr);
      // The field has to be added before the first feature is made, because features take their
      // fields from the layer's definition at that time.
      if (libkml) {
        OGRFieldDefn mode("altitudeMode", OFTString);
        ASSERT_EQ(layer->CreateField(&mode), OGRERR_NONE);
      }
      OGRLineString line;
      line.addPoint(139.75, 35.5, 12.5);
      line.addPoint(139.76, 35.51, 13.5);
      OGRFeature a(layer->GetLayerDefn());
      // Set on this feature alone. The one of two parts leaves the field unset and so stays in the
      // default mode, where altitudes are ignored.
      if (libkml) a.SetField("altitudeMode", "absolute");
      a.SetGeometry(&line);
      ASSERT_EQ(layer->CreateFeature(&a), OGRERR_NONE);
      OGRPoint pin(1.0, 2.0);
      OGRFeature b(layer->GetLayerDefn());
      b.SetGeometry(&pin);
      ASSERT_EQ(layer->CreateFeature(&b), OGRERR_NONE);
      OGRMultiLineString parts;
      OGRLineString p1, p2;
      p1.addPoint(-70.5, -33.25);
      p1.addPoint(-70.25, -33.5);
      p2.addPoint(-70.125, -33.75);
      p2.addPoint(-70.0625, -33.875);
      parts.addGeometry(&p1);
      parts.addGeometry(&p2);
      OGRFeature c(layer->GetLayerDefn());
      c.SetGeometry(&parts);
      ASSERT_EQ(layer->CreateFeature(&c), OGRERR_NONE);
    }
    // None of the geometries has a time, so the offset has no effect and zero will do.
    const TrackFileRead read = ReadTrackFile(kml, FixedUtcOffset(0));
    ASSERT_EQ(read.status, TrackFileRead::Status::kOk) << TrackFileProblem(read);
    const double na = kAltitudeNotAvailable, ns = kSpeedNotAvailable;
    // Six points: two of the line and four of the two parts in order, without the pin. The four
    // have no altitude for either driver, although LIBKML writes zeros there; a reader that took
    // them would put the track at sea level.
    const std::vector<TrackPoint> expected = {
        {0, 35.5, 139.75, 12.5, ns},   {0, 35.51, 139.76, 13.5, ns},  {0, -33.25, -70.5, na, ns},
        {0, -33.5, -70.25, na, ns},    {0, -33.75, -70.125, na, ns},  {0, -33.875, -70.0625, na, ns},
    };
    EXPECT_EQ(read.points, expected);
  }
}

}  // namespace
}  // namespace tessel
