// BMP, read by our own code. The file's sections: the headers and the rows
// as stored, which both readers take alike; the format's sniffing and size;
// the whole decode (uncompressed and RLE); the row reader (uncompressed).

#include "imaging/bmp_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string>

#include <memory>
#include <vector>

#include "common/input_file.h"
#include "imaging/format_reader.h"
#include "imaging/row_reader.h"
#include "mapdata/bmp_layout.h"
#include "mapdata/byte_io.h"

namespace imaging {
namespace {

constexpr const char* kFormat = "BMP";

namespace b = mapdata::bmp;
// OS/2 2.x headers come in any length between these.
constexpr std::uint32_t kOs2MinHeaderSize = 16;
constexpr std::uint32_t kOs2MaxHeaderSize = 64;
constexpr std::uint32_t kMaxHeaderSize = b::kV5HeaderSize;  // larger sizes are taken as V5 with a longer tail

// An RLE stream may end its rows and the bitmap early, leaving the rest
// index 0, so its header alone could claim any size. Encoders write at most
// 127.5 pixels per byte in runs; this bound leaves room for rows ended early
// and still keeps a few bytes from standing for gigabytes.
constexpr std::uint64_t kMaxRlePixelsPerByte = 1024;
constexpr std::uint64_t kRlePixelsFree = 1 << 16;  // small images with any coding
// Codes of an RLE stream run between two looks at a stop request: a stream
// of empty deltas may hold a billion of them.
constexpr std::uint64_t kCodesBetweenStopChecks = 1 << 16;

using b::kAlphaBitfields;
using b::kBitfields;
using b::kRgb;
using b::kRle4;
using b::kRle8;

// ---- the headers and the rows as stored, read alike by both readers -------

struct Header {
  std::int64_t width = 0;
  std::int64_t height = 0;  // positive
  bool topDown = false;
  int bitCount = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  std::size_t paletteOffset = 0;
  std::size_t paletteEntrySize = b::kPaletteEntrySize;
  std::uint64_t paletteEntries = 0;
  std::size_t pixelOffset = 0;
};

template <typename T>
T Need(std::optional<T> v, const char* what) {
  if (!v) detail::Fail(kFormat, std::string("the file ends inside the ") + what);
  return *v;
}

Header ReadHeader(const mapdata::ByteReader& in) {
  Header h;
  const std::uint32_t pixelOffset = Need(in.U32LE(b::kFilePixelOffset), "file header");
  const std::size_t info = b::kFileHeaderSize;
  const std::uint32_t infoSize = Need(in.U32LE(info + b::kInfoSize), "file header");
  bool os2v2 = false;
  if (infoSize == b::kCoreHeaderSize) {
    Need(in.Bytes(info, b::kCoreHeaderSize), "bitmap header");
    h.width = *in.U16LE(info + b::kCoreWidth);
    h.height = *in.U16LE(info + b::kCoreHeight);
    h.bitCount = *in.U16LE(info + b::kCoreBitCount);
    h.paletteEntrySize = b::kCorePaletteEntrySize;
  } else if (infoSize >= kOs2MinHeaderSize) {
    os2v2 = infoSize <= kOs2MaxHeaderSize && infoSize != b::kInfoHeaderSize && infoSize != b::kV2HeaderSize &&
            infoSize != b::kV3HeaderSize;
    Need(in.Bytes(info, std::min(infoSize, kMaxHeaderSize)), "bitmap header");
    h.width = *in.I32LE(info + b::kInfoWidth);
    const std::int64_t height = *in.I32LE(info + b::kInfoHeight);
    h.topDown = height < 0;
    h.height = height < 0 ? -height : height;
    h.bitCount = *in.U16LE(info + b::kInfoBitCount);
    if (infoSize >= b::kInfoCompression + 4) h.compression = *in.U32LE(info + b::kInfoCompression);
    if (infoSize >= b::kInfoColoursUsed + 4) h.paletteEntries = *in.U32LE(info + b::kInfoColoursUsed);
  } else {
    detail::Fail(kFormat, "unknown bitmap header size " + std::to_string(infoSize));
  }
  if (os2v2 && h.compression != kRgb && h.compression != kRle8 && h.compression != kRle4) {
    detail::Fail(kFormat, "unsupported OS/2 compression " + std::to_string(h.compression));
  }
  const int bits = h.bitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    detail::Fail(kFormat, "unsupported depth of " + std::to_string(bits) + " bits per pixel");
  }
  switch (h.compression) {
    case kRgb: break;
    case kRle8:
    case kRle4:
      if (bits != (h.compression == kRle8 ? 8 : 4)) {
        detail::Fail(kFormat, "RLE compression does not match " + std::to_string(bits) + " bits per pixel");
      }
      break;
    case kBitfields:
    case kAlphaBitfields:
      if (bits != 16 && bits != 32) detail::Fail(kFormat, "colour masks need 16 or 32 bits per pixel");
      break;
    default: detail::Fail(kFormat, "unsupported compression " + std::to_string(h.compression));
  }

