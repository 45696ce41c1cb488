/*
 * Builds container files in memory, a header followed by tile records of equal length starting at
 * byte 256, and checks how CContainerFileSource opens and draws them. Tiles have computed
 * contents, so ExpectedPixel can tell the colour of any map pixel and whole canvases are compared.
 * Opening reads the header only; missing or damaged tiles show up when a tile is fetched or drawn.
 * Draw then returns false, notes each failed tile in the DrawReport and still draws the others,
 * while the prompts stay empty because telling the user is left to the caller.
 */
#include "tessel/map/container_file_source.h"

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace tessel {
namespace {

using namespace testsupport;
using testsupport::TempFolder;

// Width and height differ, so exchanging the axes anywhere changes the expected pixels.
constexpr int kW = 4;  // tile width
constexpr int kH = 3;  // tile height
// Tile i is filled with palette index 10 + i, except its top-left pixel, 200.
std::vector<std::uint8_t> TileBytes(int i) {
  // The odd corner pixel reveals a tile that is drawn one pixel off, which an even fill would hide
  // within the tile.
  return Bmp8(kW, kH, [i](int x, int y) { return static_cast<std::uint8_t>(x == 0 && y == 0 ? 200 : 10 + i); });
}
// All tiles of this pattern have the same byte size, so one number serves for the header and for
// the place of tile i, at 256 + i * kRecord.
const std::uint32_t kRecord = static_cast<std::uint32_t>(TileBytes(0).size());

// The header claims 3 × 2 tiles whatever the tiles argument says; fewer than 6 gives a file that
// ends too early.
std::vector<std::uint8_t> ContainerFile(int tiles, std::uint8_t layer = 2) {
  std::vector<std::uint8_t> file = ContainerHeader(kRecord, "36.0", "139.0", "35.0", "140.0", 3, 2, kW, kH, 8, layer);
  for (int i = 0; i < tiles; ++i) {
    const auto tile = TileBytes(i);
    file.insert(file.end(), tile.begin(), tile.end());
  }
  return file;
}

// The counterpart of TileBytes for map pixels with x below 12 and y below 6. Tiles are numbered
// row by row: (5, 1) is in tile 1 and has palette index 11, while (4, 3) is the corner of tile 1 +
// 3 = 4 and has index 200.
std::uint32_t ExpectedPixel(int x, int y) {
  const int i = x / kW + 3 * (y / kH);
  return Bmp8Colour(static_cast<std::uint8_t>(x % kW == 0 && y % kH == 0 ? 200 : 10 + i));
}

// services_ must come before map_, which is initialised from it; each test gets its own folder,
// source and report.
class ContainerSource : public ::testing::Test {
 protected:
  // The path is the same for every call, so a source opened earlier in the test would read its
  // next tiles from the new bytes.
  std::filesystem::path Write(const std::vector<std::uint8_t>& bytes) {
    WriteFile(dir_ / "map.mbp", bytes);
    return dir_ / "map.mbp";
  }
  TempFolder dir_;
  TestServices services_;
  CContainerFileSource map_{services_.Get()};
  DrawReport report_;
};

TEST_F(ContainerSource, OpensWithTheHeaderFields) {
  ASSERT_EQ(map_.Open(Write(ContainerFile(6, 3))), kSuccess);
  EXPECT_TRUE(map_.IsOpen());
  EXPECT_EQ(map_.GetKind(), MapKind::kContainer);
  EXPECT_EQ(map_.TileRecordSize(), kRecord);
  EXPECT_EQ(map_.GetCorners(), (GeoCorners{36, 139, 35, 140}));
  // 3 tiles of width 4 and 2 of height 3.
  EXPECT_EQ(map_.GetPixelSize(), (PixelSize{12, 6}));
  EXPECT_EQ(map_.GetLayer(), 3);
  EXPECT_EQ(map_.Depth(), 8);
  EXPECT_TRUE(map_.IsSavable());
  EXPECT_EQ(map_.Folder(), dir_.Path());
}

TEST_F(ContainerSource, DrawsEveryTileAtItsPlace) {
  ASSERT_EQ(map_.Open(Write(ContainerFile(6))), kSuccess);
  imaging::Canvas canvas(14, 8, imaging::Rgb{0x12, 0x34, 0x56});
  ASSERT_TRUE(map_.Draw(canvas, {0, 0, 12, 6}, {1, 2}, report_));
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 14; ++x) {
      // No lower edge is tested for y: the map starts at row 2 and is 6 rows high, so it ends
      // exactly with the canvas.
      const bool inside = x >= 1 && x < 13 && y >= 2;
      ASSERT_EQ(canvas.Pixel(x, y), inside ? ExpectedPixel(x - 1, y - 2) : kUntouched) << x << "," << y;
    }
  }
  EXPECT_TRUE(services_.prompts.Entries().empty());
}

