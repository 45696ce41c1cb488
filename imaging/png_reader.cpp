#include "imaging/png_reader.h"

#include <png.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "common/input_file.h"
#include "common/stop_request.h"
#include "imaging/crc32.h"
#include "imaging/format_reader.h"
#include "imaging/row_reader.h"
#include "mapdata/byte_io.h"

namespace imaging {
namespace {

constexpr const char* kFormat = "PNG";

constexpr std::size_t kSignatureSize = 8;
constexpr std::size_t kChunkOverhead = 12;  // length, type, CRC
// The most that deflate can expand: one bit each for a length code of 258
// and its distance code.
constexpr std::uint64_t kMaxInflateRatio = 1032;

// The CRCs of the critical chunks (the header, the palette, the image data),
// checked here on the bytes as libpng reads them rather than by libpng, whose
// table-driven CRC costs a few percent of a large decode. A chunk whose CRC
// does not match fails where libpng would fail it, with libpng's message.
// Ancillary chunks are left to libpng, which warns and skips them.
struct ChunkCheck {
  enum class Phase { kSignature, kHead, kData, kCrc };
  Phase phase = Phase::kSignature;
  std::uint64_t left = kSignatureSize;  // bytes of the current phase still to come
  std::uint8_t head[8] = {};            // length and type
  std::uint8_t stored[4] = {};          // the CRC the file gives
  std::uint32_t crc = 0;
  bool critical = false;

  // False when the bytes complete a critical chunk whose CRC differs.
  bool Feed(const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
      if (phase == Phase::kSignature || phase == Phase::kData) {
        // Runs of bytes: passed over, or taken into the chunk's CRC.
        const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(n, left));
        if (phase == Phase::kData && critical) crc = Crc32(crc, p, part);
        p += part;
        n -= part;
        left -= part;
        if (left == 0 && phase == Phase::kData) {
          Start(Phase::kCrc, 4);
        } else if (left == 0) {
          Start(Phase::kHead, 8);
        }
        continue;
      }
      // Single bytes: the chunk's length and type, or its stored CRC.
      std::uint8_t* into = phase == Phase::kHead ? head + (8 - left) : stored + (4 - left);
      *into = *p++;
      --n;
      if (--left > 0) continue;
      if (phase == Phase::kHead) {
        critical = (head[4] & 0x20) == 0;
        crc = critical ? Crc32(0, head + 4, 4) : 0;
        const std::uint32_t length = *mapdata::ByteReader(head).U32BE(0);
        if (length > 0) {
          Start(Phase::kData, length);
        } else {
          Start(Phase::kCrc, 4);
        }
      } else {
        if (critical && *mapdata::ByteReader(stored).U32BE(0) != crc) return false;
        Start(Phase::kHead, 8);
      }
    }
    return true;
  }

  void Start(Phase next, std::uint64_t bytes) {
    phase = next;
    left = bytes;
  }

  // "IDAT: CRC error", the chunk's name written as libpng writes it.
  void Message(char* out, std::size_t size) const {
    char name[17] = {};
    std::size_t at = 0;
    for (int i = 4; i < 8; ++i) {
      const unsigned c = head[i];
      if (c < 65 || c > 122 || (c > 90 && c < 97)) {
        std::snprintf(name + at, sizeof name - at, "[%02X]", c);
        at += 4;
      } else {
        name[at++] = static_cast<char>(c);
      }
    }
    std::snprintf(out, size, "%s: CRC error", name);
  }
};

// Everything that crosses libpng's error jumps is plain data: the C++
// objects of a decode live in ReadPng, outside the frames that call setjmp.
struct Source {
  const std::uint8_t* data;  // the whole file in memory, or null when read from fd
  std::size_t size;
  std::size_t at;
  char message[200];
  // Reading from a file descriptor, through a buffer, so that a large file
  // never has to be held whole beside its decoded raster.
  int fd = -1;
  std::size_t bufferAt = 0;
  std::size_t bufferEnd = 0;
  std::uint8_t buffer[1 << 16];
  ChunkCheck check;
  // Rows still to be decoded, over every pass of an interlaced image. Once
  // the last is complete the image is, whatever data follows it: libpng
  // would go on inflating what is left of the image data (a few bytes of a
  // file can stand for gigabytes of it) and reading its chunks, so the next
  // read after the last row ends the decode, as a success.
  std::uint64_t rowsLeft = 0;
  bool complete = false;
};

