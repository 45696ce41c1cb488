#pragma once
// What the format readers share: the look at a signature, the failure they
// raise, the checked allocation of the raster they decode into, and the gray
// palettes.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/file_error.h"
#include "common/input_file.h"
#include "imaging/bitmap.h"
#include "imaging/image_decoder.h"

namespace imaging::detail {

// Whether the first bytes are these (a format's signature).
inline bool StartsWith(std::span<const std::uint8_t> head, std::span<const std::uint8_t> magic) {
  return head.size() >= magic.size() && std::equal(magic.begin(), magic.end(), head.begin());
}
inline bool StartsWith(std::span<const std::uint8_t> head, std::string_view text) {
  return head.size() >= text.size() && std::equal(text.begin(), text.end(), head.begin(), [](char c, std::uint8_t b) {
           return static_cast<std::uint8_t>(c) == b;
         });
}

[[noreturn]] void Fail(const char* format, const std::string& what);
// A file that could not be read, as a DecodeError of the same kind.
[[noreturn]] void FailRead(const char* format, const common::FileError& error);

// Opens an image file (a regular file of at most kMaxFileBytes) and gives
// what read makes of it. Every failure is a DecodeError that names the path:
// "cannot read image file "…": …" for a file that cannot be read, "image
// file "…": …" for content that is refused.
[[noreturn]] void FailFile(const std::filesystem::path& path, const std::string& what, common::FileErrorKind kind);
template <typename Read>
std::invoke_result_t<Read, common::InputFile&> ReadImageFile(const std::filesystem::path& path, Read&& read) {
  std::optional<common::InputFile> opened;
  try {
    opened.emplace(common::InputFile::Open(path));
  } catch (const common::FileError& e) {
    FailFile(path, e.Reason(), e.Kind());
  }
  if (opened->Size() > kMaxFileBytes) FailFile(path, "the file is too large", common::FileErrorKind::kTooLarge);
  try {
    return read(*opened);
  } catch (const common::FileError& e) {
    FailFile(path, e.Reason(), e.Kind());
  } catch (const DecodeError& e) {
    throw DecodeError("image file \"" + path.string() + "\": " + e.what(), e.Kind());
  }
}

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