  std::size_t afterHeader = info + infoSize;
  if (h.compression == kBitfields || h.compression == kAlphaBitfields) {
    const int count = h.compression == kAlphaBitfields ? 4 : 3;
    // A plain info header is followed by the masks; the later headers hold them.
    const std::size_t at = infoSize == b::kInfoHeaderSize ? afterHeader : info + b::kInfoMasks;
    for (int k = 0; k < count; ++k) h.masks[k] = Need(in.U32LE(at + 4 * k), "colour masks");
    if (infoSize >= b::kV3HeaderSize) h.masks[3] = *in.U32LE(info + b::kInfoMasks + 12);
    if (infoSize == b::kInfoHeaderSize) afterHeader += 4 * count;
  }

  if (h.bitCount <= 8) {
    const std::uint64_t full = std::uint64_t{1} << h.bitCount;
    if (h.paletteEntries == 0 || h.paletteEntries > full) h.paletteEntries = full;
  } else {
    h.paletteEntries = 0;  // an optional palette for true-colour images is of no use here
  }
  h.paletteOffset = afterHeader;
  Need(in.Bytes(h.paletteOffset, h.paletteEntries * h.paletteEntrySize), "colour table");
  if (pixelOffset < afterHeader || pixelOffset > in.size()) {
    detail::Fail(kFormat, "the pixel data offset " + std::to_string(pixelOffset) + " lies outside the pixel data");
  }
  h.pixelOffset = pixelOffset;
  return h;
}

// A colour mask as a shift and a width; the width is 0 for an absent channel.
struct Channel {
  int shift = 0;
  int bits = 0;

