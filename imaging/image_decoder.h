#pragma once
// Decoding of the source images: BMP (read by our own code), PNG, JPEG, TIFF
// and GIF (through their libraries) and EPS (through its TIFF preview). The
// format is recognised from the bytes, never from the file name.
//
// Bit depth delivered (Bitmap layouts, see bitmap.h):
//   BMP   1, 4, 8 bits and RLE4/RLE8: palette as stored (1, 4, 8 bits);
//         16 bits (5-5-5 or BITFIELDS): 24; 24: 24;
//         32 bits: 32, alpha from the BITFIELDS alpha mask, else 255.
//   PNG   palette 1, 4, 8 bits: as stored; palette 2 bits: 8;
//         gray 1 and 4 bits: 1 and 4 with a gray palette; gray 2, 8, 16 bits:
//         8 with a 256-step gray palette; RGB: 24; gray+alpha and RGBA: 32;
//         16-bit channels are scaled to 8 (rounded). tRNS, gamma and colour
//         profiles are ignored: colour values are delivered as stored.
//   JPEG  gray: 8 with a gray palette; YCbCr and RGB: 24; CMYK and YCCK: 24,
//         with Adobe's inverted CMYK (an Adobe marker) told apart from plain.
//   TIFF  palette 1, 4, 8 bits and gray (min-is-black or min-is-white) 1, 4,
//         8 bits, one sample per pixel: as stored, with the colour map or a
//         gray palette; palette or gray of 2 bits and gray of 16 bits: 8;
//         everything else libtiff can turn into RGBA (RGB of any sample size,
//         CMYK, YCbCr, JPEG, LogLuv, ...): 24, or 32 when the image has an
//         alpha sample. Only the first image of the file is read.
//   GIF   the first frame on the logical screen (the rest of the screen in
//         the background colour), palette of 2 entries: 1; up to 16: 4;
//         else 8. Transparency is ignored.
//   EPS   the TIFF preview of a binary (DOS) EPS file, as TIFF above.
// Alpha is kept as decoded in 32-bit bitmaps; drawing copies the colour
// values and ignores alpha, as the original platform did.
//
// Limits. A file fails with DecodeError, before any raster is allocated, when
//   - its width or height is below 1 or the raster exceeds Bitmap::kMaxBytes
//     or Bitmap::kMaxDimension at the delivered depth;
//   - DecodeAt8Bits: the raster exceeds the limits at 8 bits;
//   - its declared raster cannot come from the data the file holds: an
//     uncompressed BMP must hold all its rows; a BMP's RLE data is checked
//     from start to end before the raster is allocated, and may stand for at
//     most 1024 pixels per byte (beyond 65536 pixels); a PNG's image data
//     cannot inflate to more than 1032 times its size (the ceiling of
//     deflate); a GIF's LZW data cannot yield more than 4096 pixels per 3
//     bits, and the logical screen is held to that too;
//   - a JPEG has more than kMaxJpegScans scans, or needs more than
//     kMaxLibraryMemory of working memory inside libjpeg or libtiff;
//   - the file is larger than kMaxFileBytes (DecodeFile only);
//   - Decode with a pixel limit: the image has more pixels than allowed. The
//     size is taken from the format's header (PeekImageSize) before any
//     library sees the data, so a few bytes that claim a huge raster cost
//     nothing; the decoded bitmap is checked again.
// A truncated file fails; so does a pixel naming a colour beyond the
// image's palette (BMP, PNG, GIF) and an RLE run or delta leaving its row or
// the image. A JPEG whose image data ends early or is corrupt fails; one that
// lacks only its end marker decodes.
//
// Every call works on its own state: one decoder may be used from several
// threads at once. The libraries' messages never reach stderr.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <stdexcept>

#include "common/file_error.h"
#include "imaging/bitmap.h"

namespace imaging {

enum class ImageFormat { kUnknown, kBmp, kPng, kJpeg, kTiff, kGif, kEps };

// From the first bytes of the content; this many are enough.
inline constexpr std::size_t kFormatHeadBytes = 16;
ImageFormat DetectImageFormat(std::span<const std::uint8_t> head);

// The message says what is wrong in words a user can act on; the kind
// sorts it for a caller that words its own message: kMissing, kNotRegular
// and kUnreadable for a file that cannot be read, kTooLarge for a file or an
// image beyond the limits, kDamaged (the default) for content that is no
// image this decoder reads.
class DecodeError : public std::runtime_error {
 public:
  explicit DecodeError(const std::string& what, common::FileErrorKind kind = common::FileErrorKind::kDamaged)
      : std::runtime_error(what), kind_(kind) {}
  explicit DecodeError(const char* what, common::FileErrorKind kind = common::FileErrorKind::kDamaged)
      : std::runtime_error(what), kind_(kind) {}
  common::FileErrorKind Kind() const noexcept { return kind_; }

 private:
  common::FileErrorKind kind_;
};

// The pixel size an image's header declares, as the reader of its format
// will take it (for a GIF: the logical screen grown to hold the first
// frame). Nothing when the header is not found or not understood; the
// decoder then decides on its own.
struct ImageSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
  friend bool operator==(const ImageSize&, const ImageSize&) = default;
};
std::optional<ImageSize> PeekImageSize(std::span<const std::uint8_t> bytes);
// The bytes the whole image takes, as the part of it before its pixels
// says: known for an uncompressed BMP, nothing for other formats, for RLE
// data or when the head does not hold that part.
std::optional<std::uint64_t> PeekImageBytes(std::span<const std::uint8_t> head);

inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t{2} << 30;
inline constexpr std::uint64_t kMaxLibraryMemory = std::uint64_t{1} << 30;
inline constexpr int kMaxJpegScans = 500;

// Whether a reader may deliver more than 8 bits per pixel. A reader that is
// refused its depth says so as soon as it knows it, before it decodes.
enum class DepthLimit { kOwnDepth, kAtMost8Bits };

class ImageDecoder {
 public:
  // The one program-wide decoder. It holds no state. (libtiff's process-wide
  // message handlers are replaced with silent ones at the first TIFF.)
  static const ImageDecoder& Shared();

  // At the image's own depth. Throws DecodeError, also for a file that cannot
  // be read (only a regular file is opened: a FIFO, device or folder is
  // refused before it is opened); the message names the path.
  Bitmap DecodeFile(const std::filesystem::path& path) const;
  // At the image's own depth.
  Bitmap Decode(std::span<const std::uint8_t> bytes) const;
  // At the image's own depth, of at most maxPixels pixels (width × height):
  // a larger image fails with DecodeError of kind kTooLarge, before its
  // raster is allocated whenever its header shows its size.
  Bitmap Decode(std::span<const std::uint8_t> bytes, std::uint64_t maxPixels) const;
  // 1 and 4 bits converted up to 8 (the same colours in the first palette
  // entries, the rest black), 8 kept; an image of more than 8 bits fails with
  // DecodeError.
  Bitmap DecodeAt8Bits(std::span<const std::uint8_t> bytes) const;

  ImageDecoder(const ImageDecoder&) = delete;
  ImageDecoder& operator=(const ImageDecoder&) = delete;

 private:
  ImageDecoder();
  Bitmap DecodeAs(std::span<const std::uint8_t> bytes, DepthLimit limit) const;
};

// 1 or 4 bits per pixel to 8 with the same colours; other depths are returned
// unchanged.
Bitmap ConvertTo8Bits(Bitmap bitmap);

}  // namespace imaging
