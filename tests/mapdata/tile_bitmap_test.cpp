#include "mapdata/tile_bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "mapdata/colour_cells.h"

namespace mapdata {
namespace {

constexpr std::uint32_t Pixel(int r, int g, int b) {
  return 0xFF000000u | (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
         static_cast<std::uint32_t>(b);
}

// A 240 × 240 canvas in the canvas's own layout.
struct TestCanvas {
  explicit TestCanvas(std::uint32_t fill = Pixel(128, 128, 128)) : pixels(kTileSize * kTileSize, fill) {}
  std::uint32_t& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * kTileSize + x]; }
  RgbPixels View() const { return {pixels.data(), kTileSize, kTileSize, kTileSize}; }
  std::vector<std::uint32_t> pixels;
};

// Index of canvas pixel (x, y) in an 8-bit tile file, whose rows are stored bottom-up.
std::uint8_t TileIndexAt(const std::vector<std::uint8_t>& file, int x, int y) {
  return file[1078 + static_cast<std::size_t>(kTileSize - 1 - y) * 240 + x];
}

// Bit of canvas pixel (x, y) in a monochrome tile file: rows of 32 bytes
// after 62 bytes of headers and palette, bottom-up, leftmost pixel in the
// top bit.
bool TileBitAt(const std::vector<std::uint8_t>& file, int x, int y) {
  return (file[62 + static_cast<std::size_t>(kTileSize - 1 - y) * 32 + x / 8] >> (7 - x % 8)) & 1;
}

std::uint32_t LE32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
         (std::uint32_t{b[at + 3]} << 24);
}

TEST(ColorModeCodes, MapBothWays) {
  const struct {
    ColorMode mode;
    int code;
    int index;
  } cases[] = {{ColorMode::kMonochrome, 1, 0}, {ColorMode::kColour, 8, 1}, {ColorMode::kGrayscale, -8, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(ColorCode(c.mode), c.code);
    EXPECT_EQ(ColorModeFromCode(c.code), c.mode);
    EXPECT_EQ(ColorModeFromIndex(c.index), c.mode);
  }
  EXPECT_FALSE(ColorModeFromCode(0));
  EXPECT_FALSE(ColorModeFromCode(24));
  EXPECT_FALSE(ColorModeFromIndex(3));
}

TEST(TileFileSizes, FollowTheRowRule) {
  EXPECT_EQ(TileFileSize(ColorMode::kMonochrome), 7742u);
  EXPECT_EQ(TileFileSize(ColorMode::kColour), 58678u);
  EXPECT_EQ(TileFileSize(ColorMode::kGrayscale), 58678u);
  EXPECT_EQ(TileFileSize(std::nullopt), 0u);
  const struct {
    int bits, width, rowLength;
  } rows[] = {{1, 240, 32}, {1, 241, 32}, {1, 8, 4}, {1, 1, 4}, {1, 33, 8}, {8, 240, 240}, {8, 241, 244}, {8, 1, 4}};
  for (const auto& r : rows) EXPECT_EQ(BitmapRowLength(r.bits, r.width), static_cast<std::uint32_t>(r.rowLength)) << r.bits << "/" << r.width;
  EXPECT_EQ(BitmapFileSize(8, 241, 2), 54u + 1024u + 244u * 2u);
}

TEST(TileFile, MonochromeHeadersByteForByte) {
  const TestCanvas canvas;
  const auto file = MakeTileFile(canvas.View(), ColorMode::kMonochrome);
  ASSERT_EQ(file.size(), 7742u);
  const std::vector<std::uint8_t> expected = {
      'B', 'M', 0x3E, 0x1E, 0, 0,  // file size 7742
      0, 0, 0, 0,                  // reserved
      62, 0, 0, 0,                 // pixel rows at 62
      40, 0, 0, 0,                 // info header size
      240, 0, 0, 0, 240, 0, 0, 0,  // width, height (bottom-up)
      1, 0, 1, 0,                  // planes, bits
      0, 0, 0, 0, 0, 0, 0, 0,      // compression, image size
      0, 0, 0, 0, 0, 0, 0, 0,      // resolutions
      0, 0, 0, 0, 0, 0, 0, 0,      // colours used, important
      255, 255, 255, 255,          // entry 0: white
      0, 0, 0, 255,                // entry 1: black
  };
  EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 62), expected);
}

