/*
 * Serves bytes at a movable position out of one window: the whole memory, or the stretch of a file
 * last read into the buffer. Peek hands out the window from the position on and has Fill load
 * another when the position lies outside it. Read copies what Peek offers, or lets ReadDirect go
 * around the buffer. An exception from a file read is kept in error_, after which no further file
 * read is tried, and ThrowIfFailed raises it later.
 */
#include "imaging/byte_source.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/file_error.h"
#include "common/input_file.h"
#include "imaging/format_reader.h"

namespace imaging {
namespace {

// As much as the libraries' own file readers take at a time; a read of at
// least this much goes straight to its target.
constexpr std::size_t kBufferSize = std::size_t{1} << 16;

}  // namespace

ByteSource::ByteSource(std::span<const std::uint8_t> bytes) noexcept : size_(bytes.size()), window_(bytes) {}

ByteSource::ByteSource(const common::InputFile& file)
    : file_(&file), size_(file.Size()), buffer_(new std::uint8_t[kBufferSize]) {}

ByteSource::~ByteSource() = default;

std::optional<std::span<const std::uint8_t>> ByteSource::Memory() const noexcept {
  if (file_ != nullptr) return std::nullopt;
  return window_;
}

std::span<const std::uint8_t> ByteSource::Peek() noexcept {
  // The first test keeps the unsigned subtraction from wrapping when the position was moved back
  // before the window.
  if (position_ >= windowStart_ && position_ - windowStart_ < window_.size()) {
    return window_.subspan(static_cast<std::size_t>(position_ - windowStart_));
  }
  if (file_ == nullptr || !Fill()) return {};
  return window_;
}

void ByteSource::Skip(std::uint64_t count) noexcept {
  // Stops at the largest position instead of wrapping, which would lead back to bytes already
  // passed.
  position_ = count > ~std::uint64_t{0} - position_ ? ~std::uint64_t{0} : position_ + count;
}

std::size_t ByteSource::Read(std::uint8_t* out, std::size_t count) noexcept {
  std::size_t done = 0;
  while (done < count) {
    const bool atHand = position_ >= windowStart_ && position_ - windowStart_ < window_.size();
    // A large rest goes straight from the file to its target.
    if (!atHand && file_ != nullptr && count - done >= kBufferSize) return done + ReadDirect(out + done, count - done);
    const std::span<const std::uint8_t> at = Peek();
    if (at.empty()) break;
    const std::size_t part = std::min(count - done, at.size());
    std::memcpy(out + done, at.data(), part);
    done += part;
    position_ += part;
  }
  return done;
}

std::size_t ByteSource::ReadDirect(std::uint8_t* out, std::size_t count) noexcept {
  if (error_ || position_ >= size_) return 0;
  // Bounded by the size taken at opening, so bytes appended to the file since then are not read.
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - position_));
  try {
    const std::size_t got = file_->ReadAt(position_, {out, want});
    position_ += got;
    // The file shrank since it was opened: its end is here now.
    if (got < want) size_ = position_;
    return got;
  } catch (...) {
    error_ = std::current_exception();
    return 0;
  }
}

bool ByteSource::Fill() noexcept {
  // Emptied first because the buffer is about to be overwritten: a failed read then leaves no
  // half-replaced bytes on offer.
  window_ = {};
  if (error_ || position_ >= size_) return false;
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, size_ - position_));
  try {
    const std::size_t got = file_->ReadAt(position_, {buffer_.get(), want});
    if (got < want) size_ = position_ + got;
    windowStart_ = position_;
    window_ = {buffer_.get(), got};
    return got > 0;
  } catch (...) {
    error_ = std::current_exception();
    return false;
  }
}

// A kept exception that is not a FileError leaves here unchanged. The error stays set, so a
// repeated call throws again.
void ByteSource::ThrowIfFailed(const char* format) const {
  if (!error_) return;
  try {
    std::rethrow_exception(error_);
  } catch (const common::FileError& e) {
    detail::FailRead(format, e);
  }
}

}  // namespace imaging
