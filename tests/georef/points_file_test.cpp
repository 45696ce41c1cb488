// The .points files of GIS georeferencers: read as they write them (typed
// here by hand, in their older and newer forms), written so that they read
// back exactly, and refused line by line where they are malformed.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "common/file_error.h"
#include "tessel/georef/points_file.h"
#include "tests/support/temp_folder.h"

namespace tessel::georef {
namespace {

namespace fs = std::filesystem;
using testsupport::TempFolder;

// Holds the points parser and writer to text typed by hand, to a round trip through a file, and to
// a table of malformed texts. ParsePoints reports a bad text with PointsSyntaxError, which carries
// a line number; ReadPointsFile reports the same trouble, and that of the file itself, as
// common::FileError with path, kind and reason. Write puts texts on disk byte for byte for the
// file-level test at the end. A ControlPoint lists pixel x, pixel y, latitude, longitude and the
// enabled flag, whereas the text puts longitude and latitude first.
void Write(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A newer georeferencer's file: the system first, residual columns, CRLF.
TEST(PointsFile, ReadsWhatGeoreferencersWrite) {
  const std::string text =
      "#CRS: GEOGCRS[\"WGS 84\",DATUM[\"World Geodetic System 1984\",ELLIPSOID[\"WGS 84\",6378137,298.257223563]],"
      "CS[ellipsoidal,2],ID[\"EPSG\",4326]]\r\n"
      "mapX,mapY,pixelX,pixelY,enable,dX,dY,residual\r\n"
      "139.7454,35.6586,120.5,-80.25,1,0.1,-0.2,0.2236\r\n"
      "-0.1276,51.5072,1024,-768,0,0,0,0\r\n";
  const std::vector<ControlPoint> points = ParsePoints(text);
  ASSERT_EQ(points.size(), 2u);
  // pixelY is negative downwards in the text and positive downwards in a ControlPoint, so -80.25
  // becomes 80.25; mapX, 139.7454, is the longitude and moves to fourth place.
  EXPECT_EQ(points[0], (ControlPoint{120.5, 80.25, 35.6586, 139.7454, true}));
  EXPECT_EQ(points[1], (ControlPoint{1024, 768, 51.5072, -0.1276, false}));
}

// An older one: no system line, five columns; a byte order mark, blank
// lines, spaces around the fields, a last line without its newline.
TEST(PointsFile, ReadsTheOlderForm) {
  const std::string text = "\xEF\xBB\xBFmapX,mapY,pixelX,pixelY,enable\n\n 139.5 , 35.25 , 10 , -20 , 1 \n139.6,35.3,30,-40,1";
  const std::vector<ControlPoint> points = ParsePoints(text);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0], (ControlPoint{10, 20, 35.25, 139.5, true}));
  EXPECT_EQ(points[1], (ControlPoint{30, 40, 35.3, 139.6, true}));
  EXPECT_TRUE(ParsePoints("").empty());
  EXPECT_TRUE(ParsePoints("mapX,mapY,pixelX,pixelY,enable\n").empty());
}

TEST(PointsFile, WritesWhatReadsBackExactly) {
  const TempFolder dir;
  const std::vector<ControlPoint> points = {
      {0, 0, 0, 0, true},
      {1234.5678901234567, 987.65432109876543, -33.868820123456789, 151.20929912345678, false},
      {0.000001, 1e-9, 89.999999999, -179.99999999, true},
  };
  ControlPointFit fit;
  // One residual for each point, in the same order; the third number is the length of the first
  // two, the root of 0.5² + 0.25² being 0.559.
  fit.residuals = {{0.5, -0.25, 0.5590169943749475, true}, {}, {1e-7, 0, 1e-7, true}};
  const fs::path path = dir / "scan.jpg.points";
  WritePointsFile(path, points, &fit);
  EXPECT_EQ(ReadPointsFile(path), points);
  std::ifstream in(path);
  std::string crs, header, first;
  std::getline(in, crs);
  std::getline(in, header);
  std::getline(in, first);
  EXPECT_EQ(crs.rfind("#CRS: GEOGCRS[\"WGS 84\"", 0), 0u) << crs;
  EXPECT_EQ(header, "mapX,mapY,pixelX,pixelY,enable,dX,dY,residual");
  // A pixelY of 0 changes sign on its way out, and a double's negative zero would print as -0, so
  // the plain 0 expected here is a case of its own.
  EXPECT_EQ(first, "0,0,0,0,1,0.5,-0.25,0.5590169943749475");
  EXPECT_EQ(PointsFileFor("/maps/scan.jpg"), fs::path("/maps/scan.jpg.points"));
}

struct Malformed {
  const char* name;
  std::string text;
  int line;
  const char* reason;  // a part of it
};

class MalformedPoints : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedPoints, AreRefusedWithTheirLine) {
  const Malformed& c = GetParam();
  try {
    ParsePoints(c.text);
    FAIL() << "accepted";
  } catch (const PointsSyntaxError& e) {
    EXPECT_EQ(e.line, c.line);
    EXPECT_NE(e.reason.find(c.reason), std::string::npos) << e.reason;
  }
}