TEST_F(ContainerSource, PartOfATileDrawsTheWholeTileClippedByTheCanvas) {
  ASSERT_EQ(map_.Open(Write(ContainerFile(6))), kSuccess);
  imaging::Canvas canvas(3, 2, imaging::Rgb{0x12, 0x34, 0x56});
  // map pixel (5, 1) is tile 1 at offset (1, 1); the tile's corner lands at (−1, −1)
  ASSERT_TRUE(map_.Draw(canvas, {5, 1, 8, 3}, {0, 0}, report_));
  for (int y = 0; y < 2; ++y) {
    // Map pixels 5 to 7 by 1 to 2 all belong to tile 1, so a single tile fills this canvas.
    for (int x = 0; x < 3; ++x) ASSERT_EQ(canvas.Pixel(x, y), ExpectedPixel(x + 5, y + 1));
  }
}

TEST_F(ContainerSource, RectangleBeyondTheMapDrawsOnlyTheMap) {
  ASSERT_EQ(map_.Open(Write(ContainerFile(6))), kSuccess);
  imaging::Canvas canvas(20, 20, imaging::Rgb{0x12, 0x34, 0x56});
  // The area starts at the corner of tile 5. Of the map only 12 − 8 = 4 columns and 6 − 3 = 3 rows
  // remain, so device column 4 and row 3 are the first ones outside.
  ASSERT_TRUE(map_.Draw(canvas, {8, 3, 30, 30}, {0, 0}, report_));
  EXPECT_EQ(canvas.Pixel(0, 0), ExpectedPixel(8, 3));
  EXPECT_EQ(canvas.Pixel(4, 0), kUntouched);  // right of the map
  EXPECT_EQ(canvas.Pixel(0, 3), kUntouched);  // below it
  // An area that touches no tile is not a failure: there was nothing to draw, so nothing went
  // wrong.
  ASSERT_TRUE(map_.Draw(canvas, {100, 100, 110, 110}, {0, 0}, report_));  // wholly outside
  EXPECT_TRUE(services_.prompts.Entries().empty());
}

TEST_F(ContainerSource, MissingTilesOpenButFailToDraw) {
  // Open does not compare the file's length with the number of tiles in the header.
  ASSERT_EQ(map_.Open(Write(ContainerFile(4))), kSuccess);  // tiles 4 and 5 beyond the end
  EXPECT_NE(map_.GetTile(3), nullptr);
  EXPECT_EQ(map_.GetTile(4), nullptr);
  EXPECT_TRUE(services_.prompts.Entries().empty());  // a missing tile itself is silent
  imaging::Canvas canvas(12, 6, imaging::Rgb{0x12, 0x34, 0x56});
  // The result is false if even one tile failed; it does not mean that the canvas is unchanged.
  EXPECT_FALSE(map_.Draw(canvas, {0, 0, 12, 6}, {0, 0}, report_));
  EXPECT_TRUE(services_.prompts.Entries().empty());  // the caller tells the user
  ASSERT_EQ(report_.failures.size(), 2u);
  EXPECT_EQ(report_.failures[0].tile, 4);
  EXPECT_EQ(report_.failures[1].tile, 5);
  EXPECT_EQ(canvas.Pixel(0, 3), ExpectedPixel(0, 3));
  EXPECT_EQ(canvas.Pixel(4, 3), kUntouched);
  EXPECT_EQ(canvas.Pixel(8, 3), kUntouched);
}