TEST(TileFile, EightBitHeadersAndTables) {
  const TestCanvas canvas;
  const auto colour = MakeTileFile(canvas.View(), ColorMode::kColour);
  const auto gray = MakeTileFile(canvas.View(), ColorMode::kGrayscale);
  for (const auto* file : {&colour, &gray}) {
    ASSERT_EQ(file->size(), 58678u);
    EXPECT_EQ(LE32(*file, 2), 58678u);
    EXPECT_EQ(LE32(*file, 10), 1078u);
    EXPECT_EQ((*file)[28], 8);
  }
  // grayscale entry i is (i, i, i) with a fourth byte of 255
  for (int i = 0; i < 256; ++i) {
    const std::size_t at = 54 + 4 * static_cast<std::size_t>(i);
    ASSERT_EQ(gray[at], i);
    ASSERT_EQ(gray[at + 1], i);
    ASSERT_EQ(gray[at + 2], i);
    ASSERT_EQ(gray[at + 3], 255);
  }
  // colour entries as blue, green, red, 0: the ones that are easy to get wrong
  const struct {
    int index;
    std::uint32_t rrggbb;
  } entries[] = {{0, 0x000000},   {1, 0x0000BF},   {4, 0xBF0000},   {6, 0xBFBF00},   {7, 0xC0C0C0},   {9, 0xF0CAA6},
                 {63, 0x518537},  {190, 0xFF0000}, {224, 0xFFFFD9}, {225, 0xC4C4C4}, {245, 0xCFCF9B}, {246, 0xF0FBFF},
                 {248, 0x808080}, {249, 0x0000FF}, {250, 0x00FF00}, {251, 0x00FFFF}, {252, 0xFF0000}, {253, 0xFF00FF},
                 {254, 0xFFFF00}, {255, 0xFFFFFF}};
  for (const auto& e : entries) {
    const std::size_t at = 54 + 4 * static_cast<std::size_t>(e.index);
    EXPECT_EQ(colour[at], e.rrggbb & 0xFF) << e.index;
    EXPECT_EQ(colour[at + 1], (e.rrggbb >> 8) & 0xFF) << e.index;
    EXPECT_EQ(colour[at + 2], (e.rrggbb >> 16) & 0xFF) << e.index;
    EXPECT_EQ(colour[at + 3], 0) << e.index;
  }
}

TEST(TileFile, UniformGrayFillOfAreasOutsideTheMap) {
  const TestCanvas canvas(Pixel(128, 128, 128));
  const auto mono = MakeTileFile(canvas.View(), ColorMode::kMonochrome);
  for (std::size_t i = 62; i < mono.size(); ++i) ASSERT_EQ(mono[i], 0) << i;
  const auto gray = MakeTileFile(canvas.View(), ColorMode::kGrayscale);
  for (std::size_t i = 1078; i < gray.size(); ++i) ASSERT_EQ(gray[i], 128) << i;
  const auto colour = MakeTileFile(canvas.View(), ColorMode::kColour);
  for (std::size_t i = 1078; i < colour.size(); ++i) ASSERT_EQ(colour[i], 248) << i;
}

