#include "mapdata/tile_bitmap.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <limits>
#include <stdexcept>

#include "mapdata/byte_io.h"

namespace mapdata {
namespace {

constexpr std::uint32_t R(std::uint32_t p) { return (p >> 16) & 0xFF; }
constexpr std::uint32_t G(std::uint32_t p) { return (p >> 8) & 0xFF; }
constexpr std::uint32_t B(std::uint32_t p) { return p & 0xFF; }

constexpr std::size_t CellOf(std::uint32_t p) {
  return ((p >> 9) & 0x7C00) | ((p >> 6) & 0x3E0) | ((p >> 3) & 0x1F);
}

int SquaredDistance(std::uint32_t p, std::uint32_t q) {
  const int dr = static_cast<int>(R(p)) - static_cast<int>(R(q));
  const int dg = static_cast<int>(G(p)) - static_cast<int>(G(q));
  const int db = static_cast<int>(B(p)) - static_cast<int>(B(q));
  return dr * dr + dg * dg + db * db;
}

// For every colour cell, the table entries that can be nearest to some colour
// inside it: an entry whose least distance to the cell exceeds the greatest
// distance of another entry can never win nor tie there. Searching only these,
// in index order with a strict comparison, gives exactly the full search's
// answer, so the cell memory stays as the original computed it.
class CellCandidates {
 public:
  CellCandidates() {
    // Entry 252 repeats entry 190, so the strict comparison never picks it:
    // it is free to mark an empty slot of the cell memory.
    if (!(kColourTable[ColourCellQuantizer::kUnknown] == kColourTable[190])) std::abort();
    // Per channel: least and greatest squared distance of each entry's level
    // to each of the 32 cells of that channel.
    auto lo = std::make_unique<int[][32][256]>(3);
    auto hi = std::make_unique<int[][32][256]>(3);
    for (int ch = 0; ch < 3; ++ch) {
      for (int c = 0; c < 32; ++c) {
        const int a = 8 * c;
        const int b = a + 7;
        for (int e = 0; e < 256; ++e) {
          const Rgb& rgb = kColourTable[e];
          const int v = ch == 0 ? rgb.r : ch == 1 ? rgb.g : rgb.b;
          const int dLo = v < a ? a - v : v > b ? v - b : 0;
          const int dHi = std::max(std::abs(v - a), std::abs(v - b));
          lo[ch][c][e] = dLo * dLo;
          hi[ch][c][e] = dHi * dHi;
        }
      }
    }
    begin_[0] = 0;
    list_.reserve(kCells * 4);
    // Cells in their index order: red, then green, then blue; the sums of
    // red and green are shared by the 32 cells of a blue column.
    alignas(64) int loRedGreen[256];
    alignas(64) int hiRedGreen[256];
    alignas(64) std::uint8_t near[256];
    for (std::size_t cell = 0; cell < kCells; ++cell) {
      const int cr = static_cast<int>(cell >> 10);
      const int cg = static_cast<int>((cell >> 5) & 31);
      const int cb = static_cast<int>(cell & 31);
      if (cb == 0) {
        for (int e = 0; e < 256; ++e) {
          loRedGreen[e] = lo[0][cr][e] + lo[1][cg][e];
          hiRedGreen[e] = hi[0][cr][e] + hi[1][cg][e];
        }
      }
      const int* loBlue = lo[2][cb];
      const int* hiBlue = hi[2][cb];
      int bound = std::numeric_limits<int>::max();
      for (int e = 0; e < 256; ++e) bound = std::min(bound, hiRedGreen[e] + hiBlue[e]);
      for (int e = 0; e < 256; ++e) near[e] = loRedGreen[e] + loBlue[e] <= bound;
      // Eight entries at a time: few of them are candidates.
      for (int e0 = 0; e0 < 256; e0 += 8) {
        std::uint64_t word;
        std::memcpy(&word, near + e0, sizeof word);
        for (; word != 0; word &= word - 1) {
          const int e = e0 + std::countr_zero(word) / 8;
          const Rgb& c = kColourTable[e];
          list_.push_back((static_cast<std::uint32_t>(e) << 24) | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b);
        }
      }
      begin_[cell + 1] = static_cast<std::uint32_t>(list_.size());
      // A cell with a single candidate has the same answer for every colour
      // in it, so the tile memory may start out knowing it.
      initialMemory_[cell] = begin_[cell + 1] - begin_[cell] == 1 ? static_cast<std::uint8_t>(list_.back() >> 24)
                                                                  : ColourCellQuantizer::kUnknown;
    }
    // Many cells with several candidates still give one answer for all
    // their 512 colours; finding those once saves a search per tile. The
    // colours where one entry wins (nearer than every lower entry, no
    // farther than every higher one) are an intersection of half-spaces,
    // hence convex: when the eight corners of a cell give the same answer,
    // so does every colour between them.
    for (std::size_t cell = 0; cell < kCells; ++cell) {
      if (initialMemory_[cell] != ColourCellQuantizer::kUnknown) continue;
      const std::uint32_t base =
          static_cast<std::uint32_t>(((cell >> 10) << 19) | (((cell >> 5) & 31) << 11) | ((cell & 31) << 3));
      const std::uint8_t first = Nearest(base);
      bool constant = true;
      for (std::uint32_t corner = 1; corner < 8 && constant; ++corner) {
        const std::uint32_t p = base + ((corner & 4) ? 0x70000u : 0) + ((corner & 2) ? 0x700u : 0) + ((corner & 1) ? 0x7u : 0);
        constant = Nearest(p) == first;
      }
      if (constant) initialMemory_[cell] = first;
    }
  }