struct Shape {
  png_uint_32 width;
  png_uint_32 height;
  int bitDepth;
  int colourType;
  int interlace;
};

void OnError(png_structp png, png_const_charp message) {
  auto* source = static_cast<Source*>(png_get_error_ptr(png));
  std::snprintf(source->message, sizeof source->message, "%s", message);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void CheckRead(png_structp png, Source* source, const std::uint8_t* bytes, std::size_t count) {
  if (!source->check.Feed(bytes, count)) {
    char message[64];
    source->check.Message(message, sizeof message);
    png_error(png, message);
  }
}

// The decoded rows cannot be told apart as data is read: libpng hands each
// one, after its transforms, to this, before the row is complete.
void OnRow(png_structp png, png_row_infop, png_bytep) {
  auto* source = static_cast<Source*>(png_get_io_ptr(png));
  if (common::StopRequested()) png_error(png, "stopped");
  if (source->rowsLeft > 0 && --source->rowsLeft == 0) source->complete = true;
}

// Rows decoded for an image: each pass of an interlaced image holds its own
// rows of its own columns, and a pass without columns is passed over.
std::uint64_t RowsToDecode(const Shape& s) {
  if (s.interlace == PNG_INTERLACE_NONE) return s.height;
  std::uint64_t rows = 0;
  for (int pass = 0; pass < 7; ++pass) {
    if (PNG_PASS_COLS(s.width, pass) > 0) rows += PNG_PASS_ROWS(s.height, pass);
  }
  return rows;
}

// The next bytes of the file into out, all of them (false when the file
// ends before).
bool ReadRaw(Source* source, std::uint8_t* out, std::size_t count) {
  if (source->fd < 0) {
    if (count > source->size - source->at) return false;
    std::memcpy(out, source->data + source->at, count);
    source->at += count;
    return true;
  }
  while (count > 0) {
    if (source->bufferAt == source->bufferEnd) {
      const ssize_t n = ::read(source->fd, source->buffer, sizeof source->buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      source->bufferAt = 0;
      source->bufferEnd = static_cast<std::size_t>(n);
    }
    const std::size_t part = std::min(count, source->bufferEnd - source->bufferAt);
    std::memcpy(out, source->buffer + source->bufferAt, part);
    source->bufferAt += part;
    out += part;
    count -= part;
  }
  return true;
}

// After the last row: the chunk that held its data is read to its end and
// its CRC checked, as every chunk of the image's data is, without inflating
// what it holds beyond the image; nothing after that chunk is read.
[[noreturn]] void EndAtLastRow(png_structp png, Source* source) {
  std::uint8_t part[4096];
  while (source->check.phase == ChunkCheck::Phase::kData || source->check.phase == ChunkCheck::Phase::kCrc) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof part, source->check.left));
    if (!ReadRaw(source, part, n)) {
      source->complete = false;
      png_error(png, "the file ends early");
    }
    if (!source->check.Feed(part, n)) {
      source->complete = false;
      char message[64];
      source->check.Message(message, sizeof message);
      png_error(png, message);
    }
  }
  png_error(png, "complete");
}

void OnRead(png_structp png, png_bytep out, png_size_t count) {
  auto* source = static_cast<Source*>(png_get_io_ptr(png));
  // Whatever libpng would read after the last row is no part of the image.
  if (source->complete) EndAtLastRow(png, source);
  if (!ReadRaw(source, out, count)) png_error(png, "the file ends early");
  CheckRead(png, source, out, count);
}

// Ancillary chunks that change nothing in the delivered pixels; skipping them
// saves their decompression and keeps their parsers out of reach.
const png_byte kIgnoredChunks[] =
    "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0sTER\0tEXt\0tIME\0tRNS\0zTXt";

bool ReadShape(png_structp png, png_infop info, Shape* shape) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks, (sizeof kIgnoredChunks) / 5);
  png_set_user_limits(png, static_cast<png_uint_32>(Bitmap::kMaxDimension),
                      static_cast<png_uint_32>(Bitmap::kMaxDimension));
  png_read_info(png, info);
  png_get_IHDR(png, info, &shape->width, &shape->height, &shape->bitDepth, &shape->colourType, &shape->interlace,
               nullptr, nullptr);
  return true;
}

