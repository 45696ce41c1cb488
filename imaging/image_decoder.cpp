#include "imaging/image_decoder.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "common/input_file.h"
#include "imaging/bmp_reader.h"
#include "imaging/eps_reader.h"
#include "imaging/gif_reader.h"
#include "imaging/jpeg_reader.h"
#include "imaging/png_reader.h"
#include "imaging/tiff_reader.h"

namespace imaging {
namespace {

bool StartsWith(std::span<const std::uint8_t> head, std::initializer_list<std::uint8_t> magic) {
  return head.size() >= magic.size() && std::equal(magic.begin(), magic.end(), head.begin());
}

bool StartsWithText(std::span<const std::uint8_t> head, std::string_view text) {
  return head.size() >= text.size() && std::equal(text.begin(), text.end(), head.begin(), [](char c, std::uint8_t b) {
           return static_cast<std::uint8_t>(c) == b;
         });
}

[[noreturn]] void FailFile(const std::filesystem::path& path, const std::string& what, common::FileErrorKind kind) {
  throw DecodeError("cannot read image file \"" + path.string() + "\": " + what, kind);
}

// Little- and big-endian fields of the headers, read only where the bytes
// are there.
class Fields {
 public:
  explicit Fields(std::span<const std::uint8_t> bytes) : b_(bytes) {}
  bool Has(std::uint64_t at, std::uint64_t n) const { return at <= b_.size() && n <= b_.size() - at; }
  std::uint64_t Le(std::uint64_t at, int n) const {
    std::uint64_t v = 0;
    for (int k = n - 1; k >= 0; --k) v = (v << 8) | b_[static_cast<std::size_t>(at) + static_cast<std::size_t>(k)];
    return v;
  }
  std::uint64_t Be(std::uint64_t at, int n) const {
    std::uint64_t v = 0;
    for (int k = 0; k < n; ++k) v = (v << 8) | b_[static_cast<std::size_t>(at) + static_cast<std::size_t>(k)];
    return v;
  }
  std::uint8_t At(std::uint64_t at) const { return b_[static_cast<std::size_t>(at)]; }
  std::span<const std::uint8_t> Bytes() const { return b_; }

