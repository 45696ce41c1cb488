#pragma once
// A walk over a raw deflate stream that makes no output: it finds where each
// block starts, and holds every dynamic block's header to the rules zlib's
// inflate keeps. ISA-L takes codes zlib refuses (a literal/length or
// distance code with room left, which an encoder never writes but a damaged
// file may hold), so a stream it inflates is only taken when this walk has
// found nothing zlib would refuse.
//
// zlib refuses a header that counts more than 286 literal/length or 30
// distance codes; a code-length code that is over-subscribed or has room
// left; a repeat of the previous length with none before it, or any repeat
// past the last length; a block without an end-of-block code; a
// literal/length or distance code that is over-subscribed, or has room left
// unless it is one code of one bit (or, for distances, no code at all). The
// walk refuses all of that, an unknown block type, a stored block whose
// lengths disagree, and every use of a code the block's codes leave out
// (literal/length 286 and 287, distance 30 and 31, and the missing half of
// a one-bit code).
//
// The walk never refuses on bits it has not been given: it stops where the
// bytes at hand end inside a header or a symbol, and goes on from there with
// the next bytes. The rule it keeps for a code with room left is the
// strictest any zlib has kept; a stream it refuses is not taken by this
// reader but handed to zlib, which may read it or refuse it.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace imaging {

class DeflateCheck {
 public:
  DeflateCheck();

  // Walks on through count more bytes of the stream; false once anything
  // has been found that zlib refuses (and from then on).
  bool Feed(const std::uint8_t* bytes, std::size_t count);
  // Whether the last block has been walked to its end.
  bool Done() const { return stage_ == Stage::kDone; }
  bool Refused() const { return stage_ == Stage::kRefused; }

  // A decoding table: root entries, then the longer codes' sub-tables.
  struct Table {
    std::vector<std::uint32_t> entries;
    unsigned rootBits = 0;
  };

 private:
  enum class Stage { kHeader, kStored, kCoded, kDone, kRefused };
  enum class Step { kOn, kWait, kRefuse };

  // Walks the pending bytes as far as they go.
  void Walk();
  Step Header();
  Step Stored();
  Step Coded();

  Stage stage_ = Stage::kHeader;
  bool last_ = false;              // the current block is the stream's last
  std::uint32_t storedLeft_ = 0;   // bytes of the stored block still to pass
  // The bytes not yet walked past, with zeros after them so that the walk
  // may load whole words; bit_ is the first bit not walked.
  std::vector<std::uint8_t> pending_;
  std::size_t size_ = 0;
  std::size_t bit_ = 0;
  Table literals_;
  Table distances_;
  std::vector<std::uint32_t> pairs_;  // see BuildPairs
};

// The walk above on a thread of its own beside the inflate, or on the
// caller's when the stream is small. The caller may go on giving bytes
// while the walk is behind, and waits only for the bytes its rows need.
class DeflateCheckThread {
 public:
  explicit DeflateCheckThread(bool concurrent);
  ~DeflateCheckThread();
  DeflateCheckThread(const DeflateCheckThread&) = delete;
  DeflateCheckThread& operator=(const DeflateCheckThread&) = delete;

  // Copies count more bytes of the stream for the walk; false once the walk
  // has refused the stream.
  bool Give(const std::uint8_t* bytes, std::size_t count);
  // The bytes given so far.
  std::uint64_t Given() const { return given_; }
  // Waits until the first count bytes given have been walked (or the last
  // block has ended before them); false if the walk refused the stream.
  bool SettleTo(std::uint64_t count);
  // Waits until every byte given has been walked.
  bool Settle() { return SettleTo(given_); }
  // After Settle: whether the last block has been walked to its end.
  bool Done();

 private:
  void Serve();

  DeflateCheck check_;
  bool concurrent_;
  std::uint64_t given_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::uint8_t> incoming_;
  std::uint64_t walked_ = 0;  // bytes given that the walk has passed
  bool serverWaits_ = false;  // the walk waits for bytes
  bool callerWaits_ = false;  // the caller waits for the walk
  bool stop_ = false;
  bool refused_ = false;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace imaging