TEST_F(ContainerSource, AFailedTileLeavesItsPlaceAndTheOthersAreDrawn) {
  auto file = ContainerFile(6);
  // Without its first two bytes, the BM signature, the record is no bitmap, though it is still
  // complete in length.
  std::fill(file.begin() + 256 + kRecord, file.begin() + 256 + kRecord + 2, 0);  // tile 1 is no image
  // Five records remain, tiles 0 to 4, so the damaged tile 1 and the absent tile 5 fail for
  // different reasons.
  file.resize(256 + 5 * kRecord);                                                  // tile 5 is cut off
  const auto path = Write(file);
  ASSERT_EQ(map_.Open(path), kSuccess);
  imaging::Canvas canvas(12, 6, imaging::Rgb{0x12, 0x34, 0x56});
  EXPECT_FALSE(map_.Draw(canvas, {0, 0, 12, 6}, {0, 0}, report_));
  // every failed tile is noted, nothing is shown
  EXPECT_TRUE(services_.prompts.Entries().empty());
  EXPECT_EQ(report_.Count(), 2u);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 12; ++x) {
      const int tile = x / kW + 3 * (y / kH);
      ASSERT_EQ(canvas.Pixel(x, y), tile == 1 || tile == 5 ? kUntouched : ExpectedPixel(x, y)) << x << "," << y;
    }
  }

  services_.prompts.Clear();
  // A separate report, since report_ already holds the two failures of the first drawing. The same
  // tiles must be reported again.
  DrawReport report;
  imaging::Canvas again(12, 6, imaging::Rgb{0x12, 0x34, 0x56});
  EXPECT_FALSE(map_.Draw(again, {0, 0, 12, 6}, {0, 0}, report));
  EXPECT_TRUE(services_.prompts.Entries().empty());  // a report is given: nothing is shown
  ASSERT_EQ(report.failures.size(), 2u);
  EXPECT_EQ(report.failures[0].file, path);
  EXPECT_EQ(report.failures[0].tile, 1);
  // A complete record that cannot be decoded counts as damaged, one that the file does not fully
  // contain as truncated.
  EXPECT_EQ(report.failures[0].kind, common::FileErrorKind::kDamaged);
  EXPECT_FALSE(report.failures[0].reason.empty());
  EXPECT_EQ(report.failures[1].tile, 5);
  EXPECT_EQ(report.failures[1].kind, common::FileErrorKind::kTruncated);
  EXPECT_NE(report.failures[1].reason.find("ends before"), std::string::npos) << report.failures[1].reason;
  EXPECT_EQ(again.Pixel(0, 0), ExpectedPixel(0, 0));
  EXPECT_EQ(again.Pixel(5, 4), ExpectedPixel(5, 4));  // tile 4, after the first failure
}

// Tiles are decoded and drawn side by side; a tile larger than its place
// overlaps its neighbours, and then the later tiles must still cover it.
TEST_F(ContainerSource, ATileLargerThanItsPlaceIsCoveredByTheTilesDrawnAfterIt) {
  // Twice the size of its place on both axes: as tile 4, placed at (4, 3), it reaches over the
  // place of tile 5 and below the map.
  const auto large = Bmp8(2 * kW, 2 * kH, [](int, int) { return std::uint8_t{99}; });
  const auto record = static_cast<std::uint32_t>(large.size());
  std::vector<std::uint8_t> file = ContainerHeader(record, "36.0", "139.0", "35.0", "140.0", 3, 2, kW, kH, 8, 2);
  for (int i = 0; i < 6; ++i) {
    std::vector<std::uint8_t> tile = i == 4 ? large : TileBytes(i);
    tile.resize(record);  // a record is padded after its image
    file.insert(file.end(), tile.begin(), tile.end());
  }
  ASSERT_EQ(map_.Open(Write(file)), kSuccess);
  for (int round = 0; round < 2; ++round) {  // decoded, then from the cache
    imaging::Canvas canvas(12, 8, imaging::Rgb{0x12, 0x34, 0x56});
    ASSERT_TRUE(map_.Draw(canvas, {0, 0, 12, 6}, {0, 0}, report_));
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 12; ++x) {
        const bool tile4 = x >= 4 && x < 8 && y >= 3 && y < 6;
        // Tile 5 is drawn later and covers columns 8 to 11 only down to row 5. In rows 6 and 7
        // nothing follows, so the large tile stays visible there, even though the area passed to
        // Draw ends at row 6.
        const bool belowTiles4And5 = y >= 6 && x >= 4;
        const std::uint32_t expected =
            tile4 || belowTiles4And5 ? Bmp8Colour(99) : y >= 6 ? kUntouched : ExpectedPixel(x, y);
        ASSERT_EQ(canvas.Pixel(x, y), expected) << x << "," << y << " round " << round;
      }
    }
    // The second round must take its tiles from the cache without adding entries; otherwise the
    // position would pass 6.
    EXPECT_EQ(map_.Cache().Position(), 6) << "every tile kept once, in drawing order";
  }
}

