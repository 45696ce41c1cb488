/*
 * Makes tile files for a full conversion setting: the format's own rule is handed to the plain
 * converters, and everything else goes through DitheredIndexes, whose one byte per pixel is then
 * packed into file rows. TileIndexes gives the same result as top-down indexes without a file
 * around them. The rest maps the matching and dither choices to names and codes and back.
 */
#include "mapdata/tile_conversion.h"

#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "mapdata/tile_dither.h"

namespace mapdata {
namespace {

constexpr int kN = kTileSize;
constexpr int kPixels = kN * kN;

void CheckTile(const RgbPixels& canvas) {
  if (canvas.width != kN || canvas.height != kN || canvas.pixels == nullptr) {
    throw std::invalid_argument("tile file: the canvas must be 240 x 240 pixels");
  }
}

// The file of a conversion other than the format's rule.
void WriteConverted(const RgbPixels& tile, const TileConversion& conversion, std::vector<std::uint8_t>& out) {
  // One buffer per thread, 57600 bytes kept off the stack and reused from tile to tile; it holds
  // the indexes top-down.
  thread_local std::array<std::uint8_t, kPixels> indexes;
  DitheredIndexes(tile, conversion, indexes.data());
  const std::uint32_t rowLength = BitmapRowLength(BitsPerPixel(conversion.mode), kN);
  const std::uint32_t pixelsAt = StartTileFile(conversion.mode, out);
  for (int y = 0; y < kN; ++y) {
    std::uint8_t* row = out.data() + pixelsAt + rowLength * static_cast<std::uint32_t>(kN - 1 - y);
    const std::uint8_t* from = indexes.data() + y * kN;
    if (conversion.mode != ColorMode::kMonochrome) {
      // At 8 bits a row is exactly 240 bytes, already a multiple of four, so there is no padding
      // to fill.
      std::memcpy(row, from, kN);
      continue;
    }
    for (int x = 0; x < kN; x += 8) {
      unsigned byte = 0;
      // Relies on monochrome indexes being 0 or 1; a larger value would spill into the bits of
      // neighbouring pixels.
      for (int k = 0; k < 8; ++k) byte |= static_cast<unsigned>(from[x + k]) << (7 - k);
      row[x >> 3] = static_cast<std::uint8_t>(byte);
    }
  }
}

}  // namespace

std::string_view ColourMatchName(ColourMatch match) { return match == ColourMatch::kLab ? "lab" : "rgb"; }

std::string_view DitherName(Dither dither) {
  switch (dither) {
    case Dither::kDiffuse: return "diffuse";
    case Dither::kEdge: return "edge";
    case Dither::kNone: break;
  }
  return "none";
}

std::optional<ColourMatch> ColourMatchFromName(std::string_view name) {
  for (const ColourMatch m : {ColourMatch::kRgb, ColourMatch::kLab}) {
    // Comparing with the result of ColourMatchName keeps the spelling in one place. The match is
    // exact, case included.
    if (ColourMatchName(m) == name) return m;
  }
  return std::nullopt;
}

std::optional<Dither> DitherFromName(std::string_view name) {
  for (const Dither d : {Dither::kNone, Dither::kDiffuse, Dither::kEdge}) {
    if (DitherName(d) == name) return d;
  }
  return std::nullopt;
}

std::optional<ColourMatch> ColourMatchFromCode(int code) {
  // The codes are the enumerator values, so a new enumerator also needs this bound raised.
  if (code < 0 || code > 1) return std::nullopt;
  return static_cast<ColourMatch>(code);
}

std::optional<Dither> DitherFromCode(int code) {
  if (code < 0 || code > 2) return std::nullopt;
  return static_cast<Dither>(code);
}

void MakeTileFile(const RgbPixels& canvas, const TileConversion& conversion, std::vector<std::uint8_t>& out) {
  // Picks the overload that takes a mode, which checks the canvas itself.
  if (conversion.IsFormatRule()) return MakeTileFile(canvas, conversion.mode, out);
  CheckTile(canvas);
  WriteConverted(canvas, conversion, out);
}

void MakeTileFileFromRows(const std::function<const std::uint32_t*(int y)>& rowOf, const TileConversion& conversion,
                          std::vector<std::uint8_t>& out) {
  if (conversion.IsFormatRule()) return MakeTileFileFromRows(rowOf, conversion.mode, out);
  // The diffusion looks a row ahead: the rows are gathered first.
  thread_local std::unique_ptr<std::uint32_t[]> pixels;
  if (!pixels) pixels = std::make_unique<std::uint32_t[]>(kPixels);
  // Each row is copied before the next is requested, so the caller may reuse one row buffer for
  // all of them.
  for (int y = 0; y < kN; ++y) std::memcpy(pixels.get() + y * kN, rowOf(y), kN * sizeof(std::uint32_t));
  WriteConverted(RgbPixels{pixels.get(), kN, kN, kN}, conversion, out);
}

std::vector<std::uint8_t> TileIndexes(const RgbPixels& canvas, const TileConversion& conversion) {
  CheckTile(canvas);
  std::vector<std::uint8_t> indexes(kPixels);
  if (!conversion.IsFormatRule()) {
    DitheredIndexes(canvas, conversion, indexes.data());
    return indexes;
  }
  std::vector<std::uint8_t> file;
  // Under the format's rule the file is made and read back, so that the indexes are exactly those
  // it stores, cell memory included.
  MakeTileFile(canvas, conversion.mode, file);
  const int bits = BitsPerPixel(conversion.mode);
  const std::uint32_t rowLength = BitmapRowLength(bits, kN);
  const std::uint32_t pixelsAt = kBmpFileHeaderSize + kBmpInfoHeaderSize + (4u << bits);
  for (int y = 0; y < kN; ++y) {
    const std::uint8_t* row = file.data() + pixelsAt + rowLength * static_cast<std::uint32_t>(kN - 1 - y);
    for (int x = 0; x < kN; ++x) {
      // Undoes the packing: pixel 10 is in byte 1, shifted right by 7 − 2 = 5.
      indexes[static_cast<std::size_t>(y * kN + x)] = bits == 8 ? row[x] : (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
  }
  return indexes;
}

}  // namespace mapdata