// Sets the transforms that give the delivered layout; returns the row length
// libpng will then write, or 0 on an error.
png_size_t SetTransforms(png_structp png, png_infop info, const Shape* shape) {
  if (setjmp(png_jmpbuf(png))) return 0;
  static_cast<Source*>(png_get_io_ptr(png))->rowsLeft = RowsToDecode(*shape);
  png_set_read_user_transform_fn(png, OnRow);
  if (shape->bitDepth == 16) png_set_scale_16(png);
  switch (shape->colourType) {
    case PNG_COLOR_TYPE_PALETTE:
      if (shape->bitDepth == 2) png_set_packing(png);
      break;
    case PNG_COLOR_TYPE_GRAY:
      if (shape->bitDepth == 2) png_set_expand_gray_1_2_4_to_8(png);
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: png_set_gray_to_rgb(png); break;
    default: png_set_bgr(png); break;
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return png_get_rowbytes(png, info);
}

bool ReadRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return static_cast<Source*>(png_get_io_ptr(png))->complete;
  // Handles every pass of an interlaced image. The end chunk is not read: the
  // image is complete without it.
  png_read_image(png, rows);
  return true;
}

int DeliveredDepth(const Shape& s) {
  switch (s.colourType) {
    case PNG_COLOR_TYPE_PALETTE:
    case PNG_COLOR_TYPE_GRAY: return s.bitDepth == 1 || s.bitDepth == 4 ? s.bitDepth : 8;
    case PNG_COLOR_TYPE_RGB: return 24;
    default: return 32;
  }
}

int StoredBitsPerPixel(const Shape& s) {
  switch (s.colourType) {
    case PNG_COLOR_TYPE_RGB: return 3 * s.bitDepth;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2 * s.bitDepth;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4 * s.bitDepth;
    default: return s.bitDepth;
  }
}

// The compressed image data the file holds, summed over its IDAT chunks.
std::uint64_t ImageDataBytes(std::span<const std::uint8_t> bytes) {
  const mapdata::ByteReader in(bytes);
  std::uint64_t total = 0;
  std::size_t at = kSignatureSize;
  while (in.Has(at, 8)) {
    const std::uint32_t length = *in.U32BE(at);
    const auto type = *in.Bytes(at + 4, 4);
    const std::size_t present = std::min<std::size_t>(length, in.size() - at - 8);
    if (std::equal(type.begin(), type.end(), "IDAT")) total += present;
    if (std::equal(type.begin(), type.end(), "IEND") || present < length) break;
    at += kChunkOverhead + present;
  }
  return total;
}

// The same sum for a file read through its descriptor, without moving the
// file position the decode reads from.
std::uint64_t ImageDataBytes(int fd, std::uint64_t fileSize) {
  std::uint64_t total = 0;
  std::uint64_t at = kSignatureSize;
  while (at + 8 <= fileSize) {
    std::uint8_t head[8];
    if (::pread(fd, head, sizeof head, static_cast<off_t>(at)) != static_cast<ssize_t>(sizeof head)) break;
    const mapdata::ByteReader in(head);
    const std::uint32_t length = *in.U32BE(0);
    const std::uint64_t present = std::min<std::uint64_t>(length, fileSize - at - 8);
    if (std::equal(head + 4, head + 8, "IDAT")) total += present;
    if (std::equal(head + 4, head + 8, "IEND") || present < length) break;
    at += kChunkOverhead + present;
  }
  return total;
}

class ReadStruct {
 public:
  explicit ReadStruct(Source* source) {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, source, OnError, OnWarning);
    if (png_ == nullptr) return;
    info_ = png_create_info_struct(png_);
    png_set_read_fn(png_, source, OnRead);
    // The critical chunks' CRCs are checked as they are read (ChunkCheck).
    png_set_crc_action(png_, PNG_CRC_QUIET_USE, PNG_CRC_DEFAULT);
  }
  ~ReadStruct() { png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr); }
  ReadStruct(const ReadStruct&) = delete;
  ReadStruct& operator=(const ReadStruct&) = delete;
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

}  // namespace