// More tiles than are decoded side by side in one drawing: drawn one by one,
// with the same result.
TEST_F(ContainerSource, AScreenOfMoreTilesThanTheCacheHalfIsDrawnWhole) {
  // 15 × 10 gives 150 tiles. Their numbers fit in a byte, so each tile has its own palette index
  // and a tile in the wrong place is noticed.
  constexpr int kAcross = 15;
  constexpr int kDown = 10;
  std::vector<std::uint8_t> file =
      ContainerHeader(kRecord, "36.0", "139.0", "35.0", "140.0", kAcross, kDown, kW, kH, 8, 2);
  for (int i = 0; i < kAcross * kDown; ++i) {
    const auto tile = Bmp8(kW, kH, [i](int, int) { return static_cast<std::uint8_t>(i); });
    file.insert(file.end(), tile.begin(), tile.end());
  }
  ASSERT_EQ(map_.Open(Write(file)), kSuccess);
  imaging::Canvas canvas(kAcross * kW, kDown * kH);
  ASSERT_TRUE(map_.Draw(canvas, {0, 0, kAcross * kW, kDown * kH}, {0, 0}, report_));
  for (int y = 0; y < kDown * kH; ++y) {
    for (int x = 0; x < kAcross * kW; ++x) {
      // The last pixel, (59, 29), gives 14 + 15 * 9 = 149, the last tile.
      ASSERT_EQ(canvas.Pixel(x, y), Bmp8Colour(static_cast<std::uint8_t>(x / kW + kAcross * (y / kH)))) << x << "," << y;
    }
  }
}

// With a background, what no tile covers is filled, whether the map is
// drawn side by side or one tile at a time.
TEST_F(ContainerSource, ABackgroundFillsThePlacesNoTileCovers) {
  // One pixel short on both axes, so the last column and the last row of its place stay uncovered.
  const auto small = Bmp8(kW - 1, kH - 1, [](int, int) { return std::uint8_t{99}; });
  std::vector<std::uint8_t> file = ContainerHeader(kRecord, "36.0", "139.0", "35.0", "140.0", 3, 2, kW, kH, 8, 2);
  for (int i = 0; i < 6; ++i) {
    std::vector<std::uint8_t> tile = i == 2 ? small : TileBytes(i);
    if (i == 4) std::fill(tile.begin(), tile.begin() + 2, 0);  // no image
    // Records must have equal length, or all tiles after the small one would be looked for at the
    // wrong offset.
    tile.resize(kRecord);
    file.insert(file.end(), tile.begin(), tile.end());
  }
  ASSERT_EQ(map_.Open(Write(file)), kSuccess);
  const imaging::Rgb white{0xFF, 0xFF, 0xFF};
  struct Case {
    int left, top, right, bottom;  // the area
  };
  // The whole map, then exactly the place of tile 4, which cannot be decoded, then a single pixel
  // inside tile 2, the small one.
  for (const Case c : {Case{0, 0, 12, 6}, Case{4, 3, 8, 6}, Case{9, 1, 10, 2}}) {
    imaging::Canvas canvas(12, 6, imaging::Rgb{0x12, 0x34, 0x56});
    DrawReport report;
    // The result is not checked, as it differs between the areas: those touching tile 4 fail.
    // Drawing to the area's own left and top makes canvas and map coordinates equal.
    map_.Draw(canvas, {c.left, c.top, c.right, c.bottom}, {c.left, c.top}, report, &white);
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 12; ++x) {
        // whole tiles are drawn where the area touches them
        const int tile = x / kW + 3 * (y / kH);
        // Right and bottom are exclusive, hence the − 1: an area ending at column 8 has 7 as its
        // last column and touches tile column 1, not 2.
        const bool touched = x / kW >= c.left / kW && x / kW <= (c.right - 1) / kW && y / kH >= c.top / kH &&
                             y / kH <= (c.bottom - 1) / kH;
        std::uint32_t expected = kUntouched;
        // A failed tile leaves background here, where without one its place would stay untouched.
        // The fill covers the whole place of a touched tile, even if the area is only one pixel of
        // it.
        if (touched && tile == 4) expected = 0xFFFFFFFFu;
        if (touched && tile == 2) {
          expected = x % kW < kW - 1 && y % kH < kH - 1 ? Bmp8Colour(99) : 0xFFFFFFFFu;
        }
        if (touched && tile != 2 && tile != 4) expected = ExpectedPixel(x, y);
        ASSERT_EQ(canvas.Pixel(x, y), expected) << x << "," << y << " area " << c.left << "," << c.top;
      }
    }
  }
}

