/*
 * Checks the arithmetic between map pixels, degrees and tiles on a container map opened from a
 * header alone. The fixture writes that header and opens it before each of its tests; the tests
 * then convert in both directions, replace the corners, or look up the tile under a pixel. A
 * separate test opens a header with a zero tile width, where no tile can be found.
 */
#include <gtest/gtest.h>

#include "tessel/map/container_file_source.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace tessel {
namespace {

using namespace testsupport;
using testsupport::TempFolder;

// A container map of 3 × 2 tiles of 240 × 240 pixels between 36 N, 139 E
// and 35 N, 140 E; its tiles are not needed for the arithmetic.
class Georeference : public ::testing::Test {
 protected:
  void SetUp() override {
    // Just the header is written, with no tile records after it, so Open must succeed without
    // them. If the ASSERT below fails, GoogleTest skips the test body.
    WriteFile(dir_ / "map.mbp", ContainerHeader(58678, "36", "139", "35", "140", 3, 2, 240, 240, 8, 2));
    ASSERT_EQ(map_.Open(dir_ / "map.mbp"), kSuccess);
  }
  TempFolder dir_;
  TestServices services_;
  CContainerFileSource map_{services_.Get()};
};

// One degree spans 720 columns and 480 rows, and y grows southward: row 240 is 36 − 240/480 =
// 35.5, column 360 is 139 + 360/720 = 139.5. Column 720 is the right edge, one past the last
// pixel.
TEST_F(Georeference, PixelsToDegreesAndBack) {
  EXPECT_EQ(map_.GetPixelSize(), (PixelSize{720, 480}));
  EXPECT_DOUBLE_EQ(map_.YToLatitude(240), 35.5);
  EXPECT_DOUBLE_EQ(map_.XToLongitude(360), 139.5);
  EXPECT_DOUBLE_EQ(map_.YToLatitude(0), 36.0);
  EXPECT_DOUBLE_EQ(map_.XToLongitude(720), 140.0);
  EXPECT_EQ(map_.LatitudeToY(35.5), 240);
  EXPECT_EQ(map_.LongitudeToX(139.5), 360);
}

// A result of 0 does not prove that a point is on the map, because values between −1 and 0 become
// 0 too.
TEST_F(Georeference, ReverseTruncatesTowardZero) {
  EXPECT_EQ(map_.LatitudeToY(35.999), 0);      // 0.48
  EXPECT_EQ(map_.LongitudeToX(138.999), 0);    // −0.72, not −1
  EXPECT_EQ(map_.LongitudeToX(138.99), -7);    // −7.2
  EXPECT_EQ(map_.LatitudeToY(36.01), -4);      // −4.8, outside the map too
  EXPECT_EQ(map_.LatitudeToY(35.0), 480);
}

TEST_F(Georeference, DegenerateCornersNeverDivideByZero) {
  map_.SetCorners({35.0, 139.0, 35.0, 139.0});
  EXPECT_EQ(map_.LatitudeToY(36.0), 0);
  EXPECT_EQ(map_.LongitudeToX(140.0), 0);
  EXPECT_EQ(map_.LatitudeToY(35.0), 0);
  // far outside: held to a range every caller can add to
  map_.SetCorners({36.0, 139.0, 35.0, 140.0});
  // Converting a double this large to int is undefined in C++, so the value has to be limited
  // before the conversion.
  EXPECT_EQ(map_.LongitudeToX(1e300), 1 << 30);
  EXPECT_EQ(map_.LongitudeToX(-1e300), -(1 << 30));
}

struct TileCase {
  int x, y;
  bool found;
  int index = 0, offsetX = 0, offsetY = 0;
};

// Georeference already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class PixelToTile : public Georeference, public ::testing::WithParamInterface<TileCase> {};

TEST_P(PixelToTile, FindsTheTileAndTheOffset) {
  const TileCase& c = GetParam();
  TileHit hit;
  ASSERT_EQ(map_.PixelToTile(c.x, c.y, hit), c.found);
  if (c.found) {
    EXPECT_EQ(hit.index, c.index);
    EXPECT_EQ(hit.offsetX, c.offsetX);
    EXPECT_EQ(hit.offsetY, c.offsetY);
  }
}

// The index is row × 3 + column: (719, 479) is column 2 of row 1, so tile 5 with offset (239,
// 239). Negative pixels need their own check, since −1 / 240 is 0 in C++ and would pass for tile
// 0.
INSTANTIATE_TEST_SUITE_P(Pixels, PixelToTile,
                         ::testing::Values(TileCase{250, 10, true, 1, 10, 10}, TileCase{0, 0, true, 0, 0, 0},
                                           TileCase{719, 479, true, 5, 239, 239}, TileCase{240, 240, true, 4, 0, 0},
                                           TileCase{720, 0, false}, TileCase{0, 480, false}, TileCase{-1, 0, false},
                                           TileCase{0, -1, false}));

TEST(PixelToTileWithoutTiles, ZeroTileSizeFails) {
  TempFolder dir;
  WriteFile(dir / "map.mbp", ContainerHeader(100, "1", "0", "0", "1", 3, 2, 0, 240, 8, 0));
  TestServices services;
  CContainerFileSource map(services.Get());
  ASSERT_EQ(map.Open(dir / "map.mbp"), kSuccess);
  TileHit hit;
  EXPECT_FALSE(map.PixelToTile(0, 0, hit));
  imaging::Canvas canvas(4, 4);
  DrawReport report;
  EXPECT_TRUE(map.Draw(canvas, {0, 0, 4, 4}, {0, 0}, report));  // nothing to draw
  EXPECT_TRUE(report.Empty());
  EXPECT_TRUE(services.prompts.Entries().empty());
}

}  // namespace
}  // namespace tessel
