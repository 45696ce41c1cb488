// PNG. libpng reads the signature, the header and every chunk before the
// image data (the palette; the ancillary chunks, skipped or checked as
// libpng checks them), and decodes interlaced images. The image data of
// the others is inflated and unfiltered here (png_image_data.h), which is
// several times faster; whatever that reader is not sure of is handed back
// to libpng, which decodes the file from its start as it always has, so
// every file gives the pixels and the refusals libpng gives.
//
// The file's sections: the format's sniffing and size; the bytes as libpng
// reads them (the source, the check of the critical chunks' CRCs, the end at
// the last row); the steps both readers take (the header, the transforms,
// the palette, the hand-over of the image data); the whole decode; the row
// reader.

#include "imaging/png_reader.h"

#include <png.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/input_file.h"
#include "common/stop_request.h"
#include "imaging/byte_source.h"
#include "imaging/crc32.h"
#include "imaging/format_reader.h"
#include "imaging/png_image_data.h"
#include "imaging/png_layout.h"
#include "imaging/png_rows.h"
#include "imaging/row_reader.h"
#include "mapdata/byte_io.h"

namespace imaging {

// ---- sniffing and size ------------------------------------------------------

bool IsPng(std::span<const std::uint8_t> head) { return detail::StartsWith(head, png::kSignature); }

std::optional<ImageSize> PeekPngSize(std::span<const std::uint8_t> bytes) {
  const mapdata::ByteReader in(bytes);
  if (in.U32BE(png::kHeaderChunk + png::kChunkLength) != png::kHeaderLength ||
      in.U32BE(png::kHeaderChunk + png::kChunkType) != png::kHeaderType) {
    return std::nullopt;
  }
  const std::optional<std::uint32_t> width = in.U32BE(png::kHeaderData + png::kHeaderWidth);
  const std::optional<std::uint32_t> height = in.U32BE(png::kHeaderData + png::kHeaderHeight);
  if (!width || !height) return std::nullopt;
  return ImageSize{*width, *height};
}

// ---- the bytes as libpng reads them -----------------------------------------

namespace {

constexpr const char* kFormat = "PNG";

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
  std::uint64_t left = png::kSignatureSize;   // bytes of the current phase still to come
  std::uint8_t head[png::kChunkHeadSize] = {};  // length and type
  std::uint8_t stored[png::kChunkCrcSize] = {};  // the CRC the file gives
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
          Start(Phase::kCrc, png::kChunkCrcSize);
        } else if (left == 0) {
          Start(Phase::kHead, png::kChunkHeadSize);
        }
        continue;
      }
      // Single bytes: the chunk's length and type, or its stored CRC.
      std::uint8_t* into = phase == Phase::kHead ? head + (png::kChunkHeadSize - left) : stored + (png::kChunkCrcSize - left);
      *into = *p++;
      --n;
      if (--left > 0) continue;
      if (phase == Phase::kHead) {
        critical = (head[png::kChunkType] & png::kAncillaryBit) == 0;
        crc = critical ? Crc32(0, head + png::kChunkType, 4) : 0;
        const std::uint32_t length = *mapdata::ByteReader(head).U32BE(png::kChunkLength);
        if (length > 0) {
          Start(Phase::kData, length);
        } else {
          Start(Phase::kCrc, png::kChunkCrcSize);
        }
      } else {
        if (critical && *mapdata::ByteReader(stored).U32BE(0) != crc) return false;
        Start(Phase::kHead, png::kChunkHeadSize);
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
    for (std::size_t i = png::kChunkType; i < png::kChunkHeadSize; ++i) {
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

// What libpng's callbacks reach. It lives outside the frames that call
// setjmp, so that libpng's error jumps pass over no C++ object.
struct Source {
  explicit Source(std::span<const std::uint8_t> data) : bytes(data) {}
  explicit Source(const common::InputFile& file) : bytes(file) {}

  ByteSource bytes;
  char message[200] = {};
  ChunkCheck check;
  // Rows still to be decoded, over every pass of an interlaced image. Once
  // the last is complete the image is, whatever data follows it: libpng
  // would go on inflating what is left of the image data (a few bytes of a
  // file can stand for gigabytes of it) and reading its chunks, so the next
  // read after the last row ends the decode, as a success.
  std::uint64_t rowsLeft = 0;
  bool complete = false;

  // Back to the start of the bytes, for libpng to read them anew.
  void Restart() {
    bytes.Seek(0);
    message[0] = 0;
    check = ChunkCheck{};
    rowsLeft = 0;
    complete = false;
  }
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
// ends before, or cannot be read).
bool ReadRaw(Source* source, std::uint8_t* out, std::size_t count) { return source->bytes.Read(out, count) == count; }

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

}  // namespace

// ---- the steps both readers take --------------------------------------------

namespace {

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

// The compressed image data the file holds, summed over its IDAT chunks;
// readHead(at, head) gives the length and type of the chunk at an offset,
// without moving the position the decode reads from.
template <typename ReadHead>
std::uint64_t ImageDataBytes(std::uint64_t size, ReadHead readHead) {
  std::uint64_t total = 0;
  std::uint64_t at = png::kSignatureSize;
  while (at + png::kChunkHeadSize <= size) {
    std::uint8_t head[png::kChunkHeadSize];
    if (!readHead(at, head)) break;
    const mapdata::ByteReader in(head);
    const std::uint32_t length = *in.U32BE(png::kChunkLength);
    const std::uint32_t type = *in.U32BE(png::kChunkType);
    const std::uint64_t present = std::min<std::uint64_t>(length, size - at - png::kChunkHeadSize);
    if (type == png::kImageDataType) total += present;
    if (type == png::kEndType || present < length) break;
    at += png::kChunkOverhead + present;
  }
  return total;
}

std::uint64_t ImageDataBytes(std::span<const std::uint8_t> bytes) {
  return ImageDataBytes(bytes.size(), [&](std::uint64_t at, std::uint8_t* head) {
    std::memcpy(head, bytes.data() + at, png::kChunkHeadSize);
    return true;
  });
}

std::uint64_t ImageDataBytes(const common::InputFile& file) {
  return ImageDataBytes(file.Size(), [&](std::uint64_t at, std::uint8_t* head) {
    return file.ReadAt(at, {head, png::kChunkHeadSize}) == png::kChunkHeadSize;
  });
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

[[noreturn]] void FailDecode(const Source& source) {
  detail::Fail(kFormat, source.message[0] != 0 ? source.message : "cannot be decoded");
}

// The header, refused before anything is allocated when its raster is beyond
// the limits or beyond what the image data (compressedBytes()) can inflate
// to, and the transforms of the delivered layout set. Returns the row length
// libpng writes.
template <typename CompressedBytes>
png_size_t Start(const ReadStruct& read, const Source& source, Shape& shape, DepthLimit limit,
                 CompressedBytes compressedBytes) {
  if (read.png() == nullptr || read.info() == nullptr) detail::Fail(kFormat, "out of memory");
  if (!ReadShape(read.png(), read.info(), &shape)) FailDecode(source);
  detail::CheckRaster(kFormat, shape.width, shape.height, DeliveredDepth(shape), limit);
  const std::uint64_t pixelBytes =
      (std::uint64_t{shape.width} * static_cast<std::uint64_t>(StoredBitsPerPixel(shape)) + 7) / 8 * shape.height;
  const std::uint64_t compressed = compressedBytes();
  if (pixelBytes > compressed * kMaxInflateRatio) {
    detail::Fail(kFormat, "the file holds " + std::to_string(compressed) +
                              " bytes of image data, too few for an image of " + std::to_string(shape.width) + " x " +
                              std::to_string(shape.height));
  }
  const png_size_t rowBytes = SetTransforms(read.png(), read.info(), &shape);
  if (rowBytes == 0) FailDecode(source);
  return rowBytes;
}

// The palette of the image into out's: the PNG's own, or gray levels for a
// gray image of 8 bits or less. Returns the entries of the PNG's own palette
// (0 for gray).
int SetPalette(const ReadStruct& read, const Shape& shape, Bitmap& out) {
  int entries = 0;
  if (shape.colourType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp palette = nullptr;
    if (png_get_PLTE(read.png(), read.info(), &palette, &entries) == 0) detail::Fail(kFormat, "the palette is missing");
    entries = std::min<int>(entries, static_cast<int>(out.Palette().size()));
    for (int i = 0; i < entries; ++i) out.Palette()[i] = Rgb{palette[i].red, palette[i].green, palette[i].blue};
  } else if (out.BitsPerPixel() <= 8) {
    detail::SetGrayPalette(out);
  }
  return entries;
}

// Whether a row may name a colour beyond the palette, and must be looked at.
bool MayExceedPalette(const Shape& shape, int entries) {
  return shape.colourType == PNG_COLOR_TYPE_PALETTE && entries < (1 << shape.bitDepth);
}

std::atomic<std::uint64_t> handOvers{0};

png::StoredLayout StoredLayoutOf(const Shape& shape) {
  return png::StoredLayout{shape.width, shape.bitDepth, shape.colourType};
}

// The image data, taken over from libpng where it stopped: right after the
// head of the first IDAT chunk, which png_read_info reads last. Null for an
// interlaced image, left to libpng.
std::unique_ptr<png::ImageData> TakeImageData(Source& source, const Shape& shape) {
  if (shape.interlace != PNG_INTERLACE_NONE) return nullptr;
  const ChunkCheck& check = source.check;
  std::uint64_t dataLeft = 0;
  if (check.phase == ChunkCheck::Phase::kData) {
    dataLeft = check.left;
  } else if (check.phase != ChunkCheck::Phase::kCrc || check.left != png::kChunkCrcSize) {
    return nullptr;
  }
  if (*mapdata::ByteReader(check.head).U32BE(png::kChunkType) != png::kImageDataType) return nullptr;
  return std::make_unique<png::ImageData>(source.bytes, static_cast<std::uint32_t>(dataLeft), check.crc,
                                          StoredLayoutOf(shape), shape.height);
}

// No check of the image data's size against the raster, for a reader that
// allocates no raster.
std::uint64_t AnyImageDataBytes() { return std::numeric_limits<std::uint64_t>::max() / kMaxInflateRatio; }

}  // namespace

// ---- the whole decode -------------------------------------------------------

namespace {

bool ReadRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return static_cast<Source*>(png_get_io_ptr(png))->complete;
  // Handles every pass of an interlaced image. The end chunk is not read: the
  // image is complete without it.
  png_read_image(png, rows);
  return true;
}

// The rows of the image data read here; false on a doubt, when the file is
// to be decoded by libpng.
bool ReadOwnRows(png::ImageData& data, const Shape& shape, Bitmap& out) {
  const png::StoredLayout layout = StoredLayoutOf(shape);
  for (int y = 0; y < out.Height(); ++y) {
    detail::CheckStop(kFormat);
    const std::uint8_t* row = data.NextRow();
    if (row == nullptr) return false;
    png::DeliverRow(layout, row, out.Row(y));
  }
  return true;
}

// The whole decode, its image data read here when ownData; nothing on a
// doubt of that reader.
template <typename CompressedBytes>
std::optional<Bitmap> ReadPngFrom(Source& source, DepthLimit limit, CompressedBytes compressedBytes, bool ownData) {
  ReadStruct read(&source);
  Shape shape{};
  const png_size_t rowBytes = Start(read, source, shape, limit, compressedBytes);
  const int depth = DeliveredDepth(shape);
  Bitmap out = detail::AllocateRaster(kFormat, shape.width, shape.height, depth, limit);
  if (rowBytes != out.Stride()) detail::Fail(kFormat, "unexpected row layout");
  const int entries = SetPalette(read, shape, out);

  std::unique_ptr<png::ImageData> data = ownData ? TakeImageData(source, shape) : nullptr;
  if (data != nullptr) {
    if (!ReadOwnRows(*data, shape, out)) return std::nullopt;
  } else {
    std::vector<png_bytep> rows(shape.height);
    for (png_uint_32 y = 0; y < shape.height; ++y) rows[y] = out.Row(static_cast<int>(y));
    if (!ReadRows(read.png(), rows.data())) FailDecode(source);
  }
  detail::ClearRowTails(out);

  if (MayExceedPalette(shape, entries)) {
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
  auto source = std::make_unique<Source>(bytes);
  std::optional<Bitmap> out = ReadPngFrom(*source, limit, [&] { return ImageDataBytes(bytes); }, true);
  if (out) return std::move(*out);
  ++handOvers;
  source->Restart();
  return *ReadPngFrom(*source, limit, [&] { return ImageDataBytes(bytes); }, false);
}

Bitmap ReadPngFile(const common::InputFile& file, DepthLimit limit) {
  auto source = std::make_unique<Source>(file);
  return source->bytes.Guarded(kFormat, [&] {
    std::optional<Bitmap> out = ReadPngFrom(*source, limit, [&] { return ImageDataBytes(file); }, true);
    if (out) return std::move(*out);
    ++handOvers;
    source->Restart();
    return *ReadPngFrom(*source, limit, [&] { return ImageDataBytes(file); }, false);
  });
}

std::uint64_t PngHandOvers() { return handOvers.load(); }

Bitmap ReadPngWithLibpng(std::span<const std::uint8_t> bytes, DepthLimit limit) {
  auto source = std::make_unique<Source>(bytes);
  return *ReadPngFrom(*source, limit, [&] { return ImageDataBytes(bytes); }, false);
}

// ---- the row reader ---------------------------------------------------------

namespace {

bool ReadOneRow(png_structp png, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return static_cast<Source*>(png_get_io_ptr(png))->complete;
  png_read_row(png, row, nullptr);
  return true;
}

// The rows of a PNG that is not interlaced, from the image data read here
// or, after a doubt of that reader, one png_read_row at a time, with the
// checks of the whole decode applied to each row as it comes. The chunks
// are walked only as far as the rows read need: a region at the top of a
// large file reads the top of the file.
class PngRowReader : public RowReader {
 public:
  explicit PngRowReader(common::InputFile file)
      : file_(std::move(file)), source_(file_), read_(std::make_unique<ReadStruct>(&source_)) {
    source_.bytes.Guarded(kFormat, [&] { Open(); });
  }

  void ReadRow(std::uint8_t* out) override {
    source_.bytes.Guarded(kFormat, [&] { Next(out); });
  }

 private:
  void Open() {
    const png_size_t rowBytes = Start(*read_, source_, shape_, DepthLimit::kOwnDepth, AnyImageDataBytes);
    if (shape_.interlace != PNG_INTERLACE_NONE) detail::Fail(kFormat, "interlaced rows cannot be read one by one");
    bitsPerPixel_ = DeliveredDepth(shape_);
    width_ = static_cast<int>(shape_.width);
    height_ = static_cast<int>(shape_.height);
    cropWidth_ = width_;
    // A one-row bitmap gives the palette and the row length exactly as the
    // whole decode's raster has them.
    Bitmap shape(width_, 1, bitsPerPixel_);
    if (rowBytes != shape.Stride()) detail::Fail(kFormat, "unexpected row layout");
    entries_ = SetPalette(*read_, shape_, shape);
    palette_ = shape.Palette();
    data_ = TakeImageData(source_, shape_);
  }

  // libpng reads the file anew and passes over the rows already given.
  void HandToLibpng() {
    ++handOvers;
    data_.reset();
    source_.Restart();
    read_ = std::make_unique<ReadStruct>(&source_);
    Shape shape{};
    Start(*read_, source_, shape, DepthLimit::kOwnDepth, AnyImageDataBytes);
    std::vector<std::uint8_t> row(RowBytes());
    for (int y = 0; y < nextRow_; ++y) {
      if (!ReadOneRow(read_->png(), row.data())) FailDecode(source_);
    }
  }

  void Next(std::uint8_t* out) {
    StartRow(kFormat);
    const std::uint8_t* own = data_ != nullptr ? data_->NextRow() : nullptr;
    if (own != nullptr) {
      png::DeliverRow(StoredLayoutOf(shape_), own, out);
    } else {
      if (data_ != nullptr) HandToLibpng();
      if (!ReadOneRow(read_->png(), out)) FailDecode(source_);
    }
    ++nextRow_;
    ClearRowTail(out);
    if (MayExceedPalette(shape_, entries_) &&
        detail::MaxIndexInRow(out, width_, bitsPerPixel_) >= static_cast<unsigned>(entries_)) {
      detail::Fail(kFormat, "a pixel names a colour beyond the palette");
    }
  }

  common::InputFile file_;
  Source source_;
  std::unique_ptr<ReadStruct> read_;
  std::unique_ptr<png::ImageData> data_;
  Shape shape_{};
  int entries_ = 0;
};

}  // namespace

std::unique_ptr<RowReader> OpenPngRows(common::InputFile file) {
  // Interlaced rows are complete only after the last pass: such a file is
  // left to the whole decode. Its shape is read from a second look at the
  // header, which costs a few bytes.
  constexpr std::size_t kInterlace = png::kHeaderData + png::kHeaderInterlace;
  std::uint8_t head[kInterlace + 1] = {};
  if (file.ReadAt(0, head) == sizeof head && head[kInterlace] != 0) return nullptr;
  return std::make_unique<PngRowReader>(std::move(file));
}

}  // namespace imaging