TEST_F(ContainerSource, TilesOfAnyDepthTheDecoderReadsAreDrawn) {
  // Gleanor packs a folder of 24-bit tiles unchanged.
  const auto tile = Bmp24(kW, kH, 0x3366CC);
  // The record size comes from this tile and not from kRecord, because 24-bit rows are longer.
  std::vector<std::uint8_t> file =
      ContainerHeader(static_cast<std::uint32_t>(tile.size()), "36", "139", "35", "140", 2, 1, kW, kH, 24, 0);
  for (int i = 0; i < 2; ++i) file.insert(file.end(), tile.begin(), tile.end());
  ASSERT_EQ(map_.Open(Write(file)), kSuccess);
  imaging::Canvas canvas(8, 3);
  ASSERT_TRUE(map_.Draw(canvas, {0, 0, 8, 3}, {0, 0}, report_));
  EXPECT_EQ(canvas.Pixel(0, 0), 0xFF3366CCu);
  EXPECT_EQ(canvas.Pixel(7, 2), 0xFF3366CCu);
  EXPECT_TRUE(services_.prompts.Entries().empty());
}

TEST_F(ContainerSource, ATileFarLargerThanTheHeaderSaysIsMissing) {
  // The limit is the larger of four times the stated tile area and 256 × 256 = 65536 pixels. For
  // 240 × 240 that is 230400; for 4 × 3 four times the area is only 48, so the floor applies.
  EXPECT_EQ(MaxContainerTilePixels(240, 240), 4u * 240 * 240);
  EXPECT_EQ(MaxContainerTilePixels(4, 3), 256u * 256);  // the floor for tiny headers
  EXPECT_EQ(MaxContainerTilePixels(0, 0), 256u * 256);
  // 300 × 300 pixels where the header says 4 × 3: more than the floor
  const auto big = Bmp8(300, 300, [](int, int) { return std::uint8_t{1}; });
  // Exactly at the floor, which must still be accepted; 300 × 300 is 90000 pixels and above it.
  const auto fits = Bmp8(256, 256, [](int, int) { return std::uint8_t{2}; });
  const auto record = static_cast<std::uint32_t>(big.size());
  std::vector<std::uint8_t> file = ContainerHeader(record, "36", "139", "35", "140", 2, 1, kW, kH, 8, 0);
  file.insert(file.end(), big.begin(), big.end());
  file.insert(file.end(), fits.begin(), fits.end());
  // Fills the smaller second tile up to a full record; otherwise it would count as cut off by the
  // end of the file.
  file.resize(256 + 2 * std::size_t{record}, 0);
  const auto path = Write(file);
  ASSERT_EQ(map_.Open(path), kSuccess);
  DrawReport report;
  imaging::Canvas canvas(8, 3, imaging::Rgb{0x12, 0x34, 0x56});
  EXPECT_FALSE(map_.Draw(canvas, {0, 0, 8, 3}, {0, 0}, report));
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].tile, 0);
  EXPECT_EQ(report.failures[0].kind, common::FileErrorKind::kTooLarge);
  // The message must name the size found in the tile, not the one in the header.
  EXPECT_NE(report.failures[0].reason.find("300 x 300"), std::string::npos) << report.failures[0].reason;
  EXPECT_EQ(canvas.Pixel(0, 0), kUntouched);
  EXPECT_EQ(canvas.Pixel(4, 0), Bmp8Colour(2));  // 256 × 256 is within the floor
  EXPECT_EQ(map_.GetTile(0), nullptr);
}

// One text for the north corner and what Open makes of it; readAs is only compared when the
// opening succeeds.
struct CornerCase {
  const char* what;
  const char* north;
  int result;
  double readAs;
};