  explicit Channel(std::uint32_t mask) {
    if (mask == 0) return;
    shift = std::countr_zero(mask);
    bits = std::countr_one(mask >> shift);
    if ((std::uint64_t{mask} >> shift) >> bits != 0) detail::Fail(kFormat, "a colour mask is not contiguous");
  }
  std::uint8_t Value(std::uint32_t pixel, std::uint8_t absent) const {
    if (bits == 0) return absent;
    const std::uint64_t v = (pixel >> shift) & ((std::uint64_t{1} << bits) - 1);
    if (bits >= 8) return static_cast<std::uint8_t>(v >> (bits - 8));
    const std::uint64_t max = (std::uint64_t{1} << bits) - 1;
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
  }
};

void ReadPalette(const mapdata::ByteReader& in, const Header& h, Bitmap& out) {
  auto table = *in.Bytes(h.paletteOffset, h.paletteEntries * h.paletteEntrySize);
  for (std::size_t i = 0; i < h.paletteEntries; ++i) {
    const std::uint8_t* e = table.data() + i * h.paletteEntrySize;
    out.Palette()[i] = Rgb{e[2], e[1], e[0]};
  }
}

int OutputDepth(const Header& h) {
  if (h.bitCount <= 8) return h.bitCount;
  if (h.bitCount == 32) return 32;
  return 24;
}

// One row of an uncompressed file as stored to the delivered layout.
void ConvertRow(const Header& h, const std::optional<Channel> (&channels)[4], const std::uint8_t* src,
                std::uint8_t* dst) {
  const auto width = static_cast<std::size_t>(h.width);
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(h.width) * h.bitCount + 7) / 8;
  const bool bitfields = h.compression == kBitfields || h.compression == kAlphaBitfields;
  if (h.bitCount <= 8 || h.bitCount == 24) {
    std::memcpy(dst, src, static_cast<std::size_t>(rowBytes));
  } else if (h.bitCount == 32 && !bitfields) {
    std::memcpy(dst, src, static_cast<std::size_t>(rowBytes));
    for (std::size_t x = 0; x < width; ++x) dst[4 * x + 3] = 0xFF;  // the fourth byte is reserved, not alpha
  } else if (h.bitCount == 32) {
    for (std::size_t x = 0; x < width; ++x, src += 4, dst += 4) {
      const std::uint32_t p = std::uint32_t{src[0]} | (std::uint32_t{src[1]} << 8) |
                              (std::uint32_t{src[2]} << 16) | (std::uint32_t{src[3]} << 24);
      dst[0] = channels[2]->Value(p, 0);
      dst[1] = channels[1]->Value(p, 0);
      dst[2] = channels[0]->Value(p, 0);
      dst[3] = channels[3]->Value(p, 0xFF);
    }
  } else {
    for (std::size_t x = 0; x < width; ++x, src += 2, dst += 3) {
      const std::uint32_t p = std::uint32_t{src[0]} | (std::uint32_t{src[1]} << 8);
      dst[0] = channels[2]->Value(p, 0);
      dst[1] = channels[1]->Value(p, 0);
      dst[2] = channels[0]->Value(p, 0);
    }
  }
}

void MakeChannels(const Header& h, std::optional<Channel> (&channels)[4]) {
  const bool bitfields = h.compression == kBitfields || h.compression == kAlphaBitfields;
  if (h.bitCount == 16 || (h.bitCount == 32 && bitfields)) {
    const std::uint32_t rgb555[4] = {0x7C00, 0x03E0, 0x001F, 0};
    for (int k = 0; k < 4; ++k) channels[k].emplace(bitfields ? h.masks[k] : rgb555[k]);
  }
}

// The rows of an uncompressed image as the file stores them, refused when
// the file holds fewer bytes than they need (the last row may lack its
// padding).
struct PixelData {
  std::uint64_t rowBytes = 0;    // of one row's pixels
  std::uint64_t fileStride = 0;  // from one row to the next, padded to 4 bytes
  std::uint64_t needed = 0;      // of all rows
};

PixelData CheckPixelData(const Header& h, std::uint64_t present) {
  PixelData d;
  d.rowBytes = (static_cast<std::uint64_t>(h.width) * h.bitCount + 7) / 8;
  d.fileStride = (static_cast<std::uint64_t>(h.width) * h.bitCount + 31) / 32 * 4;
  d.needed = d.fileStride * static_cast<std::uint64_t>(h.height - 1) + d.rowBytes;
  if (d.needed > present) {
    detail::Fail(kFormat, "the file holds " + std::to_string(present) + " bytes of pixel data, the header needs " +
                              std::to_string(d.needed));
  }
  return d;
}

}  // namespace

// ---- sniffing and size ------------------------------------------------------

bool IsBmp(std::span<const std::uint8_t> head) { return detail::StartsWith(head, b::kSignature); }