TEST(TileFile, MonochromeBitsRowsAndPadding) {
  TestCanvas canvas(Pixel(255, 255, 255));
  canvas.At(0, 0) = Pixel(127, 127, 127);     // black: top-left, stored in the last row
  canvas.At(9, 0) = Pixel(0, 0, 0);           // black: second byte, second bit
  canvas.At(10, 0) = Pixel(127, 127, 128);    // white: one channel at 128
  canvas.At(239, 239) = Pixel(10, 20, 30);    // black: bottom-right, stored first
  const auto file = MakeTileFile(canvas.View(), ColorMode::kMonochrome);
  const std::size_t top = 62 + 239 * 32;
  EXPECT_EQ(file[top], 0x80);
  EXPECT_EQ(file[top + 1], 0x40);
  const std::size_t bottom = 62;
  EXPECT_EQ(file[bottom + 29], 0x01);
  for (int row = 0; row < 240; ++row) {
    ASSERT_EQ(file[62 + row * 32 + 30], 0);
    ASSERT_EQ(file[62 + row * 32 + 31], 0);
  }
  int blackBits = 0;
  for (std::size_t i = 62; i < file.size(); ++i) blackBits += __builtin_popcount(file[i]);
  EXPECT_EQ(blackBits, 3);
}

TEST(Conversions, MonochromeNeedsAllThreeChannelsBelow128) {
  EXPECT_TRUE(MonochromeBit(Pixel(127, 127, 127)));
  EXPECT_FALSE(MonochromeBit(Pixel(127, 127, 128)));
  EXPECT_FALSE(MonochromeBit(Pixel(128, 0, 0)));
  EXPECT_TRUE(MonochromeBit(Pixel(0, 0, 0)));
}

TEST(Conversions, GrayscaleOfPureGraysIsOneLowExactlyWhereTheRoundingSaysSo) {
  const std::vector<int> oneLow = {19, 31, 38, 62, 76, 124, 125, 152, 248, 250};
  for (int v = 0; v < 256; ++v) {
    const bool low = std::find(oneLow.begin(), oneLow.end(), v) != oneLow.end();
    EXPECT_EQ(GrayscaleIndex(Pixel(v, v, v)), low ? v - 1 : v) << v;
  }
}

TEST(Conversions, GrayscaleWeightsAndTheirOrder) {
  // the weights applied to the right channels: green counts most
  EXPECT_EQ(GrayscaleIndex(Pixel(0, 255, 0)), 182);  // 182.3658
  EXPECT_EQ(GrayscaleIndex(Pixel(255, 0, 0)), 54);   // 54.231105
  EXPECT_EQ(GrayscaleIndex(Pixel(0, 0, 255)), 18);   // 18.403095
}