// The number is read from the start of the text and the rest is ignored, so "0x10" gives 0 and a
// text without a number also gives 0. Only a number that does not fit a finite double makes Open
// fail.
TEST_F(ContainerSource, CornersAreDecimalAndMustBeFinite) {
  const CornerCase cases[] = {
      {"hexadecimal", "0x10", kSuccess, 0.0},          // the number 0, then text
      {"infinity spelt out", "inf", kSuccess, 0.0},    // no number: 0
      {"not a number", "nan", kSuccess, 0.0},          // no number: 0
      {"beyond a double", "1e999", kFailure, 0.0},     // a number, but not finite
      {"below minus a double", "-1e999", kFailure, 0.0},
  };
  for (const CornerCase& c : cases) {
    CContainerFileSource source(services_.Get());
    std::vector<std::uint8_t> file = ContainerHeader(kRecord, c.north, "139", "35", "140", 3, 2, kW, kH, 8, 0);
    EXPECT_EQ(source.Open(Write(file)), c.result) << c.what;
    if (c.result == kSuccess) {
      EXPECT_EQ(source.GetCorners().north, c.readAs) << c.what;
    }
    // A refused header must not leave the source half open.
    EXPECT_EQ(source.IsOpen(), c.result == kSuccess) << c.what;
  }
}

TEST_F(ContainerSource, RecordsThatAreNoImageOrClaimTooMuchAreMissing) {
  auto file = ContainerFile(6);
  std::fill(file.begin() + 256, file.begin() + 256 + 10, 0);  // tile 0 no longer an image
  ASSERT_EQ(map_.Open(Write(file)), kSuccess);
  EXPECT_EQ(map_.GetTile(0), nullptr);
  EXPECT_NE(map_.GetTile(1), nullptr);

  CContainerFileSource huge(services_.Get());
  // Extreme but accepted header values: 255 × 255 tiles make 65024 the last index, and its record
  // would start at about 2.8e14 bytes. That offset needs 64 bits; cut to 32 it would point
  // somewhere else.
  WriteFile(dir_ / "huge.mbp", ContainerHeader(0xFFFFFFF0u, "1", "0", "0", "1", 255, 255, 240, 240, 8, 1));
  ASSERT_EQ(huge.Open(dir_ / "huge.mbp"), kSuccess);
  EXPECT_EQ(huge.GetTile(65024), nullptr);
  EXPECT_EQ(huge.GetTile(0), nullptr);
  // FetchTile tells the reason that GetTile reduces to a null pointer. Tile 0 is truncated because
  // nothing follows the header.
  EXPECT_EQ(huge.FetchTile(0).failure.kind, common::FileErrorKind::kTruncated);
}

TEST_F(ContainerSource, TheFileIsReadAnewForEveryTile) {
  ASSERT_EQ(map_.Open(Write(ContainerFile(6))), kSuccess);
  ASSERT_NE(map_.GetTile(0), nullptr);
  // Tells the cache from the file: tile 0 was fetched before, tile 1 was not.
  std::filesystem::remove(dir_ / "map.mbp");
  EXPECT_NE(map_.GetTile(0), nullptr);  // cached
  EXPECT_EQ(map_.GetTile(1), nullptr);  // the file is gone: not kept open
}

TEST_F(ContainerSource, RefusesWhatIsNoContainer) {
  auto file = ContainerFile(6);
  // Each case changes a copy of the same valid file, so only the stated difference can be the
  // reason for the refusal.
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"zero magic of an interrupted export", [&] { auto b = file; std::fill(b.begin(), b.begin() + 4, 0); return b; }()},
      {"magic 19 64 05 13", [&] { auto b = file; b[3] = 0x13; return b; }()},
      {"173 bytes", std::vector<std::uint8_t>(file.begin(), file.begin() + 173)},
      {"empty file", {}},
  };
  for (const auto& c : cases) {
    CContainerFileSource source(services_.Get());
    EXPECT_EQ(source.Open(Write(c.bytes)), kFailure) << c.what;
    EXPECT_FALSE(source.IsOpen()) << c.what;
  }
  // One source for both calls: a failed Open must not prevent a later one from succeeding.
  CContainerFileSource source(services_.Get());
  EXPECT_EQ(source.Open(dir_ / "none.mbp"), kFailure);
  // 174 bytes are enough
  EXPECT_EQ(source.Open(Write(std::vector<std::uint8_t>(file.begin(), file.begin() + 174))), kSuccess);
}

}  // namespace
}  // namespace tessel