  // The cell memory at the start of a tile: the index for the cells whose
  // answer is known without a search, kUnknown for the others.
  const std::array<std::uint8_t, 32 * 32 * 32>& InitialMemory() const { return initialMemory_; }

  std::uint8_t Nearest(std::uint32_t p) const {
    const std::size_t cell = CellOf(p);
    // Distance and index in one key: the smallest key is the nearest entry,
    // and of equally near ones the lowest index, without a branch.
    std::uint32_t best = std::numeric_limits<std::uint32_t>::max();
    for (std::uint32_t k = begin_[cell]; k != begin_[cell + 1]; ++k) {
      const std::uint32_t c = list_[k];
      const std::uint32_t key = (static_cast<std::uint32_t>(SquaredDistance(p, c)) << 8) | (c >> 24);
      best = std::min(best, key);
    }
    return static_cast<std::uint8_t>(best & 0xFF);
  }

 private:
  static constexpr std::size_t kCells = 32 * 32 * 32;
  std::uint32_t begin_[kCells + 1];
  std::vector<std::uint32_t> list_;  // candidates as index << 24 | 0xRRGGBB
  std::array<std::uint8_t, kCells> initialMemory_;
};

const CellCandidates& Candidates() {
  static const auto* candidates = new CellCandidates();  // built once, on first use
  return *candidates;
}

void PutFileHeaders(ByteWriter& out, int bitsPerPixel) {
  namespace b = bmp;
  const std::uint32_t paletteSize = static_cast<std::uint32_t>(b::kPaletteEntrySize) << bitsPerPixel;
  constexpr std::size_t info = b::kFileHeaderSize;
  out.PutBytes(b::kFileType, "BM");
  out.PutU32LE(b::kFileSize, BitmapFileSize(bitsPerPixel, kTileSize, kTileSize));
  out.PutU16LE(b::kFileReserved1, 0);
  out.PutU16LE(b::kFileReserved2, 0);
  out.PutU32LE(b::kFilePixelOffset, kBmpFileHeaderSize + kBmpInfoHeaderSize + paletteSize);
  out.PutU32LE(info + b::kInfoSize, kBmpInfoHeaderSize);
  out.PutU32LE(info + b::kInfoWidth, kTileSize);
  out.PutU32LE(info + b::kInfoHeight, kTileSize);  // positive: bottom-up
  out.PutU16LE(info + b::kInfoPlanes, 1);
  out.PutU16LE(info + b::kInfoBitCount, static_cast<std::uint16_t>(bitsPerPixel));
  out.PutU32LE(info + b::kInfoCompression, b::kRgb);
  out.PutU32LE(info + b::kInfoImageSize, 0);
  out.PutU32LE(info + b::kInfoXPixelsPerMeter, 0);
  out.PutU32LE(info + b::kInfoYPixelsPerMeter, 0);
  out.PutU32LE(info + b::kInfoColoursUsed, 0);
  out.PutU32LE(info + b::kInfoColoursImportant, 0);
}

void PutPaletteEntry(std::uint8_t* at, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t fourth) {
  at[0] = b;
  at[1] = g;
  at[2] = r;
  at[3] = fourth;
}

}  // namespace

int ColorCode(ColorMode mode) {
  switch (mode) {
    case ColorMode::kMonochrome: return kColorCodeMonochrome;
    case ColorMode::kColour: return kColorCodeColour;
    case ColorMode::kGrayscale: return kColorCodeGrayscale;
  }
  throw std::invalid_argument("unknown colour mode");
}

std::optional<ColorMode> ColorModeFromCode(int code) {
  switch (code) {
    case kColorCodeMonochrome: return ColorMode::kMonochrome;
    case kColorCodeColour: return ColorMode::kColour;
    case kColorCodeGrayscale: return ColorMode::kGrayscale;
    default: return std::nullopt;
  }
}

std::optional<ColorMode> ColorModeFromIndex(int index) {
  if (index < 0 || index > 2) return std::nullopt;
  return static_cast<ColorMode>(index);
}

int BitsPerPixel(ColorMode mode) { return mode == ColorMode::kMonochrome ? 1 : 8; }

std::uint32_t BitmapRowLength(int bitsPerPixel, int width) {
  const auto w = static_cast<std::uint32_t>(width);
  const auto b = static_cast<std::uint32_t>(bitsPerPixel);
  std::uint32_t n = w * b / 8;
  if (b == 1 && w % 8 != 0) n += 1;
  return (n + 3) / 4 * 4;
}

std::uint32_t BitmapFileSize(int bitsPerPixel, int width, int height) {
  return kBmpFileHeaderSize + kBmpInfoHeaderSize + (4u << bitsPerPixel) +
         BitmapRowLength(bitsPerPixel, width) * static_cast<std::uint32_t>(height);
}

std::uint32_t TileFileSize(std::optional<ColorMode> mode, int width, int height) {
  if (!mode) return 0;
  return BitmapFileSize(BitsPerPixel(*mode), width, height);
}

bool MonochromeBit(std::uint32_t rgb) { return (rgb & 0x808080) == 0; }

std::uint8_t GrayscaleIndex(std::uint32_t rgb) {
  // The weights and the order of the additions decide the last bit of the
  // result: pure grays 19, 31, 38, … come out one lower, as the handheld's
  // maps always had them.
  static constexpr double kGreen = 0.71516;
  static constexpr double kRed = 0.212671;
  static constexpr double kBlue = 0.072169;
  const double v = (static_cast<double>(G(rgb)) * kGreen + static_cast<double>(R(rgb)) * kRed) +
                   static_cast<double>(B(rgb)) * kBlue;
  return static_cast<std::uint8_t>(static_cast<int>(v));
}

std::uint8_t NearestColourIndex(std::uint32_t rgb) { return Candidates().Nearest(rgb); }

ColourCellQuantizer::ColourCellQuantizer() {
  Candidates();
  Reset();
}

void ColourCellQuantizer::Reset() { memory_ = Candidates().InitialMemory(); }

std::uint8_t ColourCellQuantizer::Index(std::uint32_t rgb) {
  std::uint8_t& slot = memory_[CellOf(rgb)];
  if (slot == kUnknown) slot = Candidates().Nearest(rgb);
  return slot;
}

std::vector<std::uint8_t> MakeTileFile(const RgbPixels& canvas, ColorMode mode) {
  std::vector<std::uint8_t> out;
  MakeTileFile(canvas, mode, out);
  return out;
}

// The tile file from rowOf(y), the 240 pixels of row y as 0x··RRGGBB; each
// row is asked for once, from the top, and read before the next is asked.
template <typename RowOf>
void WriteTileFile(RowOf rowOf, ColorMode mode, std::vector<std::uint8_t>& out) {
  const int bits = BitsPerPixel(mode);
  const std::uint32_t size = BitmapFileSize(bits, kTileSize, kTileSize);
  const std::uint32_t rowLength = BitmapRowLength(bits, kTileSize);
  const std::uint32_t pixelsAt = kBmpFileHeaderSize + kBmpInfoHeaderSize + (4u << bits);
  out.assign(size, 0);
  ByteWriter header(out);
  PutFileHeaders(header, bits);

  std::uint8_t* palette = out.data() + kBmpFileHeaderSize + kBmpInfoHeaderSize;
  // Rows are stored bottom-up: canvas row y goes to file row 239 − y.
  auto fileRow = [&](int y) { return out.data() + pixelsAt + rowLength * static_cast<std::uint32_t>(kTileSize - 1 - y); };

  switch (mode) {
    case ColorMode::kMonochrome: {
      PutPaletteEntry(palette, 255, 255, 255, 255);
      PutPaletteEntry(palette + 4, 0, 0, 0, 255);
      for (int y = 0; y < kTileSize; ++y) {
        const std::uint32_t* src = rowOf(y);
        std::uint8_t* dst = fileRow(y);  // already zero, the two padding bytes included
        for (int x = 0; x < kTileSize; x += 8) {
          unsigned byte = 0;
          for (int k = 0; k < 8; ++k) byte |= static_cast<unsigned>(MonochromeBit(src[x + k])) << (7 - k);
          dst[x >> 3] = static_cast<std::uint8_t>(byte);
        }
      }
      break;
    }
    case ColorMode::kGrayscale: {
      for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        PutPaletteEntry(palette + 4 * i, v, v, v, 255);
      }
      for (int y = 0; y < kTileSize; ++y) {
        const std::uint32_t* src = rowOf(y);
        std::uint8_t* dst = fileRow(y);
        for (int x = 0; x < kTileSize; ++x) dst[x] = GrayscaleIndex(src[x]);
      }
      break;
    }
    case ColorMode::kColour: {
      for (int i = 0; i < 256; ++i) {
        const Rgb& c = kColourTable[i];
        PutPaletteEntry(palette + 4 * i, c.r, c.g, c.b, 0);
      }
      // The cell memory depends on the visiting order: top row first, each
      // row from left to right, fresh for every tile.
      thread_local ColourCellQuantizer quantizer;
      quantizer.Reset();
      const CellCandidates& candidates = Candidates();
      std::uint8_t* const memory = quantizer.memory_.data();
      std::uint16_t cells[kTileSize];
      for (int y = 0; y < kTileSize; ++y) {
        const std::uint32_t* src = rowOf(y);
        std::uint8_t* dst = fileRow(y);
        // The cells of a whole row first, in a loop the compiler vectorizes.
        for (int x = 0; x < kTileSize; ++x) cells[x] = static_cast<std::uint16_t>(CellOf(src[x]));
        for (int x = 0; x < kTileSize; ++x) {
          std::uint8_t index = memory[cells[x]];
          if (index == ColourCellQuantizer::kUnknown) [[unlikely]] {
            index = candidates.Nearest(src[x]);
            memory[cells[x]] = index;
          }
          dst[x] = index;
        }
      }
      break;
    }
  }
}

void MakeTileFile(const RgbPixels& canvas, ColorMode mode, std::vector<std::uint8_t>& out) {
  if (canvas.width != kTileSize || canvas.height != kTileSize || canvas.pixels == nullptr) {
    throw std::invalid_argument("tile file: the canvas must be 240 x 240 pixels");
  }
  WriteTileFile([&canvas](int y) { return canvas.Row(y); }, mode, out);
}

void MakeTileFileFromRows(const std::function<const std::uint32_t*(int y)>& rowOf, ColorMode mode,
                          std::vector<std::uint8_t>& out) {
  WriteTileFile(rowOf, mode, out);
}

}  // namespace mapdata