// The nearest entry by an independent plain search over the whole table.
std::uint8_t BruteNearest(int r, int g, int b) {
  int best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  for (int i = 0; i < 256; ++i) {
    const Rgb& e = kColourTable[i];
    const int d = (r - e.r) * (r - e.r) + (g - e.g) * (g - e.g) + (b - e.b) * (b - e.b);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return static_cast<std::uint8_t>(best);
}

TEST(Conversions, NearestColourExamples) {
  EXPECT_EQ(NearestColourIndex(Pixel(255, 0, 0)), 190);  // not 252: the lower index wins the tie
  EXPECT_EQ(NearestColourIndex(Pixel(0, 0, 255)), 249);
  EXPECT_EQ(NearestColourIndex(Pixel(192, 192, 192)), 7);
  EXPECT_EQ(NearestColourIndex(Pixel(128, 128, 128)), 248);
  EXPECT_EQ(NearestColourIndex(Pixel(255, 255, 255)), 255);
}

TEST(Conversions, NearestColourAgreesWithTheFullSearchEverywhere) {
  // a spread of points through every region, and whole slices through the
  // cells of a few red levels
  for (int r = 0; r < 256; r += 5) {
    for (int g = 0; g < 256; g += 5) {
      for (int b = 0; b < 256; b += 5) {
        ASSERT_EQ(NearestColourIndex(Pixel(r, g, b)), BruteNearest(r, g, b)) << r << "," << g << "," << b;
      }
    }
  }
  for (int r : {7, 128, 135, 255}) {
    for (int g = 0; g < 256; ++g) {
      for (int b = 0; b < 256; ++b) ASSERT_EQ(NearestColourIndex(Pixel(r, g, b)), BruteNearest(r, g, b));
    }
  }
}

// The tables compiled into the program are those the search gives now: a
// table changed without the build remaking them fails here.
TEST(Conversions, BuiltColourCellsAreTheSearchs) {
  const ColourCellData searched = BuildColourCells();
  ASSERT_EQ(searched.list.size(), kColourCellListSize);
  EXPECT_TRUE(std::equal(searched.begin.begin(), searched.begin.end(), kColourCellBegin));
  EXPECT_TRUE(std::equal(searched.list.begin(), searched.list.end(), kColourCellList));
  EXPECT_TRUE(std::equal(searched.initial.begin(), searched.initial.end(), kColourCellInitial));
  // and every cell known without a search has that answer at its corners
  for (std::size_t cell = 0; cell < kColourCells; ++cell) {
    if (kColourCellInitial[cell] == kColourCellUnknown) continue;
    const int r0 = 8 * static_cast<int>(cell >> 10), g0 = 8 * static_cast<int>((cell >> 5) & 31), b0 = 8 * static_cast<int>(cell & 31);
    for (int corner = 0; corner < 8; ++corner) {
      ASSERT_EQ(BruteNearest(r0 + ((corner & 4) ? 7 : 0), g0 + ((corner & 2) ? 7 : 0), b0 + ((corner & 1) ? 7 : 0)),
                kColourCellInitial[cell])
          << "cell " << cell;
    }
  }
}

TEST(TileFile, ColourCellMemoryFollowsTheFirstPixelOfTheCell) {
  // (130,130,130) and (135,135,135) share the cell (16,16,16)
  TestCanvas first130(Pixel(255, 255, 255));
  first130.At(200, 0) = Pixel(130, 130, 130);  // top row: visited first
  first130.At(0, 239) = Pixel(135, 135, 135);
  auto file = MakeTileFile(first130.View(), ColorMode::kColour);
  EXPECT_EQ(TileIndexAt(file, 200, 0), 248);
  EXPECT_EQ(TileIndexAt(file, 0, 239), 248);  // although entry 96 (858585) is nearer

  TestCanvas first135(Pixel(255, 255, 255));
  first135.At(0, 0) = Pixel(135, 135, 135);
  first135.At(1, 0) = Pixel(130, 130, 130);
  file = MakeTileFile(first135.View(), ColorMode::kColour);
  EXPECT_EQ(TileIndexAt(file, 0, 0), 96);
  EXPECT_EQ(TileIndexAt(file, 1, 0), 96);

  // the memory is empty at the start of every tile
  TestCanvas alone(Pixel(135, 135, 135));
  file = MakeTileFile(alone.View(), ColorMode::kColour);
  EXPECT_EQ(TileIndexAt(file, 0, 0), 96);
}

TEST(TileFile, OnlyCellsWithOneAnswerForAllTheirColoursStartKnown) {
  // A cell known at the start of a tile answers its first colour without a
  // search; that may only be where every colour of it has the same nearest
  // entry. For every other cell, the first colour asked (one whose nearest
  // entry differs from that of the cell's first corner) gets its own.
  ColourCellQuantizer quantizer;
  int mixed = 0;
  for (int cell = 0; cell < 32 * 32 * 32; ++cell) {
    const int r0 = 8 * (cell >> 10), g0 = 8 * ((cell >> 5) & 31), b0 = 8 * (cell & 31);
    const std::uint8_t corner = NearestColourIndex(Pixel(r0, g0, b0));
    for (int d = 1; d < 512; ++d) {
      const std::uint32_t p = Pixel(r0 + (d >> 6), g0 + ((d >> 3) & 7), b0 + (d & 7));
      const std::uint8_t nearest = NearestColourIndex(p);
      if (nearest == corner) continue;
      ++mixed;
      ASSERT_EQ(quantizer.Index(p), nearest) << "cell " << cell;
      break;
    }
  }
  EXPECT_GT(mixed, 1000);  // the check above met many such cells
}

// The row loops of every mode against the single-pixel conversions, on a
// canvas of many colours: the test programs run this once with the kernels
// the processor runs and once with the portable ones forced.
TEST(TileFile, RowLoopsGiveThePixelConversions) {
  std::vector<std::uint32_t> canvas(240 * 240);
  std::uint32_t state = 12345;
  for (auto& p : canvas) {
    state = state * 1664525u + 1013904223u;
    p = 0xFF000000u | (state >> 8);
  }
  // Pure grays, whose index the order of the additions decides.
  for (int v = 0; v < 240; ++v) canvas[static_cast<std::size_t>(v)] = Pixel(v, v, v);
  const RgbPixels view{canvas.data(), 240, 240, 240};
  const auto mono = MakeTileFile(view, ColorMode::kMonochrome);
  const auto gray = MakeTileFile(view, ColorMode::kGrayscale);
  const auto colour = MakeTileFile(view, ColorMode::kColour);
  ColourCellQuantizer quantizer;
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 240; ++x) {
      const std::uint32_t p = canvas[static_cast<std::size_t>(y) * 240 + x];
      ASSERT_EQ(TileIndexAt(gray, x, y), GrayscaleIndex(p)) << x << ", " << y;
      ASSERT_EQ(TileIndexAt(colour, x, y), quantizer.Index(p)) << x << ", " << y;
      ASSERT_EQ(TileBitAt(mono, x, y), MonochromeBit(p)) << x << ", " << y;
    }
  }
}

