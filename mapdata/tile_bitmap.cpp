/*
 * Turns 240 × 240 true-colour pixels into a complete BMP tile file in one of three modes. The
 * public entry points end in WriteTileFile, which has StartTileFile size the buffer and write the
 * headers and palette, then converts the rows from the top of the tile into file rows from the
 * bottom. Black-and-white and gray pixels are converted independently of each other, while colour
 * goes through a per-thread cell memory that makes an index depend on earlier pixels of the same
 * tile. The header fields, the buffer and the row offsets rest on the same size functions, so a
 * change to those moves all three together.
 */
#include "mapdata/tile_bitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "mapdata/byte_io.h"
#include "common/kernel_level.h"
#include "mapdata/colour_cells.h"

namespace mapdata {
namespace {

constexpr std::uint32_t R(std::uint32_t p) { return (p >> 16) & 0xFF; }
constexpr std::uint32_t G(std::uint32_t p) { return (p >> 8) & 0xFF; }
constexpr std::uint32_t B(std::uint32_t p) { return p & 0xFF; }

constexpr std::size_t CellOf(std::uint32_t p) { return ColourCellOf(p); }

// The cell structure built into the binary (mapdata/colour_cells.h).
std::uint8_t Nearest(std::uint32_t p) { return NearestInCell(kColourCellBegin, kColourCellList, p); }

// Black means that no channel reaches 128: 7F7F7F is black, but 800000 is white although it is a
// dark red. The mask leaves out the top byte, so whatever the canvas holds there has no effect.
constexpr bool IsBlack(std::uint32_t rgb) { return (rgb & 0x808080) == 0; }

constexpr std::uint8_t GrayOf(std::uint32_t rgb) {
  // The weights and the order of the additions decide the last bit of the
  // result: pure grays 19, 31, 38, … come out one lower, as the handheld's
  // maps always had them.
  constexpr double kGreen = 0.71516;
  constexpr double kRed = 0.212671;
  constexpr double kBlue = 0.072169;
  const double v = (static_cast<double>(G(rgb)) * kGreen + static_cast<double>(R(rgb)) * kRed) +
                   static_cast<double>(B(rgb)) * kBlue;
  // The cast cuts off the fraction instead of rounding: pure red gives 255 × 0.212671 = 54.23, so
  // 54. The weights add up to 1, which keeps the result within a byte.
  return static_cast<std::uint8_t>(static_cast<int>(v));
}

// The row loops of the three modes. Each is compiled twice from the same
// source: for the processors every build runs on, and where AVX2 may be
// used, for it (the compiler then vectorizes it twice as wide). Both give
// the same bytes: the grayscale sums are the same double operations in the
// same order, with no fused multiply-add in either.
#if defined(__GNUC__) || defined(__clang__)
#define MAPDATA_ROW_BODY __attribute__((always_inline)) inline
#else
// Only a hint here, which is enough: the AVX2 copies below are compiled for GCC and Clang alone.
// There the body has to be inlined, since a separate function would be compiled without its
// caller's AVX2 target.
#define MAPDATA_ROW_BODY inline
#endif

// Packs eight pixels into a byte with the leftmost in the highest bit, as BMP wants it: a row
// whose first pixel alone is black starts with 0x80. It writes 30 bytes and leaves the padding to
// the caller.
MAPDATA_ROW_BODY void MonochromeRowBody(const std::uint32_t* src, std::uint8_t* dst) {
  for (int x = 0; x < kTileSize; x += 8) {
    unsigned byte = 0;
    for (int k = 0; k < 8; ++k) byte |= static_cast<unsigned>(IsBlack(src[x + k])) << (7 - k);
    dst[x >> 3] = static_cast<std::uint8_t>(byte);
  }
}

MAPDATA_ROW_BODY void GrayscaleRowBody(const std::uint32_t* src, std::uint8_t* dst) {
  for (int x = 0; x < kTileSize; ++x) dst[x] = GrayOf(src[x]);
}

// Cell numbers stay below 32 × 32 × 32 = 32768 and so fit in 16 bits. This loop has no dependence
// between pixels, unlike the memory look-ups that follow it.
MAPDATA_ROW_BODY void CellRowBody(const std::uint32_t* src, std::uint16_t* cells) {
  for (int x = 0; x < kTileSize; ++x) cells[x] = static_cast<std::uint16_t>(CellOf(src[x]));
}

struct RowLoops {
  void (*monochrome)(const std::uint32_t*, std::uint8_t*);
  void (*grayscale)(const std::uint32_t*, std::uint8_t*);
  void (*cells)(const std::uint32_t*, std::uint16_t*);
};

void MonochromeRowPortable(const std::uint32_t* src, std::uint8_t* dst) { MonochromeRowBody(src, dst); }
void GrayscaleRowPortable(const std::uint32_t* src, std::uint8_t* dst) { GrayscaleRowBody(src, dst); }
void CellRowPortable(const std::uint32_t* src, std::uint16_t* cells) { CellRowBody(src, cells); }

#if !defined(TESSEL_NO_X86_KERNELS) && (defined(__x86_64__) || defined(__i386__)) && \
    (defined(__GNUC__) || defined(__clang__))
#define MAPDATA_AVX2_ROWS 1
// The AVX2 versions may only be called after the processor check in ChosenRowLoops; elsewhere
// their instructions would fault.
__attribute__((target("avx2"))) void MonochromeRowAvx2(const std::uint32_t* src, std::uint8_t* dst) {
  MonochromeRowBody(src, dst);
}
__attribute__((target("avx2"))) void GrayscaleRowAvx2(const std::uint32_t* src, std::uint8_t* dst) {
  GrayscaleRowBody(src, dst);
}
__attribute__((target("avx2"))) void CellRowAvx2(const std::uint32_t* src, std::uint16_t* cells) {
  CellRowBody(src, cells);
}
#endif

const RowLoops& ChosenRowLoops() {
  // Chosen on the first call and kept for the life of the process; the initialization of a local
  // static is thread-safe, so several threads may convert their first tiles at once.
  static const RowLoops loops = [] {
#if MAPDATA_AVX2_ROWS
    if (common::ChosenKernelLevel() >= common::KernelLevel::kAvx2) {
      return RowLoops{&MonochromeRowAvx2, &GrayscaleRowAvx2, &CellRowAvx2};
    }
#endif
    return RowLoops{&MonochromeRowPortable, &GrayscaleRowPortable, &CellRowPortable};
  }();
  return loops;
}

// Writes at fixed offsets into a buffer that must already have its full size. The palette has
// 2^bitsPerPixel entries, 8 bytes for 1 bit and 1024 for 8 bits, and the pixel offset has to count
// it.
void PutFileHeaders(ByteWriter& out, int bitsPerPixel) {
  namespace b = bmp;
  const std::uint32_t paletteSize = static_cast<std::uint32_t>(b::kPaletteEntrySize) << bitsPerPixel;
  constexpr std::size_t info = b::kFileHeaderSize;
  out.PutBytes(b::kFileType, b::kSignature);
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
  // Zero is allowed for the image size of an uncompressed bitmap, and zero colours used stands for
  // the full palette of the bit depth.
  out.PutU32LE(info + b::kInfoImageSize, 0);
  out.PutU32LE(info + b::kInfoXPixelsPerMeter, 0);
  out.PutU32LE(info + b::kInfoYPixelsPerMeter, 0);
  out.PutU32LE(info + b::kInfoColoursUsed, 0);
  out.PutU32LE(info + b::kInfoColoursImportant, 0);
}

// BMP palettes store blue first, so the order of the bytes is the reverse of the parameters.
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
  // Reached only by a value cast from outside the enumerators; the switch has no default, so
  // compilers can warn when a new mode is not handled.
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

// Takes the position in the list, not the code: 1 is colour here but monochrome in
// ColorModeFromCode. The cast relies on the enumerators being 0, 1 and 2.
std::optional<ColorMode> ColorModeFromIndex(int index) {
  if (index < 0 || index > 2) return std::nullopt;
  return static_cast<ColorMode>(index);
}

int BitsPerPixel(ColorMode mode) { return mode == ColorMode::kMonochrome ? 1 : 8; }

std::uint32_t BitmapRowLength(int bitsPerPixel, int width) {
  const auto w = static_cast<std::uint32_t>(width);
  const auto b = static_cast<std::uint32_t>(bitsPerPixel);
  // The division drops a begun byte, which the next line adds back for 1 bit; then the row is
  // padded to a multiple of four. A width of 240 at 1 bit gives 30, padded to 32; 241 gives 30 + 1
  // = 31, also 32; 241 at 8 bits gives 244.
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

bool MonochromeBit(std::uint32_t rgb) { return IsBlack(rgb); }

std::uint8_t GrayscaleIndex(std::uint32_t rgb) { return GrayOf(rgb); }

std::uint8_t NearestColourIndex(std::uint32_t rgb) { return Nearest(rgb); }

ColourCellQuantizer::ColourCellQuantizer() { Reset(); }

// Copies a prepared starting state, so a cell whose starting byte is not kUnknown is answered
// without a search. The table must hold at least as many bytes as the memory.
void ColourCellQuantizer::Reset() { std::memcpy(memory_.data(), kColourCellInitial, memory_.size()); }

std::uint8_t ColourCellQuantizer::Index(std::uint32_t rgb) {
  // A reference, so that the answer found below is stored for the later pixels of the cell. The
  // colour loop of WriteTileFile does the same on the raw memory; the two must stay in step.
  std::uint8_t& slot = memory_[CellOf(rgb)];
  if (slot == kUnknown) slot = Nearest(rgb);
  return slot;
}

std::vector<std::uint8_t> MakeTileFile(const RgbPixels& canvas, ColorMode mode) {
  std::vector<std::uint8_t> out;
  MakeTileFile(canvas, mode, out);
  return out;
}

// The tile file from rowOf(y), the 240 pixels of row y as 0x··RRGGBB; each
// row is asked for once, from the top, and read before the next is asked.
std::uint32_t StartTileFile(ColorMode mode, std::vector<std::uint8_t>& out) {
  const int bits = BitsPerPixel(mode);
  const std::uint32_t pixelsAt = kBmpFileHeaderSize + kBmpInfoHeaderSize + (4u << bits);
  // Sizes and zeroes the whole buffer, reusing its capacity where it suffices. This may move the
  // storage, so it has to come before any pointer into it is taken.
  out.assign(BitmapFileSize(bits, kTileSize, kTileSize), 0);
  ByteWriter header(out);
  PutFileHeaders(header, bits);
  std::uint8_t* palette = out.data() + kBmpFileHeaderSize + kBmpInfoHeaderSize;
  switch (mode) {
    case ColorMode::kMonochrome:
      // White is entry 0 and black entry 1, matching the bit that IsBlack sets.
      PutPaletteEntry(palette, 255, 255, 255, 255);
      PutPaletteEntry(palette + 4, 0, 0, 0, 255);
      break;
    case ColorMode::kGrayscale:
      for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        PutPaletteEntry(palette + 4 * i, v, v, v, 255);
      }
      break;
    case ColorMode::kColour:
      for (int i = 0; i < 256; ++i) {
        const Rgb& c = kColourTable[i];
        PutPaletteEntry(palette + 4 * i, c.r, c.g, c.b, 0);
      }
      break;
  }
  return pixelsAt;
}

template <typename RowOf>
void WriteTileFile(RowOf rowOf, ColorMode mode, std::vector<std::uint8_t>& out) {
  const std::uint32_t rowLength = BitmapRowLength(BitsPerPixel(mode), kTileSize);
  const std::uint32_t pixelsAt = StartTileFile(mode, out);
  // Rows are stored bottom-up: canvas row y goes to file row 239 − y.
  auto fileRow = [&](int y) { return out.data() + pixelsAt + rowLength * static_cast<std::uint32_t>(kTileSize - 1 - y); };

  switch (mode) {
    case ColorMode::kMonochrome: {
      const auto monochromeRow = ChosenRowLoops().monochrome;
      // The rows are already zero, their two padding bytes included.
      for (int y = 0; y < kTileSize; ++y) monochromeRow(rowOf(y), fileRow(y));
      break;
    }
    case ColorMode::kGrayscale: {
      const auto grayscaleRow = ChosenRowLoops().grayscale;
      for (int y = 0; y < kTileSize; ++y) grayscaleRow(rowOf(y), fileRow(y));
      break;
    }
    case ColorMode::kColour: {
      // The cell memory depends on the visiting order: top row first, each
      // row from left to right, fresh for every tile.
      thread_local ColourCellQuantizer quantizer;
      // The memory outlives the call, so without this the indexes of a tile would depend on the
      // tiles this thread made before it.
      quantizer.Reset();
      std::uint8_t* const memory = quantizer.memory_.data();
      const auto cellRow = ChosenRowLoops().cells;
      std::uint16_t cells[kTileSize];
      for (int y = 0; y < kTileSize; ++y) {
        const std::uint32_t* src = rowOf(y);
        std::uint8_t* dst = fileRow(y);
        // The cells of a whole row first, in a loop the compiler vectorizes.
        cellRow(src, cells);
        for (int x = 0; x < kTileSize; ++x) {
          // The first colour of an undecided cell settles it: F80000 and FF0000 share a cell, so
          // whichever comes first gives both their index. This loop therefore must not be
          // reordered or split among threads.
          std::uint8_t index = memory[cells[x]];
          if (index == ColourCellQuantizer::kUnknown) [[unlikely]] {
            index = Nearest(src[x]);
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
  // Checked before the buffer is touched, so a refused canvas leaves it as it was. The stride is
  // not checked: it must lead to 240 readable pixels in every row.
  if (canvas.width != kTileSize || canvas.height != kTileSize || canvas.pixels == nullptr) {
    throw std::invalid_argument("tile file: the canvas must be 240 x 240 pixels");
  }
  WriteTileFile([&canvas](int y) { return canvas.Row(y); }, mode, out);
}

void MakeTileFileFromRows(const std::function<const std::uint32_t*(int y)>& rowOf, ColorMode mode,
                          std::vector<std::uint8_t>& out) {
  // Nothing can be checked here: each pointer the caller returns must give 240 readable pixels
  // until the next row is asked for.
  WriteTileFile(rowOf, mode, out);
}

}  // namespace mapdata
