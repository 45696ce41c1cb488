#include "imaging/png_image_data.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "imaging/byte_source.h"
#include "imaging/crc32.h"
#include "imaging/deflate_check.h"
#include "imaging/png_layout.h"
#include "mapdata/byte_io.h"

namespace imaging::png {

namespace {

// The output of a batch of rows: large enough that a call into the inflater
// does much work, small enough to stay in the processor's cache.
constexpr std::size_t kBatchBytes = std::size_t{256} << 10;
// Room after the buffer's last row for the loads of the vector filters.
constexpr std::size_t kSlack = 16;
// The most input the inflater is given at a time, so that the bytes it reads
// reach the walk of the block headers on its own thread while the batch
// still inflates.
constexpr std::size_t kInputStep = std::size_t{16} << 10;
// The smallest image (its raw bytes) whose block headers are walked on a
// thread of their own rather than between the calls to the inflater.
constexpr std::uint64_t kConcurrentWalk = std::uint64_t{4} << 20;

// The zlib header: the method (deflate, 8) and the window (2^(8 + n)
// bytes, n at most 7) in the first byte; the check that makes both bytes a
// multiple of 31 and the preset dictionary flag in the second. Returns the
// window's bits, or 0 for a header this reader leaves to libpng.
constexpr unsigned kDeflateMethod = 8;
constexpr unsigned kLargestWindow = 7;
constexpr unsigned kPresetDictionary = 0x20;

unsigned WindowBits(std::uint8_t cmf, std::uint8_t flg) {
  const bool plain = ((unsigned{cmf} << 8) | flg) % 31 == 0 && (cmf & 0x0F) == kDeflateMethod &&
                     (cmf >> 4) <= kLargestWindow && (flg & kPresetDictionary) == 0;
  return plain ? (cmf >> 4) + 8 : 0;
}

}  // namespace

std::uint64_t ImageData::ChunkLimit(const StoredLayout& layout, std::uint32_t height) {
  // libpng refuses an IDAT chunk longer than the raw rows with a stored
  // block's overhead for every 32 KiB or so of them (or than its own limit
  // of chunks, when that is larger).
  constexpr std::uint64_t kMax = 0x7FFFFFFF;
  std::uint64_t rowFactor = std::uint64_t{layout.width} * static_cast<std::uint64_t>(SamplesPerPixel(layout.colourType)) *
                                (layout.bitDepth > 8 ? 2 : 1) +
                            1;
  std::uint64_t limit = std::uint64_t{height} * rowFactor;
  if (limit > kMax) return kMax;
  rowFactor = std::min<std::uint64_t>(rowFactor, 32566);
  limit += 6 + 5 * (limit / rowFactor + 1);
  return std::min(limit, kMax);
}

ImageData::ImageData(ByteSource& bytes, std::uint32_t dataLeft, std::uint32_t crc, const StoredLayout& layout,
                     std::uint32_t height)
    : bytes_(bytes),
      left_(dataLeft),
      crc_(crc),
      chunkLimit_(ChunkLimit(layout, height)),
      layout_(layout),
      height_(height),
      rowBytes_(StoredRowBytes(layout)),
      stride_(rowBytes_ + 1),
      distance_(FilterDistance(layout)),
      state_(std::make_unique<inflate_state>()) {
  isal_inflate_init(state_.get());
  // Raw deflate after the header read here, with the Adler-32 that follows
  // the stream checked against the inflated bytes.
  state_->crc_flag = ISAL_ZLIB_NO_HDR_VER;
  check_ = std::make_unique<DeflateCheckThread>(std::uint64_t{height_} * stride_ >= kConcurrentWalk);
  batchRows_ = std::max<std::size_t>(1, kBatchBytes / stride_);
  batchRows_ = std::min<std::size_t>(batchRows_, height_);
  buffer_.assign((2 * batchRows_ + 1) * stride_ + kSlack, 0);
}

ImageData::~ImageData() = default;

bool ImageData::EndChunk() {
  std::uint8_t stored[png::kChunkCrcSize];
  if (bytes_.Read(stored, sizeof stored) != sizeof stored) return false;
  return *mapdata::ByteReader(stored).U32BE(0) == crc_;
}

bool ImageData::Input(const std::uint8_t** at, std::size_t* count) {
  while (left_ == 0) {
    if (!EndChunk()) return false;
    std::uint8_t head[png::kChunkHeadSize];
    if (bytes_.Read(head, sizeof head) != sizeof head) return false;
    const mapdata::ByteReader in(head);
    const std::uint32_t length = *in.U32BE(png::kChunkLength);
    if (*in.U32BE(png::kChunkType) != png::kImageDataType || length > chunkLimit_) return false;
    crc_ = Crc32(0, head + png::kChunkType, 4);
    left_ = length;
  }
  const std::span<const std::uint8_t> at_hand = bytes_.Peek();
  if (at_hand.empty()) return false;
  *at = at_hand.data();
  *count = static_cast<std::size_t>(
      std::min<std::uint64_t>({at_hand.size(), left_, std::numeric_limits<std::uint32_t>::max()}));
  return true;
}

bool ImageData::Inflated(const std::uint8_t* at, std::size_t count) {
  const bool ok = check_->Give(at, count);
  Consume(at, count);
  return ok;
}

void ImageData::Consume(const std::uint8_t* at, std::size_t count) {
  if (count == 0) return;
  crc_ = Crc32(crc_, at, count);
  bytes_.Skip(count);
  left_ -= count;
}

bool ImageData::ReadHeader() {
  std::uint8_t header[2];
  for (std::uint8_t& byte : header) {
    const std::uint8_t* at = nullptr;
    std::size_t count = 0;
    if (!Input(&at, &count)) return false;
    byte = *at;
    Consume(at, 1);
  }
  // A stream may not reach back beyond its window: zlib's refusal of a
  // distance too far back depends on how its output is cut into calls, so
  // ISA-L is told the window, takes any such distance for an error, and the
  // file goes to libpng.
  const unsigned windowBits = WindowBits(header[0], header[1]);
  state_->hist_bits = windowBits;
  return windowBits != 0;
}

bool ImageData::Inflate(std::uint8_t* out, std::size_t count) {
  inflate_state& s = *state_;
  s.next_out = out;
  s.avail_out = static_cast<std::uint32_t>(count);
  // Whether the inflater may have bits at hand that make output without new
  // input: the next chunk is walked to only when it has none.
  bool tryWithout = true;
  while (s.avail_out > 0) {
    if (s.block_state == ISAL_BLOCK_FINISH) return false;  // the stream ends before the image
    const std::uint8_t* at = nullptr;
    std::size_t given = 0;
    if (left_ > 0 || !tryWithout) {
      if (!Input(&at, &given)) return false;
      given = std::min(given, kInputStep);
    }
    s.next_in = const_cast<std::uint8_t*>(at);
    s.avail_in = static_cast<std::uint32_t>(given);
    const std::uint32_t outBefore = s.avail_out;
    // After an error the inflater's counts mean nothing: the file goes to
    // libpng as it is.
    if (isal_inflate(&s) < 0 || s.avail_in > given) return false;
    const std::size_t used = given - s.avail_in;
    if (!Inflated(at, used)) return false;
    const bool progress = used > 0 || s.avail_out != outBefore;
    if (!progress && given > 0) return false;
    tryWithout = progress && given == 0;
  }
  return true;
}

bool ImageData::Finish() {
  inflate_state& s = *state_;
  bool tryWithout = true;
  while (s.block_state != ISAL_BLOCK_FINISH) {
    std::uint8_t extra[8];
    s.next_out = extra;
    s.avail_out = sizeof extra;
    const std::uint8_t* at = nullptr;
    std::size_t given = 0;
    if (left_ > 0 || !tryWithout) {
      if (!Input(&at, &given)) return false;
    }
    s.next_in = const_cast<std::uint8_t*>(at);
    s.avail_in = static_cast<std::uint32_t>(given);
    if (isal_inflate(&s) < 0 || s.avail_in > given) return false;
    const std::size_t used = given - s.avail_in;
    if (!Inflated(at, used)) return false;
    // More data than the image holds.
    if (s.avail_out != sizeof extra) return false;
    if (used == 0 && given > 0 && s.block_state != ISAL_BLOCK_FINISH) return false;
    tryWithout = false;
  }
  // The rest of the chunk that holds the stream's end, and its CRC.
  while (left_ > 0) {
    const std::span<const std::uint8_t> at_hand = bytes_.Peek();
    if (at_hand.empty()) return false;
    Consume(at_hand.data(), static_cast<std::size_t>(std::min<std::uint64_t>(at_hand.size(), left_)));
  }
  return EndChunk();
}

bool ImageData::Fill() {
  if (!started_) {
    started_ = true;
    if (!ReadHeader()) return false;
  }
  const unsigned which = static_cast<unsigned>(fills_ & 1);
  const std::size_t rows = std::min<std::size_t>(batchRows_, height_ - inflated_);
  std::uint8_t* first = Batch(which);
  if (!Inflate(first, rows * stride_)) return false;
  // The row above the batch's first: the other batch's last, or zeros.
  const std::uint8_t* above = fills_ == 0 ? buffer_.data() : Batch(1 - which) + (rowsOf_[1 - which] - 1) * stride_;
  for (std::size_t k = 0; k < rows; ++k) {
    std::uint8_t* row = first + k * stride_;
    if (!Unfilter(row[0], row + 1, (k == 0 ? above : row - stride_) + 1, rowBytes_, distance_)) return false;
  }
  inflated_ += static_cast<std::uint32_t>(rows);
  rowsOf_[which] = rows;
  readBy_[which] = check_->Given();
  ++fills_;
  runs_ = 0;
  runAt_ = 0;
  given_ = 0;
  const bool last = inflated_ == height_;
  if (last) {
    if (!Finish()) return false;
    // Every block header the inflater has read has been walked, and the
    // walk has found the stream's end where the inflater did.
    if (!check_->Settle() || !check_->Done()) return false;
  } else if (fills_ > 1 && !check_->SettleTo(readBy_[1 - which])) {
    return false;
  }
  // The batch before, now that this one has inflated after it, and this
  // one too at the end of the image.
  if (fills_ > 1) {
    run_[runs_] = Batch(1 - which);
    runRows_[runs_++] = rowsOf_[1 - which];
  }
  if (last) {
    run_[runs_] = first;
    runRows_[runs_++] = rows;
  }
  return true;
}

const std::uint8_t* ImageData::NextRow() {
  if (doubt_) return nullptr;
  while (runAt_ < runs_ && given_ == runRows_[runAt_]) {
    ++runAt_;
    given_ = 0;
  }
  while (runAt_ == runs_) {
    if (inflated_ == height_) return nullptr;
    if (!Fill()) {
      doubt_ = true;
      return nullptr;
    }
  }
  return run_[runAt_] + given_++ * stride_ + 1;
}

}  // namespace imaging::png
