#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tessel/map/tab_registration.h"

namespace tessel {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A table body with one group of four points, each given as "(x,y) (px,py)"
// and labelled "Pt 1" to "Pt 4" in order.
std::string Registration(const char* p1, const char* p2, const char* p3, const char* p4) {
  return std::string("Definition Table\nFile \"map.bmp\"\nType \"RASTER\"\n") + p1 + " Label \"Pt 1\",\n" + p2 +
         " Label \"Pt 2\",\n" + p3 + " Label \"Pt 3\",\n" + p4 + " Label \"Pt 4\"\nCoordSys Earth Projection 1, 0\n";
}

TabRegistration Read(const std::string& text) {
  const TabRegistrationRead read = ReadTabRegistration(Bytes(text));
  EXPECT_EQ(read.status, TabStatus::kOk) << TabStatusName(read.status);
  return read.registration;
}

struct Corners {
  double north, west, south, east;
};

struct FitCase {
  const char* name;
  std::string text;
  int width;   // the size of the image, -1 for the size the registration states
  int height;
  TabStatus status;
  Corners expected;     // when placed
  double tolerance;     // 0: bit for bit
  friend std::ostream& operator<<(std::ostream& os, const FitCase& c) { return os << c.name; }
};

class TabFitByPoints : public ::testing::TestWithParam<FitCase> {};

TEST_P(TabFitByPoints, PlacesOrRefuses) {
  const FitCase& c = GetParam();
  const TabRegistration reg = Read(c.text);
  const int width = c.width < 0 ? reg.tileWidth : c.width;
  const int height = c.height < 0 ? reg.tileHeight : c.height;
  const TabFit fit = FitTabCorners(reg, width, height);
  ASSERT_EQ(fit.status, c.status) << TabStatusName(fit.status) << ": point " << fit.worstPoint << " misses by "
                                  << fit.worstColumns << " columns, " << fit.worstRows << " rows";
  if (c.status != TabStatus::kOk) {
    EXPECT_EQ(fit.north, 0.0);
    EXPECT_EQ(fit.west, 0.0);
    EXPECT_EQ(fit.south, 0.0);
    EXPECT_EQ(fit.east, 0.0);
    return;
  }
  EXPECT_LE(fit.worstColumns, 0.5);
  EXPECT_LE(fit.worstRows, 0.5);
  if (c.tolerance == 0.0) {
    EXPECT_EQ(fit.north, c.expected.north);
    EXPECT_EQ(fit.west, c.expected.west);
    EXPECT_EQ(fit.south, c.expected.south);
    EXPECT_EQ(fit.east, c.expected.east);
  } else {
    EXPECT_NEAR(fit.north, c.expected.north, c.tolerance);
    EXPECT_NEAR(fit.west, c.expected.west, c.tolerance);
    EXPECT_NEAR(fit.south, c.expected.south, c.tolerance);
    EXPECT_NEAR(fit.east, c.expected.east, c.tolerance);
  }
}

constexpr Corners kMap = {36.0, 139.0, 35.0, 140.0};
constexpr double kNear = 1e-12;  // degrees, far below a pixel of any image

// Most cases use an image of 1024 x 512 pixels of 139..140 E, 35..36 N, so
// that a point inside it has coordinates that binary fractions hold exactly:
// longitude = 139 + column / 1024, latitude = 36 - row / 512.
const FitCase kFits[] = {
    // Points at the corners give the corners as written, whatever the fit's
    // rounding would make of them.
    {"corners", Registration("(139.0,36.0) (0,0)", "(140.0,36.0) (1000,0)", "(140.0,35.0) (1000,800)",
                             "(139.0,35.0) (0,800)"),
     -1, -1, TabStatus::kOk, kMap, 0},
    {"corners_with_long_decimals",
     Registration("(139.123456789,36.987654321) (0,0)", "(140.314159265,36.987654321) (1234,0)",
                  "(140.314159265,35.271828183) (1234,987)", "(139.123456789,35.271828183) (0,987)"),
     -1, -1, TabStatus::kOk, {36.987654321, 139.123456789, 35.271828183, 140.314159265}, 0},
    {"corners_slightly_apart_keep_pt_1_and_pt_3",
     Registration("(139.0,36.0) (0,0)", "(140.0002,36.0003) (1000,0)", "(140.0,35.0) (1000,800)",
                  "(138.9998,34.9997) (0,800)"),
     -1, -1, TabStatus::kOk, kMap, 0},
    // Inside the image: the corners lie beyond the points.
    {"four_points_inside", Registration("(139.25,35.75) (256,128)", "(139.75,35.75) (768,128)",
                                        "(139.75,35.25) (768,384)", "(139.25,35.25) (256,384)"),
     1024, 512, TabStatus::kOk, kMap, 0},
    {"four_points_inside_in_any_order", Registration("(139.75,35.25) (768,384)", "(139.25,35.75) (256,128)",
                                                     "(139.25,35.25) (256,384)", "(139.75,35.75) (768,128)"),
     1024, 512, TabStatus::kOk, kMap, 0},
    // Decimal degrees as a user types them, 1000 x 800 pixels a degree.
    {"four_points_inside_in_decimals", Registration("(139.1,35.9) (100,80)", "(139.9,35.9) (900,80)",
                                                    "(139.9,35.1) (900,720)", "(139.1,35.1) (100,720)"),
     1000, 800, TabStatus::kOk, kMap, kNear},
    // Three distinct points; the fourth repeats the first.
    {"three_points_inside", Registration("(139.25,35.75) (256,128)", "(139.75,35.75) (768,128)",
                                         "(139.5,35.0) (512,512)", "(139.25,35.75) (256,128)"),
     1024, 512, TabStatus::kOk, kMap, kNear},
    // The points as the size of "Pt 3" and the image's own size.
    {"pt_3_inside_gives_its_size", Registration("(139.25,35.75) (256,128)", "(139.75,35.75) (768,128)",
                                                "(139.75,35.25) (768,384)", "(139.25,35.25) (256,384)"),
     -1, -1, TabStatus::kOk, {36.0, 139.0, 35.25, 139.75}, 0},
    {"image_larger_than_pt_3_says", Registration("(139.0,36.0) (0,0)", "(140.0,36.0) (1024,0)",
                                                 "(140.0,35.0) (1024,512)", "(139.0,35.0) (0,512)"),
     2048, 1024, TabStatus::kOk, {36.0, 139.0, 34.0, 141.0}, 0},
    // "Pt 3" half a pixel beyond the corner: its truncated size no longer
    // takes its coordinates as the corner.
    {"pt_3_at_a_fraction_of_a_pixel",
     Registration("(139.0,36.0) (0,0)", "(140.00048828125,36.0) (1024.5,0)",
                  "(140.00048828125,34.9990234375) (1024.5,512.5)", "(139.0,34.9990234375) (0,512.5)"),
     -1, -1, TabStatus::kOk, kMap, kNear},
    // Noise: the first and the last point share a column; moved 0.4 pixels
    // apart from it each, the fit misses them by 0.4, and by 0.6 when moved
    // 0.6 (0.4 / 1024 = 0.000390625 degrees, 0.6 / 512 = 0.001171875).
    {"columns_0_4_pixels_off", Registration("(139.250390625,35.75) (256,128)", "(139.75,35.75) (768,128)",
                                            "(139.75,35.25) (768,384)", "(139.249609375,35.25) (256,384)"),
     1024, 512, TabStatus::kOk, kMap, kNear},
    {"rows_0_4_pixels_off", Registration("(139.25,35.75078125) (256,128)", "(139.75,35.74921875) (768,128)",
                                         "(139.75,35.25) (768,384)", "(139.25,35.25) (256,384)"),
     1024, 512, TabStatus::kOk, kMap, kNear},
    {"columns_0_6_pixels_off", Registration("(139.250585937,35.75) (256,128)", "(139.75,35.75) (768,128)",
                                            "(139.75,35.25) (768,384)", "(139.249414063,35.25) (256,384)"),
     1024, 512, TabStatus::kPointsNotNorthUp, {}, 0},
    {"rows_0_6_pixels_off", Registration("(139.25,35.751171875) (256,128)", "(139.75,35.748828125) (768,128)",
                                         "(139.75,35.25) (768,384)", "(139.25,35.25) (256,384)"),
     1024, 512, TabStatus::kPointsNotNorthUp, {}, 0},
    // One point alone 0.7 pixels off: the fit shares the error with the
    // point of the same column and misses each by 0.35.
    {"one_point_0_7_pixels_off_misses_by_0_35",
     Registration("(139.25068359375,35.75) (256,128)", "(139.75,35.75) (768,128)", "(139.75,35.25) (768,384)",
                  "(139.25,35.25) (256,384)"),
     1024, 512, TabStatus::kOk, {36.0, 139.0 + 0.7 / 1024 * 0.75, 35.0, 140.0 - 0.7 / 1024 * 0.25}, kNear},
    // Corners of an image turned by 0.57 degrees (sine 0.01), 1000 pixels a
    // degree: each corner is 5 pixels off a north-up frame.
    {"rotated", Registration("(139.0,36.0) (0,0)", "(139.99995,36.01) (1000,0)", "(140.00995,35.01005) (1000,1000)",
                             "(139.01,35.00005) (0,1000)"),
     -1, -1, TabStatus::kPointsNotNorthUp, {}, 0},
    // The bottom edge 2 pixels east of the top edge.
    {"sheared", Registration("(139.0,36.0) (0,0)", "(140.0,36.0) (1000,0)", "(140.002,35.0) (1000,800)",
                             "(139.002,35.0) (0,800)"),
     -1, -1, TabStatus::kPointsNotNorthUp, {}, 0},
    // Turned a quarter: the longitude changes down the image, not across.
    {"turned_a_quarter", Registration("(140.0,36.0) (0,0)", "(140.0,35.0) (1000,0)", "(139.0,35.0) (1000,1000)",
                                      "(139.0,36.0) (0,1000)"),
     -1, -1, TabStatus::kPointsDegenerate, {}, 0},
    // Upside down is still a frame with one scale per axis.
    {"mirrored_corners", Registration("(139.0,35.0) (0,0)", "(140.0,35.0) (1000,0)", "(140.0,36.0) (1000,800)",
                                      "(139.0,36.0) (0,800)"),
     -1, -1, TabStatus::kOk, {35.0, 139.0, 36.0, 140.0}, 0},
    // Duplicates.
    {"corners_each_given_twice", Registration("(139.0,36.0) (0,0)", "(139.0,36.0) (0,0)", "(140.0,35.0) (1000,800)",
                                              "(140.0,35.0) (1000,800)"),
     -1, -1, TabStatus::kOk, kMap, 0},
    {"one_point_four_times", Registration("(139.5,35.5) (512,256)", "(139.5,35.5) (512,256)",
                                          "(139.5,35.5) (512,256)", "(139.5,35.5) (512,256)"),
     1024, 512, TabStatus::kPointsDegenerate, {}, 0},
    {"one_pixel_at_two_places", Registration("(139.0,36.0) (0,0)", "(139.5,35.5) (0,0)", "(140.0,35.0) (1000,800)",
                                             "(140.0,35.0) (1000,800)"),
     -1, -1, TabStatus::kPointsNotNorthUp, {}, 0},
    // On one line: a diagonal still gives both scales, a row or a column not.
    {"points_on_a_diagonal", Registration("(139.0,36.0) (0,0)", "(139.25,35.75) (256,128)",
                                          "(139.5,35.5) (512,256)", "(140.0,35.0) (1024,512)"),
     1024, 512, TabStatus::kOk, kMap, 0},
    {"points_along_one_row", Registration("(139.0,35.75) (0,128)", "(139.25,35.75) (256,128)",
                                          "(139.5,35.75) (512,128)", "(140.0,35.75) (1024,128)"),
     1024, 512, TabStatus::kPointsDegenerate, {}, 0},
    {"points_down_one_column", Registration("(139.25,36.0) (256,0)", "(139.25,35.75) (256,128)",
                                            "(139.25,35.5) (256,256)", "(139.25,35.0) (256,512)"),
     1024, 512, TabStatus::kPointsDegenerate, {}, 0},
    {"one_longitude_everywhere", Registration("(139.0,36.0) (0,0)", "(139.0,36.0) (1000,0)", "(139.0,35.0) (1000,800)",
                                              "(139.0,35.0) (0,800)"),
     -1, -1, TabStatus::kPointsDegenerate, {}, 0},
    // Numbers that overflow in the fit or at the far corner.
    {"coordinates_near_the_largest_double",
     Registration("(1e308,36.0) (0,0)", "(1.5e308,36.0) (1000,0)", "(1.5e308,35.0) (1000,800)", "(1e308,35.0) (0,800)"),
     -1, -1, TabStatus::kBadNumber, {}, 0},
    {"corner_beyond_the_largest_double",
     Registration("(0,36.0) (0,0)", "(1e300,36.0) (1,0)", "(1e300,35.0) (1,800)", "(0,35.0) (0,800)"),
     2147483647, 800, TabStatus::kBadNumber, {}, 0},
};

INSTANTIATE_TEST_SUITE_P(Tab, TabFitByPoints, ::testing::ValuesIn(kFits),
                         [](const auto& info) { return std::string(info.param.name); });

TabRegistration WithPoints(std::vector<TabControlPoint> points) {
  TabRegistration r;
  r.hasTable = r.hasControlPoints = true;
  r.controlPoints = std::move(points);
  return r;
}

TEST(TabFit, TwoPointsAreEnough) {
  const TabFit fit = FitTabCorners(WithPoints({{139.25, 35.75, 256, 128}, {139.75, 35.25, 768, 384}}), 1024, 512);
  ASSERT_EQ(fit.status, TabStatus::kOk);
  EXPECT_EQ(fit.north, 36.0);
  EXPECT_EQ(fit.west, 139.0);
  EXPECT_EQ(fit.south, 35.0);
  EXPECT_EQ(fit.east, 140.0);
}

TEST(TabFit, OnePointOrNoneIsNoFrame) {
  EXPECT_EQ(FitTabCorners(WithPoints({{139.25, 35.75, 256, 128}}), 1024, 512).status, TabStatus::kPointsDegenerate);
  EXPECT_EQ(FitTabCorners(WithPoints({}), 1024, 512).status, TabStatus::kPointsDegenerate);
  EXPECT_EQ(FitTabCorners(TabRegistration{}, 0, 0).status, TabStatus::kPointsDegenerate);
}

TEST(TabFit, NamesThePointItMissesMost) {
  // Four points on the frame and a fifth between them 3 pixels east and 1
  // south of its place. The fifth moves the frame by a fifth of that: it is
  // missed by 2.4 pixels across and 0.8 down, the others by 0.6 and 0.2.
  const TabFit fit = FitTabCorners(WithPoints({{139.25, 35.75, 256, 128},
                                               {139.75, 35.75, 768, 128},
                                               {139.75, 35.25, 768, 384},
                                               {139.25, 35.25, 256, 384},
                                               {139.5 + 3.0 / 1024, 35.5 - 1.0 / 512, 512, 256}}),
                                   1024, 512);
  EXPECT_EQ(fit.status, TabStatus::kPointsNotNorthUp);
  EXPECT_EQ(fit.worstPoint, 4u);
  EXPECT_NEAR(fit.worstColumns, 2.4, 1e-9);
  EXPECT_NEAR(fit.worstRows, 0.8, 1e-9);
}

TEST(TabFit, TheRefusalsHaveTheirOwnNames) {
  EXPECT_STREQ(TabStatusName(TabStatus::kPointsDegenerate), "control points do not span the image");
  EXPECT_STREQ(TabStatusName(TabStatus::kPointsNotNorthUp),
               "control points do not fit a north-up map within half a pixel");
}

// Every registration of the reader's tests whose points are the corners of
// its image keeps the corners that "Pt 1" and "Pt 3" always gave.
TEST(TabFit, CornerRegistrationsOfTheReaderKeepTheirCorners) {
  const std::string corners =
      "(139.0,36.0) (0,0) Label \"Pt 1\",\n(140.0,36.0) (1000,0) Label \"Pt 2\",\n"
      "(140.0,35.0) (1000,800) Label \"Pt 3\",\n(139.0,35.0) (0,800) Label \"Pt 4\"\n";
  const std::string texts[] = {
      "!table\n!version 300\n!charset WindowsJapanese\n\nDefinition Table\n  File \"map.bmp\"\n  Type \"RASTER\"\n" +
          corners + "  CoordSys Earth Projection 1, 0\n  Units \"degree\"\n",
      "dEfInItIoN tAbLe\nfIlE \"map.bmp\"\ntYpE RaStEr\n"
      "(139,36) (0,0) lAbEl \"Pt 1\", (140,36) (1000,0) label \"b\",\n"
      "(140,35) (1000,800) LABEL \"Pt 3\", (139,35) (0,800) Label \"d\"",
      "Definition Table\nFile\"map.bmp\"(139,36)(0,0)Label\"Pt 1\",(140,36)(1000,0)Label\"b\",(140,35)(1000,800)"
      "Label\"Pt 3\",(139,35)(0,800)Label\"d\"",
      "Definition Table\r\nFile \"map.bmp\"\r\nType \"RASTER\"\r\n" + corners,
      "Definition Table\n(140,35) (1000,800) Label \"Pt 3\", (139,35) (0,800) Label \"x\", (139,36) (0,0) Label "
      "\"Pt 1\", (140,36) (1000,0) Label \"y\"",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const TabRegistration reg = Read(text);
    const TabFit fit = FitTabCorners(reg, reg.tileWidth, reg.tileHeight);
    ASSERT_EQ(fit.status, TabStatus::kOk) << TabStatusName(fit.status);
    EXPECT_EQ(fit.north, reg.north);
    EXPECT_EQ(fit.west, reg.west);
    EXPECT_EQ(fit.south, reg.south);
    EXPECT_EQ(fit.east, reg.east);
    EXPECT_EQ(fit.north, 36.0);
    EXPECT_EQ(fit.west, 139.0);
    EXPECT_EQ(fit.south, 35.0);
    EXPECT_EQ(fit.east, 140.0);
  }
}

}  // namespace
}  // namespace tessel