std::optional<ImageSize> PeekBmpSize(std::span<const std::uint8_t> bytes) {
  const mapdata::ByteReader in(bytes);
  constexpr std::size_t info = b::kFileHeaderSize;
  const std::optional<std::uint32_t> infoSize = in.U32LE(info + b::kInfoSize);
  if (!infoSize) return std::nullopt;
  if (*infoSize == b::kCoreHeaderSize) {  // OS/2 1.x: 16-bit sizes
    const std::optional<std::uint16_t> width = in.U16LE(info + b::kCoreWidth);
    const std::optional<std::uint16_t> height = in.U16LE(info + b::kCoreHeight);
    if (!width || !height) return std::nullopt;
    return ImageSize{*width, *height};
  }
  if (*infoSize < kOs2MinHeaderSize) return std::nullopt;
  const std::optional<std::int32_t> width = in.I32LE(info + b::kInfoWidth);
  const std::optional<std::int32_t> height = in.I32LE(info + b::kInfoHeight);
  if (!width || !height) return std::nullopt;
  // A negative height is a top-down bitmap of that many rows.
  return ImageSize{*width, *height < 0 ? -std::int64_t{*height} : std::int64_t{*height}};
}

std::optional<std::uint64_t> BmpBytesNeeded(std::span<const std::uint8_t> head) {
  if (!IsBmp(head)) return std::nullopt;
  try {
    const Header h = ReadHeader(mapdata::ByteReader(head));
    // RLE data says its length only by its end marker.
    if (h.compression == kRle8 || h.compression == kRle4) return std::nullopt;
    if (h.width > Bitmap::kMaxDimension || h.height > Bitmap::kMaxDimension) return std::nullopt;
    const std::uint64_t stride = (static_cast<std::uint64_t>(h.width) * h.bitCount + 31) / 32 * 4;
    return h.pixelOffset + stride * static_cast<std::uint64_t>(h.height);
  } catch (const DecodeError&) {
    return std::nullopt;
  }
}

// ---- the whole decode -------------------------------------------------------

