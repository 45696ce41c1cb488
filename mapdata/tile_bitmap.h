#pragma once
// Tile bitmaps: every tile is a complete bottom-up BMP file of 240 × 240
// pixels in one of three colour modes, converted from a true-colour canvas.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "mapdata/bmp_layout.h"
#include "mapdata/colour_cells.h"
#include "mapdata/colour_table.h"

namespace mapdata {

// The item order of the colour lists; settings and exports carry the code.
enum class ColorMode { kMonochrome = 0, kColour = 1, kGrayscale = 2 };

inline constexpr int kColorCodeMonochrome = 1;
inline constexpr int kColorCodeColour = 8;
inline constexpr int kColorCodeGrayscale = -8;

int ColorCode(ColorMode mode);
std::optional<ColorMode> ColorModeFromCode(int code);
std::optional<ColorMode> ColorModeFromIndex(int index);
int BitsPerPixel(ColorMode mode);

inline constexpr int kTileSize = 240;  // fixed for every export, not derived from the map
inline constexpr std::uint32_t kCanvasFill = 0x808080;  // what areas outside the map show

inline constexpr std::uint32_t kBmpFileHeaderSize = bmp::kFileHeaderSize;
inline constexpr std::uint32_t kBmpInfoHeaderSize = bmp::kInfoHeaderSize;

// The sizes of a bitmap file of b ≤ 8 bits per pixel, as the export writes
// it and its dialog estimates it. The row rule is the one the original
// estimate used; for b = 1 and b = 8 it is the true BMP row length.
std::uint32_t BitmapRowLength(int bitsPerPixel, int width);
std::uint32_t BitmapFileSize(int bitsPerPixel, int width, int height);
// 0 when no mode is chosen.
std::uint32_t TileFileSize(std::optional<ColorMode> mode, int width = kTileSize, int height = kTileSize);

// A read-only view of 32-bit pixels 0x00RRGGBB (the top byte is ignored),
// rows top-down, stride in pixels. This is the layout of the drawing canvas,
// so the canvas hands its pixels over without a copy.
struct RgbPixels {
  const std::uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;

  const std::uint32_t* Row(int y) const { return pixels + stride * y; }
};

// Converts a 240 × 240 canvas into the bytes of one tile file. Throws
// std::invalid_argument for a canvas of another size. The overload that takes
// a buffer reuses its storage, for writers that make thousands of tiles.
std::vector<std::uint8_t> MakeTileFile(const RgbPixels& canvas, ColorMode mode);
void MakeTileFile(const RgbPixels& canvas, ColorMode mode, std::vector<std::uint8_t>& out);
// The same file from rows asked for one at a time from the top: rowOf(y)
// gives the 240 pixels of row y as 0x··RRGGBB, read before the next row is
// asked for. For a tile converted straight from an image's rows, without
// drawing it onto a canvas first.
void MakeTileFileFromRows(const std::function<const std::uint32_t*(int y)>& rowOf, ColorMode mode,
                          std::vector<std::uint8_t>& out);

// The headers and the colour table of a tile file of the mode, its pixel
// rows zero, for a conversion that fills the rows itself; returns the offset
// of the pixel rows (the bottom row of the tile first).
std::uint32_t StartTileFile(ColorMode mode, std::vector<std::uint8_t>& out);

// The single-pixel conversions, exposed for the tests and the benchmarks.
bool MonochromeBit(std::uint32_t rgb);       // true: black, entry 1
std::uint8_t GrayscaleIndex(std::uint32_t rgb);
std::uint8_t NearestColourIndex(std::uint32_t rgb);  // full search, lowest index on ties

// The colour conversion with its per-tile memory: the first colour seen in
// each 8 × 8 × 8 colour cell decides the index of every later pixel of that
// cell until Reset().
class ColourCellQuantizer {
 public:
  // Marks a cell with no index yet: entry 252 repeats entry 190 and so is
  // never the answer of the search.
  static constexpr std::uint8_t kUnknown = kColourCellUnknown;

  ColourCellQuantizer();
  void Reset();
  std::uint8_t Index(std::uint32_t rgb);

 private:
  template <typename RowOf>
  friend void WriteTileFile(RowOf rowOf, ColorMode mode, std::vector<std::uint8_t>& out);
  static constexpr std::size_t kCells = 32 * 32 * 32;
  std::array<std::uint8_t, kCells> memory_;  // 32 KiB, so it stays in the first-level cache
};

}  // namespace mapdata
