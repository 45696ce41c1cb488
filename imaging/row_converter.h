#pragma once
// Converts rows of a Bitmap, at any of its depths, into canvas words
// 0xFFRRGGBB: the inner loops of drawing a bitmap onto a canvas.

#include <array>
#include <cstdint>

#include "imaging/bitmap.h"

namespace imaging {

// The machine code that converts the rows. All give the same words. AVX2
// converts 24- and 32-bit rows with byte shuffles; its palette lookups stay
// scalar (its gathers are no faster), which is why the map's tile cache
// keeps small tiles converted to 32 bits. AVX-512 VBMI (Ice Lake, Zen 4 and
// later) also looks up 8-bit palettes 64 pixels at a time.
enum class RowKernel { kPortable, kAvx2, kAvx512Vbmi };

// Whether this process runs the kernel: the processor has it and
// TESSEL_KERNEL (common/kernel_level.h) does not rule it out, so that a run
// with a lower kernel forced never executes a higher one.
bool RowKernelSupported(RowKernel kernel);
// The fastest kernel supported: the one drawing uses.
RowKernel BestRowKernel();
// "portable", "AVX2", "AVX-512 VBMI".
const char* RowKernelName(RowKernel kernel);

// Prepares the conversion of one bitmap once (its palette expanded to words,
// the loop for its depth chosen), then converts any number of its rows.
// Palette indices beyond the bitmap's palette give black; alpha is ignored.
class RowConverter {
 public:
  // Throws std::invalid_argument when the kernel is not supported here.
  explicit RowConverter(const Bitmap& bitmap, RowKernel kernel = BestRowKernel());

  // Writes count words for the pixels first … first + count − 1 of a row of
  // the bitmap (a pointer from Bitmap::Row). The caller keeps the pixels
  // within the bitmap's width; nothing here checks them again.
  void Convert(const std::uint8_t* row, int first, std::uint32_t* out, int count) const {
    convert_(*this, row, first, out, count);
  }

  // The planes of the palette for the vector kernel: byte i of a plane is
  // the blue, green or red of entry i.
  struct Planes {
    alignas(64) std::array<std::uint8_t, 256> blue;
    alignas(64) std::array<std::uint8_t, 256> green;
    alignas(64) std::array<std::uint8_t, 256> red;
  };

 private:
  using ConvertFn = void (*)(const RowConverter&, const std::uint8_t*, int, std::uint32_t*, int);

  ConvertFn convert_ = nullptr;
  // Only the tables of the bitmap's depth and kernel are filled, and of the
  // words only the 2^depth entries the depth can index: this runs once per
  // drawn bitmap.
  std::array<std::uint32_t, 256> words_;
  std::array<std::array<std::uint32_t, 4>, 16> nibbleWords_;  // 1 bit: four pixels per nibble
  std::array<std::array<std::uint32_t, 2>, 256> byteWords_;   // 4 bits: two pixels per byte
  Planes planes_;

  friend struct RowLoops;
};

// The bitmap in canvas words: 32 bits a pixel, bytes B, G, R, 0xFF, the
// words DrawBitmap would write for it, so that drawing the result is a copy
// of rows. Throws std::invalid_argument for an empty bitmap.
Bitmap ToCanvasWords(const Bitmap& bitmap, RowKernel kernel = BestRowKernel());

}  // namespace imaging