namespace {

void CheckIndices(const Bitmap& out, const Header& h) {
  if (h.paletteEntries >= (std::uint64_t{1} << h.bitCount)) return;
  for (int y = 0; y < out.Height(); ++y) {
    if (detail::MaxIndexInRow(out.Row(y), out.Width(), h.bitCount) >= h.paletteEntries) {
      detail::Fail(kFormat, "a pixel names a colour beyond the colour table");
    }
  }
}

Bitmap ReadUncompressed(const mapdata::ByteReader& in, const Header& h, DepthLimit limit) {
  detail::CheckRaster(kFormat, h.width, h.height, OutputDepth(h), limit);
  const PixelData pixels = CheckPixelData(h, in.size() - h.pixelOffset);
  const std::uint64_t fileStride = pixels.fileStride;
  const std::uint64_t needed = pixels.needed;
  Bitmap out = detail::AllocateRaster(kFormat, h.width, h.height, OutputDepth(h), limit);
  const std::uint8_t* data = in.Bytes(h.pixelOffset, static_cast<std::size_t>(needed))->data();

  if (h.bitCount <= 8) ReadPalette(in, h, out);
  std::optional<Channel> channels[4];
  MakeChannels(h, channels);

  for (std::int64_t fileRow = 0; fileRow < h.height; ++fileRow) {
    detail::CheckStop(kFormat);
    const std::uint8_t* src = data + fileStride * static_cast<std::uint64_t>(fileRow);
    std::uint8_t* dst = out.Row(static_cast<int>(h.topDown ? fileRow : h.height - 1 - fileRow));
    ConvertRow(h, channels, src, dst);
  }
  if (h.bitCount <= 8) {
    detail::ClearRowTails(out);
    CheckIndices(out, h);
  }
  return out;
}

// Runs an RLE4 or RLE8 stream. Without a raster it only checks the stream,
// so that the raster is allocated only for data that is sound from start to
// end; with one it writes the pixels. Pixels that the stream skips (end of
// line, delta, end of bitmap) stay index 0.
//
// A run may cover the padding of its row (the row as stored uncompressed,
// to a multiple of 32 bits), as ImageMagick's encoder writes it; those pixels
// are dropped. A run beyond that is an error.
void RunRle(std::span<const std::uint8_t> data, const Header& h, Bitmap* out) {
  const bool four = h.compression == kRle4;
  const std::int64_t width = h.width;
  const std::int64_t paddedWidth = (width * h.bitCount + 31) / 32 * 32 / h.bitCount;
  const std::int64_t height = h.height;
  std::int64_t x = 0;
  std::int64_t y = 0;  // rows in file order
  std::size_t at = 0;
  auto put = [&](unsigned index) {
    if (index >= h.paletteEntries) detail::Fail(kFormat, "a pixel names a colour beyond the colour table");
    if (out != nullptr && x < width) {
      std::uint8_t* row = out->Row(static_cast<int>(h.topDown ? y : height - 1 - y));
      if (four) {
        const int shift = (x & 1) ? 0 : 4;
        row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & ~(0xF << shift)) | (index << shift));
      } else {
        row[x] = static_cast<std::uint8_t>(index);
      }
    }
    ++x;
  };
  auto startPixels = [&](std::int64_t count) {
    if (y >= height) detail::Fail(kFormat, "the RLE data runs past the last row");
    if (count > paddedWidth - x) detail::Fail(kFormat, "an RLE run runs past the end of its row");
  };
  for (std::uint64_t step = 0;; ++step) {
    if (step % kCodesBetweenStopChecks == 0) detail::CheckStop(kFormat);
    if (data.size() - at < 2) {
      if (y >= height) return;  // every row ended; the end-of-bitmap code is missing
      detail::Fail(kFormat, "the RLE data ends before the end of the bitmap");
    }
    const unsigned count = data[at];
    const unsigned value = data[at + 1];
    at += 2;
    if (count > 0) {
      startPixels(count);
      for (unsigned k = 0; k < count; ++k) put(four ? ((k & 1) ? value & 0xF : value >> 4) : value);
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++y;
        break;
      case 1:  // end of bitmap
        return;
      case 2: {  // delta
        if (data.size() - at < 2) detail::Fail(kFormat, "the RLE data ends inside a delta");
        const unsigned dx = data[at];
        const unsigned dy = data[at + 1];
        at += 2;
        if (dx > paddedWidth - x || dy > height - y) detail::Fail(kFormat, "an RLE delta moves outside the image");
        x += dx;
        y += dy;
        break;
      }
      default: {  // absolute run of `value` pixels, padded to a 16-bit boundary
        const std::size_t bytes = four ? (value + 1) / 2 : value;
        const std::size_t padded = (bytes + 1) & ~std::size_t{1};
        if (data.size() - at < bytes) detail::Fail(kFormat, "the RLE data ends inside an absolute run");
        startPixels(value);
        for (unsigned k = 0; k < value; ++k) {
          put(four ? ((k & 1) ? data[at + k / 2] & 0xF : data[at + k / 2] >> 4) : data[at + k]);
        }
        at += std::min(padded, data.size() - at);
        break;
      }
    }
  }
}

Bitmap ReadRle(const mapdata::ByteReader& in, const Header& h, DepthLimit limit) {
  const auto data = *in.Bytes(h.pixelOffset, in.size() - h.pixelOffset);
  detail::CheckRaster(kFormat, h.width, h.height, h.bitCount, limit);
  const std::uint64_t pixels = static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.height);
  if (pixels > kRlePixelsFree + kMaxRlePixelsPerByte * data.size()) {
    detail::Fail(kFormat, "the RLE data (" + std::to_string(data.size()) + " bytes) is too small for an image of " +
                              std::to_string(h.width) + " x " + std::to_string(h.height));
  }
  RunRle(data, h, nullptr);
  Bitmap out = detail::AllocateRaster(kFormat, h.width, h.height, h.bitCount, limit);
  ReadPalette(in, h, out);
  RunRle(data, h, &out);
  return out;
}

}  // namespace

Bitmap ReadBmp(std::span<const std::uint8_t> bytes, DepthLimit limit) {
  const mapdata::ByteReader in(bytes);
  const Header h = ReadHeader(in);
  if (h.compression == kRle8 || h.compression == kRle4) return ReadRle(in, h, limit);
  return ReadUncompressed(in, h, limit);
}


// ---- the row reader ---------------------------------------------------------

