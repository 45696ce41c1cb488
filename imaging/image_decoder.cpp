/*
 * Recognises an image's format from its first bytes and hands the content to that format's reader.
 * Peeking and decoding both go through DetectImageFormat, so the header size and the raster come
 * from the same format's code. The public decode calls meet in DecodeAs and differ in the depth
 * they allow, a pixel limit and a conversion to 8 bits afterwards; a PNG file alone bypasses
 * DecodeAs. The decoder has no fields, and readers report failure by throwing.
 */
#include "imaging/image_decoder.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/input_file.h"
#include "imaging/bmp_reader.h"
#include "imaging/eps_reader.h"
#include "imaging/format_reader.h"
#include "imaging/gif_reader.h"
#include "imaging/jpeg_reader.h"
#include "imaging/png_layout.h"
#include "imaging/png_reader.h"
#include "imaging/tiff_reader.h"

namespace imaging {
namespace {

// Divides rather than multiplies, since width times height could overflow 64 bits. Rounding down
// loses nothing: with maxPixels 100 and height 7 the quotient is 14, so width 14 (98 pixels)
// passes and 15 (105) does not. The test for sizes below 1 also keeps the divisor from being zero.
bool MorePixelsThan(std::int64_t width, std::int64_t height, std::uint64_t maxPixels) {
  if (width <= 0 || height <= 0) return false;  // the reader refuses an empty image itself
  const auto w = static_cast<std::uint64_t>(width);
  const auto h = static_cast<std::uint64_t>(height);
  return w > maxPixels / h;
}

[[noreturn]] void FailTooLarge(std::int64_t width, std::int64_t height, std::uint64_t maxPixels) {
  throw DecodeError("the image is too large (" + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels, at most " + std::to_string(maxPixels) + " allowed here)",
                    common::FileErrorKind::kTooLarge);
}

}  // namespace

ImageFormat DetectImageFormat(std::span<const std::uint8_t> head) {
  // BMP's signature is the shortest, and is looked for last.
  if (IsPng(head)) return ImageFormat::kPng;
  if (IsJpeg(head)) return ImageFormat::kJpeg;
  if (IsGif(head)) return ImageFormat::kGif;
  if (IsTiff(head)) return ImageFormat::kTiff;
  if (IsEps(head)) return ImageFormat::kEps;
  if (IsBmp(head)) return ImageFormat::kBmp;
  return ImageFormat::kUnknown;
}

std::optional<ImageSize> PeekImageSize(std::span<const std::uint8_t> bytes) {
  switch (DetectImageFormat(bytes)) {
    case ImageFormat::kBmp: return PeekBmpSize(bytes);
    case ImageFormat::kPng: return PeekPngSize(bytes);
    case ImageFormat::kGif: return PeekGifSize(bytes);
    case ImageFormat::kJpeg: return PeekJpegSize(bytes);
    case ImageFormat::kTiff: return PeekTiffSize(bytes);
    case ImageFormat::kEps: return PeekEpsSize(bytes);
    case ImageFormat::kUnknown: break;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> PeekImageBytes(std::span<const std::uint8_t> head) {
  return DetectImageFormat(head) == ImageFormat::kBmp ? BmpBytesNeeded(head) : std::nullopt;
}

ImageDecoder::ImageDecoder() = default;

const ImageDecoder& ImageDecoder::Shared() {
  // Built on the first call; the language makes that initialisation happen once even when several
  // threads arrive together.
  static const ImageDecoder decoder;
  return decoder;
}

Bitmap ImageDecoder::DecodeFile(const std::filesystem::path& path) const {
  return detail::ReadImageFile(path, [&](const common::InputFile& file) {
    // A PNG, the usual form of a large source image, is decoded straight
    // from the file, so that its bytes and its raster are never in memory
    // together; the other formats are read whole first.
    std::uint8_t head[png::kSignatureSize] = {};
    // A file shorter than the signature fails the length test and takes the whole read below.
    if (file.ReadAt(0, head) == sizeof head && IsPng(head)) return ReadPngFile(file, DepthLimit::kOwnDepth);
    // The bytes read are a temporary that lives until Decode returns, so the span over them stays
    // valid throughout.
    return Decode(file.ReadAll(kMaxFileBytes));
  });
}

Bitmap ImageDecoder::Decode(std::span<const std::uint8_t> bytes) const { return DecodeAs(bytes, DepthLimit::kOwnDepth); }

Bitmap ImageDecoder::Decode(std::span<const std::uint8_t> bytes, std::uint64_t maxPixels) const {
  if (const std::optional<ImageSize> size = PeekImageSize(bytes)) {
    if (MorePixelsThan(size->width, size->height, maxPixels)) FailTooLarge(size->width, size->height, maxPixels);
  }
  // A header the peek did not understand, or a reader that grew the raster
  // beyond it: the decoded size decides.
  Bitmap bitmap = DecodeAs(bytes, DepthLimit::kOwnDepth);
  if (MorePixelsThan(bitmap.Width(), bitmap.Height(), maxPixels)) {
    FailTooLarge(bitmap.Width(), bitmap.Height(), maxPixels);
  }
  return bitmap;
}

Bitmap ImageDecoder::DecodeAt8Bits(std::span<const std::uint8_t> bytes) const {
  // The limit makes the reader refuse deeper images, so the conversion only has to widen 1 and 4
  // bits.
  return ConvertTo8Bits(DecodeAs(bytes, DepthLimit::kAtMost8Bits));
}

Bitmap ImageDecoder::DecodeAs(std::span<const std::uint8_t> bytes, DepthLimit limit) const {
  switch (DetectImageFormat(bytes)) {
    case ImageFormat::kBmp: return ReadBmp(bytes, limit);
    case ImageFormat::kPng: return ReadPng(bytes, limit);
    case ImageFormat::kJpeg: return ReadJpeg(bytes, limit);
    case ImageFormat::kTiff: return ReadTiff(bytes, limit);
    case ImageFormat::kGif: return ReadGif(bytes, limit);
    case ImageFormat::kEps: return ReadEps(bytes, limit);
    case ImageFormat::kUnknown: break;
  }
  throw DecodeError(bytes.empty() ? "the image is empty" : "not an image format that can be read");
}

// Takes the bitmap by value, so a depth that needs no change is moved back out without copying its
// pixels.
Bitmap ConvertTo8Bits(Bitmap bitmap) {
  const int bits = bitmap.BitsPerPixel();
  if (bits != 1 && bits != 4) return bitmap;
  Bitmap out(bitmap.Width(), bitmap.Height(), 8);
  // Pixel values stay the same indices, so the old entries must keep their positions at the front
  // of the new palette.
  std::copy(bitmap.Palette().begin(), bitmap.Palette().end(), out.Palette().begin());
  const auto width = static_cast<std::size_t>(bitmap.Width());
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* src = bitmap.Row(y);
    std::uint8_t* dst = out.Row(y);
    if (bits == 4) {
      // The left pixel of each pair sits in the high four bits: a byte 0xA3 gives 10 for even x,
      // then 3 for odd x.
      for (std::size_t x = 0; x < width; ++x) dst[x] = (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    } else {
      // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
      for (std::size_t x = 0; x < width; ++x) dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
    }
  }
  return out;
}

}  // namespace imaging