const std::string kHead = "mapX,mapY,pixelX,pixelY,enable\n";
std::string ManyPoints(int n) {
  std::string text = kHead;
  for (int i = 0; i < n; ++i) text += "139,35," + std::to_string(i) + ",-1,1\n";
  return text;
}

const Malformed kMalformed[] = {
    {"three_fields", kHead + "139,35,10\n", 2, "the line has 3 fields"},
    {"one_field", kHead + "139.5\n", 2, "the line has 1 field"},
    {"a_word_for_a_longitude", kHead + "east,35,10,-10,1\n", 2, "mapX 'east' is not a number"},
    {"a_comma_for_a_point", kHead + "139,35,10,-10,1\n139,35,10,-1,5,1\n", 3, "enable '5' is neither 1 nor 0"},
    {"an_enable_word", kHead + "139,35,10,-10,yes\n", 2, "enable 'yes'"},
    {"an_empty_pixel", kHead + "139,35,,-10,1\n", 2, "pixelX '' is not a number"},
    {"infinity", kHead + "139,inf,10,-10,1\n", 2, "mapY 'inf' is not a finite number"},
    {"not_a_number", kHead + "139,35,10,nan,1\n", 2, "pixelY 'nan' is not a finite number"},
    {"a_decimal_comma_field", kHead + "139;35;10;-10;1\n", 2, "1 field"},
    {"a_second_header", kHead + "139,35,10,-10,1\n" + kHead, 3, "mapX 'mapX' is not a number"},
    {"a_control_character", kHead + "139\x1b[2J,35,10,-10,1\n", 2, "'139?[2J'"},
    {"a_projected_system", "#CRS: PROJCRS[\"WGS 84 / UTM zone 54N\",BASEGEOGCRS[\"WGS 84\"]]\n" + kHead, 1,
     "another system than latitude and longitude on WGS 84"},
    {"another_datum", "#CRS: GEOGCRS[\"JGD2011\",DATUM[\"Japanese Geodetic Datum 2011\"]]\n" + kHead, 1, "EPSG:4326"},
    {"a_nul_byte", kHead + std::string("139,35,1\0,-1,1\n", 15), 0, "NUL bytes"},
    {"a_thousand_and_one_points", ManyPoints(kMaxControlPoints + 1), kMaxControlPoints + 2, "more than 1000 points"},
};
INSTANTIATE_TEST_SUITE_P(Table, MalformedPoints, ::testing::ValuesIn(kMalformed),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PointsFile, FileProblemsNameTheFile) {
  const TempFolder dir;
  const fs::path bad = dir / "bad.points";
  Write(bad, kHead + "139,35,ten,-10,1\n");
  try {
    ReadPointsFile(bad);
    FAIL();
  } catch (const common::FileError& e) {
    EXPECT_EQ(e.Path(), bad);
    EXPECT_EQ(e.Kind(), common::FileErrorKind::kDamaged);
    EXPECT_EQ(e.Reason(), "line 2: pixelX 'ten' is not a number");
  }
  const fs::path large = dir / "large.points";
  // Blank lines are no fault of their own, so only the size, over the limit by the header's
  // length, can be what is refused.
  Write(large, kHead + std::string(kMaxPointsFileBytes, '\n'));
  try {
    ReadPointsFile(large);
    FAIL();
  } catch (const common::FileError& e) {
    EXPECT_EQ(e.Kind(), common::FileErrorKind::kTooLarge);
  }
  const fs::path fifo = dir / "fifo.points";
  // Opening a pipe for reading waits until someone opens it to write, so the reader has to look at
  // the file's type first or this test would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  try {
    ReadPointsFile(fifo);
    FAIL();
  } catch (const common::FileError& e) {
    EXPECT_EQ(e.Kind(), common::FileErrorKind::kNotRegular);
  }
  // The exact limit is read.
  const fs::path limit = dir / "limit.points";
  Write(limit, kHead + std::string(kMaxPointsFileBytes - kHead.size(), '\n'));
  EXPECT_TRUE(ReadPointsFile(limit).empty());
}

}  // namespace
}  // namespace tessel::georef
