#pragma once
// The one way the image libraries get their bytes: libpng, libjpeg, giflib
// and libtiff each read through a ByteSource from their callbacks. A source
// is either bytes in memory, handed out in place, or a file read through a
// buffer with common::InputFile, which retries interrupted and short reads.
//
// The callbacks run inside C libraries and may not throw, so a read error is
// kept rather than raised: the source offers no byte after it, the library
// fails (or, having read ahead, may not), and the reader, back outside the
// library, raises the read error in place of whatever the library made of
// it (Guarded). A read error is never taken for the end of the file.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>

#include "imaging/image_decoder.h"

namespace common {
class InputFile;
}

namespace imaging {

class ByteSource {
 public:
  // Bytes in memory, which must outlive the source.
  explicit ByteSource(std::span<const std::uint8_t> bytes) noexcept;
  // A file from its start up to the size it had when it was opened (which
  // every reader's checks are made against). The source refers to this very
  // object, which must outlive it and not be moved from meanwhile.
  explicit ByteSource(const common::InputFile& file);
  ~ByteSource();

  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;

  std::uint64_t Size() const noexcept { return size_; }
  std::uint64_t Position() const noexcept { return position_; }

  // The bytes from the position on that are at hand without copying: the
  // rest of the memory, or of the buffer, which is filled when the position
  // lies outside it. Empty at the end and after a read error. The position
  // does not move: Skip moves it.
  std::span<const std::uint8_t> Peek() noexcept;
  // Moves the position count bytes on, without reading what it passes.
  void Skip(std::uint64_t count) noexcept;
  // Moves the position to at; beyond the end, nothing more is read.
  void Seek(std::uint64_t at) noexcept { position_ = at; }
  // Copies up to count bytes from the position into out and moves past
  // them; fewer only at the end or on a read error.
  std::size_t Read(std::uint8_t* out, std::size_t count) noexcept;

  // All the bytes, when the source is memory.
  std::optional<std::span<const std::uint8_t>> Memory() const noexcept;

  bool Failed() const noexcept { return error_ != nullptr; }
  // Throws the first read error as a DecodeError of its kind (kUnreadable
  // for a failed read) naming the format; nothing when every read succeeded.
  void ThrowIfFailed(const char* format) const;

  // Runs read (a decode, or a step of one) and gives its result; when a
  // read error happened meanwhile, that error is thrown instead, whether the
  // step failed with an error of its own or succeeded on the bytes it had.
  template <typename Read>
  std::invoke_result_t<Read> Guarded(const char* format, Read&& read) const {
    try {
      if constexpr (std::is_void_v<std::invoke_result_t<Read>>) {
        read();
        ThrowIfFailed(format);
      } else {
        std::invoke_result_t<Read> result = read();
        ThrowIfFailed(format);
        return result;
      }
    } catch (const DecodeError&) {
      ThrowIfFailed(format);
      throw;
    }
  }

 private:
  // Reads the buffer's worth at the position; false at the end or on error.
  bool Fill() noexcept;
  // Reads straight into out, for reads the buffer would only copy.
  std::size_t ReadDirect(std::uint8_t* out, std::size_t count) noexcept;

  const common::InputFile* file_ = nullptr;  // not owned; null for memory
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
  // The bytes at hand: the whole memory, or what the buffer holds of the
  // file, from windowStart_ on.
  std::span<const std::uint8_t> window_;
  std::uint64_t windowStart_ = 0;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::exception_ptr error_;
};

}  // namespace imaging