namespace {

template <typename CompressedBytes>
Bitmap ReadPngFrom(Source& source, DepthLimit limit, CompressedBytes compressedBytes) {
  ReadStruct read(&source);
  if (read.png() == nullptr || read.info() == nullptr) detail::Fail(kFormat, "out of memory");
  auto failed = [&]() -> std::string { return source.message[0] != 0 ? source.message : "cannot be decoded"; };

  Shape shape{};
  if (!ReadShape(read.png(), read.info(), &shape)) detail::Fail(kFormat, failed());
  const int depth = DeliveredDepth(shape);
  detail::CheckRaster(kFormat, shape.width, shape.height, depth, limit);
  const std::uint64_t pixelBytes =
      (std::uint64_t{shape.width} * static_cast<std::uint64_t>(StoredBitsPerPixel(shape)) + 7) / 8 * shape.height;
  const std::uint64_t compressed = compressedBytes();
  if (pixelBytes > compressed * kMaxInflateRatio) {
    detail::Fail(kFormat, "the file holds " + std::to_string(compressed) +
                              " bytes of image data, too few for an image of " + std::to_string(shape.width) + " x " +
                              std::to_string(shape.height));
  }

  const png_size_t rowBytes = SetTransforms(read.png(), read.info(), &shape);
  if (rowBytes == 0) detail::Fail(kFormat, failed());
  Bitmap out = detail::AllocateRaster(kFormat, shape.width, shape.height, depth, limit);
  if (rowBytes != out.Stride()) detail::Fail(kFormat, "unexpected row layout");

  int entries = 0;  // of the PNG's own palette
  if (shape.colourType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp palette = nullptr;
    if (png_get_PLTE(read.png(), read.info(), &palette, &entries) == 0) detail::Fail(kFormat, "the palette is missing");
    entries = std::min<int>(entries, static_cast<int>(out.Palette().size()));
    for (int i = 0; i < entries; ++i) out.Palette()[i] = Rgb{palette[i].red, palette[i].green, palette[i].blue};
  } else if (depth <= 8) {
    detail::SetGrayPalette(out);
  }

  std::vector<png_bytep> rows(shape.height);
  for (png_uint_32 y = 0; y < shape.height; ++y) rows[y] = out.Row(static_cast<int>(y));
  if (!ReadRows(read.png(), rows.data())) detail::Fail(kFormat, failed());
  detail::ClearRowTails(out);

  if (shape.colourType == PNG_COLOR_TYPE_PALETTE && entries < (1 << shape.bitDepth)) {
    for (int y = 0; y < out.Height(); ++y) {
      if (detail::MaxIndexInRow(out.Row(y), out.Width(), depth) >= static_cast<unsigned>(entries)) {
        detail::Fail(kFormat, "a pixel names a colour beyond the palette");
      }
    }
  }
  return out;
}

}  // namespace

Bitmap ReadPng(std::span<const std::uint8_t> bytes, DepthLimit limit) {
  auto source = std::make_unique<Source>();
  source->data = bytes.data();
  source->size = bytes.size();
  return ReadPngFrom(*source, limit, [&] { return ImageDataBytes(bytes); });
}

Bitmap ReadPngFile(int fd, std::uint64_t fileSize, DepthLimit limit) {
  auto source = std::make_unique<Source>();
  source->fd = fd;
  return ReadPngFrom(*source, limit, [&] { return ImageDataBytes(fd, fileSize); });
}

}  // namespace imaging

