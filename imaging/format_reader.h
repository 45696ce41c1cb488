#pragma once
// What the format readers share: the failure they raise, the checked
// allocation of the raster they decode into, and the gray palettes.

#include <cstdint>
#include <span>
#include <string>

#include "imaging/bitmap.h"
#include "imaging/image_decoder.h"

namespace imaging::detail {

[[noreturn]] void Fail(const char* format, const std::string& what);
// Fails when a stop is requested (common/stop_request.h): called between
// rows, or as often as a library lets a reader look, so that a large image
// is left within a fraction of a second.
void CheckStop(const char* format);

// Throws DecodeError (naming the format) when the depth is refused by the
// limit or the shape is empty or beyond Bitmap's limits (at 8 bits when the
// limit asks for 8).
void CheckRaster(const char* format, std::int64_t width, std::int64_t height, int bitsPerPixel, DepthLimit limit);
void CheckDepth(const char* format, int bitsPerPixel, DepthLimit limit);
// CheckRaster, then allocates (zeroed).
Bitmap AllocateRaster(const char* format, std::int64_t width, std::int64_t height, int bitsPerPixel,
                      DepthLimit limit);

// Clears the bits beyond the last pixel in the last byte of every row of a
// 1 or 4-bit raster, which a reader may have copied from the file.
void ClearRowTails(Bitmap& bitmap);

// Palette entry i = the gray level i · 255 / (entries − 1), for 2, 16 or 256
// entries; Inverted puts white first (TIFF min-is-white).
enum class GrayOrder { kBlackFirst, kWhiteFirst };
void SetGrayPalette(Bitmap& bitmap, GrayOrder order = GrayOrder::kBlackFirst);

// 16-bit sample to 8 bits, rounded to the nearest (the scaling of libpng's
// png_set_scale_16).
constexpr std::uint8_t Scale16To8(std::uint32_t v) { return static_cast<std::uint8_t>((v * 255 + 32895) >> 16); }

// The largest palette index in a row of 1, 4 or 8-bit pixels.
unsigned MaxIndexInRow(const std::uint8_t* row, int width, int bitsPerPixel);

}  // namespace imaging::detail