 private:
  std::span<const std::uint8_t> b_;
};

std::optional<ImageSize> PeekBmp(const Fields& f) {
  if (!f.Has(14, 4)) return std::nullopt;
  const std::uint64_t infoSize = f.Le(14, 4);
  if (infoSize == 12) {  // OS/2 1.x: 16-bit sizes
    if (!f.Has(18, 4)) return std::nullopt;
    return ImageSize{static_cast<std::int64_t>(f.Le(18, 2)), static_cast<std::int64_t>(f.Le(20, 2))};
  }
  if (infoSize < 16 || !f.Has(18, 8)) return std::nullopt;
  const auto width = static_cast<std::int32_t>(static_cast<std::uint32_t>(f.Le(18, 4)));
  const auto height = static_cast<std::int32_t>(static_cast<std::uint32_t>(f.Le(22, 4)));
  // A negative height is a top-down bitmap of that many rows.
  return ImageSize{width, height < 0 ? -std::int64_t{height} : std::int64_t{height}};
}

std::optional<ImageSize> PeekPng(const Fields& f) {
  // The IHDR chunk must come first: length 13, then its type.
  if (!f.Has(8, 16) || f.Be(8, 4) != 13 || f.Be(12, 4) != 0x49484452u) return std::nullopt;
  return ImageSize{static_cast<std::int64_t>(f.Be(16, 4)), static_cast<std::int64_t>(f.Be(20, 4))};
}

std::optional<ImageSize> PeekGif(const Fields& f) {
  if (!f.Has(6, 7)) return std::nullopt;
  const ImageSize screen{static_cast<std::int64_t>(f.Le(6, 2)), static_cast<std::int64_t>(f.Le(8, 2))};
  const std::uint8_t flags = f.At(10);
  std::uint64_t at = 13;
  if (flags & 0x80) at += 3 * (std::uint64_t{2} << (flags & 7));
  // Extensions up to the first image descriptor, whose frame grows the
  // screen where a writer left it smaller.
  while (f.Has(at, 1)) {
    const std::uint8_t kind = f.At(at);
    if (kind == 0x21) {
      at += 2;
      while (f.Has(at, 1) && f.At(at) != 0) at += std::uint64_t{f.At(at)} + 1;
      at += 1;
      continue;
    }
    if (kind == 0x2C && f.Has(at + 1, 8)) {
      const std::int64_t right = static_cast<std::int64_t>(f.Le(at + 1, 2) + f.Le(at + 5, 2));
      const std::int64_t bottom = static_cast<std::int64_t>(f.Le(at + 3, 2) + f.Le(at + 7, 2));
      return ImageSize{std::max(screen.width, right), std::max(screen.height, bottom)};
    }
    break;
  }
  return screen;  // the raster is at least the screen
}

std::optional<ImageSize> PeekJpeg(const Fields& f) {
  std::uint64_t at = 2;  // after SOI
  while (f.Has(at, 2)) {
    if (f.At(at) != 0xFF) return std::nullopt;
    while (f.Has(at + 1, 1) && f.At(at + 1) == 0xFF) ++at;  // fill bytes
    if (!f.Has(at + 1, 1)) return std::nullopt;
    const std::uint8_t marker = f.At(at + 1);
    at += 2;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
    if (marker == 0xD9 || marker == 0xDA || !f.Has(at, 2)) return std::nullopt;  // no frame before the scan
    const std::uint64_t length = f.Be(at, 2);
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (!f.Has(at, 7)) return std::nullopt;
      return ImageSize{static_cast<std::int64_t>(f.Be(at + 5, 2)), static_cast<std::int64_t>(f.Be(at + 3, 2))};
    }
    if (length < 2) return std::nullopt;
    at += length;
  }
  return std::nullopt;
}

std::optional<ImageSize> PeekTiff(const Fields& f) {
  if (!f.Has(0, 8)) return std::nullopt;
  const bool little = f.At(0) == 'I';
  auto get = [&](std::uint64_t at, int n) { return little ? f.Le(at, n) : f.Be(at, n); };
  const bool big = get(2, 2) == 43;
  std::optional<std::uint64_t> width, height;
  // The first image only, as the reader takes it.
  if (big) {
    if (!f.Has(8, 8)) return std::nullopt;
    const std::uint64_t ifd = get(8, 8);
    if (!f.Has(ifd, 8)) return std::nullopt;
    const std::uint64_t count = get(ifd, 8);
    for (std::uint64_t k = 0; k < count && f.Has(ifd + 8 + 20 * k, 20); ++k) {
      const std::uint64_t e = ifd + 8 + 20 * k;
      const std::uint64_t tag = get(e, 2);
      const std::uint64_t type = get(e + 2, 2);
      if (tag != 256 && tag != 257) continue;
      const int n = type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : 0;
      if (n == 0) return std::nullopt;
      std::optional<std::uint64_t>& slot = tag == 256 ? width : height;
      if (!slot) slot = get(e + 12, n);
    }
  } else {
    const std::uint64_t ifd = get(4, 4);
    if (!f.Has(ifd, 2)) return std::nullopt;
    const std::uint64_t count = get(ifd, 2);
    for (std::uint64_t k = 0; k < count && f.Has(ifd + 2 + 12 * k, 12); ++k) {
      const std::uint64_t e = ifd + 2 + 12 * k;
      const std::uint64_t tag = get(e, 2);
      const std::uint64_t type = get(e + 2, 2);
      if (tag != 256 && tag != 257) continue;
      const int n = type == 3 ? 2 : type == 4 ? 4 : 0;
      if (n == 0) return std::nullopt;
      std::optional<std::uint64_t>& slot = tag == 256 ? width : height;
      if (!slot) slot = get(e + 8, n);
    }
  }
  if (!width || !height) return std::nullopt;
  // Sizes beyond any raster are held where they still compare as too large.
  constexpr std::uint64_t kHold = std::uint64_t{1} << 40;
  return ImageSize{static_cast<std::int64_t>(std::min(*width, kHold)), static_cast<std::int64_t>(std::min(*height, kHold))};
}

std::optional<ImageSize> PeekEps(const Fields& f) {
  // The TIFF preview of a binary EPS; plain PostScript has no raster.
  if (!f.Has(0, 28) || f.At(0) != 0xC5) return std::nullopt;
  const std::uint64_t offset = f.Le(20, 4);
  const std::uint64_t length = f.Le(24, 4);
  if (offset == 0 || length == 0 || !f.Has(offset, length)) return std::nullopt;
  return PeekTiff(Fields(f.Bytes().subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length))));
}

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
  if (StartsWith(head, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return ImageFormat::kPng;
  if (StartsWith(head, {0xFF, 0xD8, 0xFF})) return ImageFormat::kJpeg;
  if (StartsWithText(head, "GIF87a") || StartsWithText(head, "GIF89a")) return ImageFormat::kGif;
  // Classic and BigTIFF, both byte orders.
  if (StartsWith(head, {'I', 'I', 42, 0}) || StartsWith(head, {'M', 'M', 0, 42}) ||
      StartsWith(head, {'I', 'I', 43, 0}) || StartsWith(head, {'M', 'M', 0, 43})) {
    return ImageFormat::kTiff;
  }
  // The binary (DOS) EPS header, and a plain PostScript EPS, which is
  // recognised so that it can be refused with a clear message.
  if (StartsWith(head, {0xC5, 0xD0, 0xD3, 0xC6}) || StartsWithText(head, "%!PS-Adobe-")) return ImageFormat::kEps;
  if (StartsWithText(head, "BM")) return ImageFormat::kBmp;
  return ImageFormat::kUnknown;
}

std::optional<ImageSize> PeekImageSize(std::span<const std::uint8_t> bytes) {
  const Fields f(bytes);
  switch (DetectImageFormat(bytes)) {
    case ImageFormat::kBmp: return PeekBmp(f);
    case ImageFormat::kPng: return PeekPng(f);
    case ImageFormat::kGif: return PeekGif(f);
    case ImageFormat::kJpeg: return PeekJpeg(f);
    case ImageFormat::kTiff: return PeekTiff(f);
    case ImageFormat::kEps: return PeekEps(f);
    case ImageFormat::kUnknown: break;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> PeekImageBytes(std::span<const std::uint8_t> head) {
  return DetectImageFormat(head) == ImageFormat::kBmp ? BmpBytesNeeded(head) : std::nullopt;
}

ImageDecoder::ImageDecoder() = default;

const ImageDecoder& ImageDecoder::Shared() {
  static const ImageDecoder decoder;
  return decoder;
}

Bitmap ImageDecoder::DecodeFile(const std::filesystem::path& path) const {
  std::optional<common::InputFile> opened;
  try {
    opened.emplace(common::InputFile::Open(path));
  } catch (const common::FileError& e) {
    FailFile(path, e.Reason(), e.Kind());
  }
  const common::InputFile& file = *opened;
  if (file.Size() > kMaxFileBytes) FailFile(path, "the file is too large", common::FileErrorKind::kTooLarge);
  try {
    // A PNG, the usual form of a large source image, is decoded straight
    // from the file, so that its bytes and its raster are never in memory
    // together; the other formats are read whole first.
    std::uint8_t head[8] = {};
    if (file.ReadAt(0, head) == sizeof head && DetectImageFormat(head) == ImageFormat::kPng) {
      return ReadPngFile(file.Descriptor(), file.Size(), DepthLimit::kOwnDepth);
    }
    return Decode(file.ReadAll(kMaxFileBytes));
  } catch (const common::FileError& e) {
    FailFile(path, e.Reason(), e.Kind());
  } catch (const DecodeError& e) {
    throw DecodeError("image file \"" + path.string() + "\": " + e.what(), e.Kind());
  }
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

Bitmap ConvertTo8Bits(Bitmap bitmap) {
  const int bits = bitmap.BitsPerPixel();
  if (bits != 1 && bits != 4) return bitmap;
  Bitmap out(bitmap.Width(), bitmap.Height(), 8);
  std::copy(bitmap.Palette().begin(), bitmap.Palette().end(), out.Palette().begin());
  const auto width = static_cast<std::size_t>(bitmap.Width());
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* src = bitmap.Row(y);
    std::uint8_t* dst = out.Row(y);
    if (bits == 4) {
      for (std::size_t x = 0; x < width; ++x) dst[x] = (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    } else {
      for (std::size_t x = 0; x < width; ++x) dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
    }
  }
  return out;
}

}  // namespace imaging