TEST(TileFile, CanvasMustBeOneTile) {
  std::vector<std::uint32_t> small(239 * 240);
  EXPECT_THROW(MakeTileFile(RgbPixels{small.data(), 239, 240, 239}, ColorMode::kColour), std::invalid_argument);
}

TEST(TileFile, RowsAskedOneByOneGiveTheCanvasFile) {
  // each row handed over in the same buffer, which the next row overwrites
  std::vector<std::uint32_t> canvas(240 * 240);
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 240; ++x) canvas[static_cast<std::size_t>(y) * 240 + x] = Pixel((x * 7 + y) & 0xFF, (y * 5 + x * x) & 0xFF, (x ^ y) & 0xFF);
  }
  for (ColorMode mode : {ColorMode::kMonochrome, ColorMode::kColour, ColorMode::kGrayscale}) {
    std::vector<std::uint32_t> buffer(240);
    int asked = 0;
    std::vector<std::uint8_t> fromRows;
    MakeTileFileFromRows(
        [&](int y) {
          EXPECT_EQ(y, asked++);
          std::copy_n(canvas.data() + static_cast<std::size_t>(y) * 240, 240, buffer.data());
          return static_cast<const std::uint32_t*>(buffer.data());
        },
        mode, fromRows);
    EXPECT_EQ(asked, 240);
    EXPECT_EQ(fromRows, MakeTileFile(RgbPixels{canvas.data(), 240, 240, 240}, mode)) << static_cast<int>(mode);
  }
}

TEST(TileFile, RowsAreReadThroughTheStride) {
  // a canvas wider than the tile, viewed through a stride
  std::vector<std::uint32_t> wide(300 * 240, Pixel(0, 0, 0));
  for (int y = 0; y < 240; ++y) wide[static_cast<std::size_t>(y) * 300] = Pixel(255, 255, 255);
  const auto file = MakeTileFile(RgbPixels{wide.data(), 240, 240, 300}, ColorMode::kGrayscale);
  for (int y = 0; y < 240; ++y) {
    ASSERT_EQ(TileIndexAt(file, 0, y), 255);
    ASSERT_EQ(TileIndexAt(file, 1, y), 0);
  }
}

}  // namespace
}  // namespace mapdata
