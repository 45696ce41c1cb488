#pragma once
// The image data of a PNG that is not interlaced, read past libpng: the IDAT
// chunks walked one after the other with their CRCs checked, the zlib stream
// they hold inflated by ISA-L in pieces (never the whole stream in memory),
// and the rows unfiltered (png_rows.h).
//
// This reader only takes what it is sure libpng takes the same way: a
// stream with a 32 KiB window and no preset dictionary, IDAT chunks that
// follow each other, each within libpng's limit, and a stream whose every
// byte inflates without error. Anything else (a damaged stream, a bad CRC, a
// chunk that cuts the data short, a stream that ends before the image or
// goes on after it, a wrong Adler-32) is a doubt: the reader stops, and the
// caller hands the file to libpng, which refuses it or reads it as it always
// has, with its own message.
//
// A row is given out only once the row after it has inflated without error
// too, and the last row only once the stream has ended after it with its
// Adler-32 right and the chunk holding that end has been read to its CRC.
// So a row is never given out that libpng, which looks that far ahead in the
// stream, would refuse.
//
// ISA-L takes some block headers zlib refuses (deflate_check.h): every byte
// the inflater is given is walked for them too, on a thread of its own for a
// large image. The rows are inflated in batches, and a batch is given out
// while the next one inflates, once the walk has passed every byte the
// inflater had read by the batch's end: so the walk runs a batch behind the
// inflater, and is rarely waited for. The last rows are given out only once
// the walk has found the end of the stream's last block.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/png_rows.h"

struct inflate_state;

namespace imaging {
class ByteSource;
class DeflateCheckThread;
}

namespace imaging::png {

class ImageData {
 public:
  // bytes stands inside the first IDAT chunk's data, dataLeft bytes before
  // its end; crc is the CRC of what that chunk has given so far (its type).
  ImageData(ByteSource& bytes, std::uint32_t dataLeft, std::uint32_t crc, const StoredLayout& layout,
            std::uint32_t height);
  ~ImageData();
  ImageData(const ImageData&) = delete;
  ImageData& operator=(const ImageData&) = delete;

  // The next row, unfiltered in the stored layout (StoredRowBytes bytes), or
  // null on a doubt. Valid until the next call.
  const std::uint8_t* NextRow();
  // Passes over the next row as NextRow does; false on a doubt.
  bool SkipRow() { return NextRow() != nullptr; }

  // The IDAT chunk longest libpng takes for an image of this layout.
  static std::uint64_t ChunkLimit(const StoredLayout& layout, std::uint32_t height);

 private:
  // The bytes of the current chunk at hand, at least one, moving on to the
  // next IDAT chunk at the end of one; empty on a doubt.
  bool Input(const std::uint8_t** at, std::size_t* count);
  void Consume(const std::uint8_t* at, std::size_t count);
  bool EndChunk();
  bool ReadHeader();
  // The inflater has read count bytes at at: they go to the walk too, and
  // are consumed. False when the walk has refused the stream.
  bool Inflated(const std::uint8_t* at, std::size_t count);
  // Inflates exactly count bytes into out.
  bool Inflate(std::uint8_t* out, std::size_t count);
  // After the image: the stream ends, and the chunk holding its end is read
  // to its CRC.
  bool Finish();
  // Inflates and unfilters the next batch of rows.
  bool Fill();

  ByteSource& bytes_;
  std::uint64_t left_;  // data bytes of the current chunk still to come
  std::uint32_t crc_;
  std::uint64_t chunkLimit_;
  StoredLayout layout_;
  std::uint32_t height_;
  std::size_t rowBytes_;  // stored bytes of a row
  std::size_t stride_;    // its filter type byte and its bytes
  int distance_;
  std::unique_ptr<inflate_state> state_;
  std::unique_ptr<DeflateCheckThread> check_;
  bool started_ = false;
  bool doubt_ = false;

  // A row of zeros (above the first row), then two batches of rows as
  // inflated, each of up to batchRows_ rows of stride_ bytes, the one being
  // given out while the other inflates.
  std::uint8_t* Batch(unsigned which) { return buffer_.data() + stride_ * (1 + which * batchRows_); }
  std::vector<std::uint8_t> buffer_;
  std::size_t batchRows_ = 0;        // rows a batch takes
  std::size_t rowsOf_[2] = {};       // rows of each batch
  std::uint64_t readBy_[2] = {};     // the bytes the inflater had read at its end
  std::uint64_t fills_ = 0;          // batches inflated
  std::uint32_t inflated_ = 0;       // rows of the image inflated
  // The rows that may be given out: up to two runs (the last two batches at
  // the image's end).
  const std::uint8_t* run_[2] = {};
  std::size_t runRows_[2] = {};
  unsigned runs_ = 0;
  unsigned runAt_ = 0;               // the run being given out
  std::size_t given_ = 0;            // its rows given out
};

}  // namespace imaging::png