namespace imaging {
namespace {

bool ReadOneRow(png_structp png, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return static_cast<Source*>(png_get_io_ptr(png))->complete;
  png_read_row(png, row, nullptr);
  return true;
}

// The rows of a PNG that is not interlaced, one png_read_row at a time, with
// the checks of the whole decode applied to each row as it comes.
class PngRowReader : public RowReader {
 public:
  PngRowReader(common::InputFile file, std::unique_ptr<Source> source)
      : file_(std::move(file)), source_(std::move(source)), read_(source_.get()) {
    if (read_.png() == nullptr || read_.info() == nullptr) detail::Fail(kFormat, "out of memory");
    if (!ReadShape(read_.png(), read_.info(), &shape_)) detail::Fail(kFormat, Failed());
    if (shape_.interlace != PNG_INTERLACE_NONE) detail::Fail(kFormat, "interlaced rows cannot be read one by one");
    bitsPerPixel_ = DeliveredDepth(shape_);
    detail::CheckRaster(kFormat, shape_.width, shape_.height, bitsPerPixel_, DepthLimit::kOwnDepth);
    const std::uint64_t pixelBytes =
        (std::uint64_t{shape_.width} * static_cast<std::uint64_t>(StoredBitsPerPixel(shape_)) + 7) / 8 * shape_.height;
    const std::uint64_t compressed = ImageDataBytes(file_.Descriptor(), file_.Size());
    if (pixelBytes > compressed * kMaxInflateRatio) {
      detail::Fail(kFormat, "the file holds " + std::to_string(compressed) +
                                " bytes of image data, too few for an image of " + std::to_string(shape_.width) +
                                " x " + std::to_string(shape_.height));
    }
    const png_size_t rowBytes = SetTransforms(read_.png(), read_.info(), &shape_);
    if (rowBytes == 0) detail::Fail(kFormat, Failed());
    width_ = static_cast<int>(shape_.width);
    height_ = static_cast<int>(shape_.height);
    cropWidth_ = width_;
    // A one-row bitmap gives the palette and the row length exactly as the
    // whole decode's raster has them.
    Bitmap shape(width_, 1, bitsPerPixel_);
    if (rowBytes != shape.Stride()) detail::Fail(kFormat, "unexpected row layout");
    if (shape_.colourType == PNG_COLOR_TYPE_PALETTE) {
      png_colorp palette = nullptr;
      if (png_get_PLTE(read_.png(), read_.info(), &palette, &entries_) == 0) detail::Fail(kFormat, "the palette is missing");
      entries_ = std::min<int>(entries_, static_cast<int>(shape.Palette().size()));
      for (int i = 0; i < entries_; ++i) shape.Palette()[i] = Rgb{palette[i].red, palette[i].green, palette[i].blue};
    } else if (bitsPerPixel_ <= 8) {
      detail::SetGrayPalette(shape);
    }
    palette_ = shape.Palette();
    scratch_ = std::move(shape);
  }

  void SkipRows(int count) override {
    for (int k = 0; k < count; ++k) ReadRow(scratch_.Row(0));
  }

  void ReadRow(std::uint8_t* out) override {
    if (nextRow_ >= height_) detail::Fail(kFormat, "no rows beyond the last");
    if (!ReadOneRow(read_.png(), out)) detail::Fail(kFormat, Failed());
    ++nextRow_;
    const int bits = bitsPerPixel_;
    if (bits < 8 && (width_ * bits) % 8 != 0) {
      // The bits beyond the last pixel, as the whole decode clears them.
      const int used = (width_ * bits) % 8;
      out[scratch_.Stride() - 1] &= static_cast<std::uint8_t>(0xFF << (8 - used));
    }
    if (shape_.colourType == PNG_COLOR_TYPE_PALETTE && entries_ < (1 << shape_.bitDepth) &&
        detail::MaxIndexInRow(out, width_, bits) >= static_cast<unsigned>(entries_)) {
      detail::Fail(kFormat, "a pixel names a colour beyond the palette");
    }
  }

 private:
  std::string Failed() const { return source_->message[0] != 0 ? source_->message : "cannot be decoded"; }

  common::InputFile file_;
  std::unique_ptr<Source> source_;
  ReadStruct read_;
  Shape shape_{};
  int entries_ = 0;
  Bitmap scratch_;
};

}  // namespace

std::unique_ptr<RowReader> OpenPngRows(common::InputFile file) {
  auto source = std::make_unique<Source>();
  source->fd = file.Descriptor();
  // Interlaced rows are complete only after the last pass: such a file is
  // left to the whole decode. Its shape is read from a second look at the
  // header, which costs a few bytes.
  std::uint8_t head[29] = {};
  if (file.ReadAt(0, head) == sizeof head && head[28] != 0) return nullptr;
  return std::make_unique<PngRowReader>(std::move(file), std::move(source));
}

}  // namespace imaging