namespace {

// Headers and colour tables this long are read to find the rows; a file
// whose pixels start later is decoded whole.
constexpr std::uint64_t kMaxHeadBytes = std::uint64_t{16} << 20;

// The rows of an uncompressed BMP, each read from where the file keeps it:
// a bottom-up file is read from its end backwards.
class BmpRowReader : public RowReader {
 public:
  BmpRowReader(common::InputFile file, const Header& h, std::vector<Rgb> palette)
      : file_(std::move(file)), h_(h) {
    width_ = static_cast<int>(h.width);
    height_ = static_cast<int>(h.height);
    bitsPerPixel_ = OutputDepth(h);
    cropWidth_ = width_;
    palette_ = std::move(palette);
    MakeChannels(h_, channels_);
    rowBytes_ = (static_cast<std::uint64_t>(h.width) * h.bitCount + 7) / 8;
    fileStride_ = (static_cast<std::uint64_t>(h.width) * h.bitCount + 31) / 32 * 4;
    stored_.resize(static_cast<std::size_t>(rowBytes_));
  }

  void ReadRow(std::uint8_t* out) override {
    StartRow(kFormat);
    const std::int64_t fileRow = h_.topDown ? nextRow_ : h_.height - 1 - nextRow_;
    const std::uint64_t at = h_.pixelOffset + fileStride_ * static_cast<std::uint64_t>(fileRow);
    std::size_t got = 0;
    try {
      got = file_.ReadAt(at, stored_);
    } catch (const common::FileError& e) {
      detail::FailRead(kFormat, e);
    }
    if (got != stored_.size()) detail::Fail(kFormat, "the file ends inside the pixel data");
    ConvertRow(h_, channels_, stored_.data(), out);
    if (h_.bitCount <= 8) {
      ClearRowTail(out);
      if (h_.paletteEntries < (std::uint64_t{1} << h_.bitCount) &&
          detail::MaxIndexInRow(out, width_, h_.bitCount) >= h_.paletteEntries) {
        detail::Fail(kFormat, "a pixel names a colour beyond the colour table");
      }
    }
    ++nextRow_;
  }

 private:
  common::InputFile file_;
  Header h_;
  std::optional<Channel> channels_[4];
  std::uint64_t rowBytes_ = 0;
  std::uint64_t fileStride_ = 0;
  std::vector<std::uint8_t> stored_;
};

}  // namespace

std::unique_ptr<RowReader> OpenBmpRows(common::InputFile file) {
  // The headers and the colour table lie before the pixels; a file the
  // part before its pixels does not describe alone is left to the whole
  // decode, which then decides.
  std::uint8_t fileHeader[b::kFileHeaderSize] = {};
  const std::size_t got = file.ReadAt(0, fileHeader);
  const std::optional<std::uint32_t> pixelOffset =
      mapdata::ByteReader(std::span(fileHeader, got)).U32LE(b::kFilePixelOffset);
  if (!pixelOffset || *pixelOffset > kMaxHeadBytes || *pixelOffset > file.Size()) return nullptr;
  std::vector<std::uint8_t> head(*pixelOffset);
  if (file.ReadAt(0, head) != head.size()) return nullptr;
  const mapdata::ByteReader in(head);
  Header h;
  try {
    h = ReadHeader(in);
  } catch (const DecodeError&) {
    return nullptr;
  }
  if (h.compression == kRle8 || h.compression == kRle4) return nullptr;  // runs cross rows: decoded whole
  detail::CheckRaster(kFormat, h.width, h.height, OutputDepth(h), DepthLimit::kOwnDepth);
  CheckPixelData(h, file.Size() - h.pixelOffset);
  std::vector<Rgb> palette;
  if (h.bitCount <= 8) {
    Bitmap shape(static_cast<int>(h.width), 1, h.bitCount);
    ReadPalette(in, h, shape);
    palette = shape.Palette();
  }
  return std::make_unique<BmpRowReader>(std::move(file), h, std::move(palette));
}

}  // namespace imaging
