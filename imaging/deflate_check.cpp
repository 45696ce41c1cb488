#include "imaging/deflate_check.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace imaging {

namespace {

// A table entry: the bits a symbol takes (its code and its extra bits) in
// the low byte, what it is above it. A sub-table entry holds the sub-table's
// index bits and where it starts instead.
constexpr std::uint32_t kBitsMask = 0xFF;
constexpr unsigned kKindShift = 8;
constexpr std::uint32_t kLiteral = 0, kLength = 1, kEnd = 2, kInvalid = 3, kSub = 4;
constexpr unsigned kSubBitsShift = 11;
constexpr unsigned kOffsetShift = 16;

// A symbol's entry keeps the length of its code alone too.
constexpr unsigned kCodeShift = 16;
constexpr std::uint32_t Entry(std::uint32_t kind, unsigned bits, unsigned code = 0) {
  return (kind << kKindShift) | bits | (code << kCodeShift);
}
constexpr std::uint32_t KindOf(std::uint32_t e) { return (e >> kKindShift) & 7; }

constexpr unsigned kMaxBits = 15;
constexpr unsigned kLiteralRoot = 11;
constexpr unsigned kDistanceRoot = 10;
constexpr unsigned kLiteralCodes = 286;  // the most a header may count
constexpr unsigned kDistanceCodes = 30;
constexpr unsigned kEndOfBlock = 256;
// Room after the pending bytes for whole-word loads.
constexpr std::size_t kPadding = 64;

std::uint64_t Load64(const std::uint8_t* at) {
  std::uint64_t v;
  std::memcpy(&v, at, sizeof v);
  return v;  // little-endian hosts only, as the bits of deflate are
}

// The extra bits after a literal/length symbol and after a distance symbol.
unsigned LengthExtra(unsigned symbol) {
  if (symbol < 265 || symbol == 285) return 0;
  return (symbol - 261) / 4;
}
unsigned DistanceExtra(unsigned symbol) { return symbol < 2 ? 0 : symbol / 2 - 1; }

enum class Shape { kComplete, kOverSubscribed, kRoomLeft, kEmpty, kOneBit };

// The code lengths as zlib sees them: over-subscribed, complete, with room
// left, no code at all, or one code of one bit (room left, but taken for
// literal/length and distance codes).
Shape ShapeOf(const std::uint8_t* lengths, unsigned count) {
  unsigned perLength[kMaxBits + 1] = {};
  for (unsigned s = 0; s < count; ++s) ++perLength[lengths[s]];
  unsigned longest = kMaxBits;
  while (longest > 0 && perLength[longest] == 0) --longest;
  if (longest == 0) return Shape::kEmpty;
  int left = 1;
  for (unsigned len = 1; len <= kMaxBits; ++len) {
    left = 2 * left - static_cast<int>(perLength[len]);
    if (left < 0) return Shape::kOverSubscribed;
  }
  if (left == 0) return Shape::kComplete;
  return longest == 1 ? Shape::kOneBit : Shape::kRoomLeft;
}

// The bits of each byte in the other order.
constexpr std::array<std::uint8_t, 256> kReversedBytes = [] {
  std::array<std::uint8_t, 256> r{};
  for (unsigned v = 0; v < 256; ++v) {
    for (unsigned k = 0; k < 8; ++k) r[v] |= static_cast<std::uint8_t>(((v >> k) & 1u) << (7 - k));
  }
  return r;
}();

// The low bits bits of code in the other order (bits at most 16).
unsigned Reversed(unsigned code, unsigned bits) {
  const unsigned r = (unsigned{kReversedBytes[code & 0xFF]} << 8) | kReversedBytes[(code >> 8) & 0xFF];
  return r >> (16 - bits);
}

// Builds the table of a code that ShapeOf has found complete, empty or of
// one bit. entryOf gives a symbol's entry from its code's length; the codes
// left out are invalid entries taking the bits that tell them (none for an
// empty code, one for the missing half of a one-bit code).
template <typename EntryOf>
void Build(const std::uint8_t* lengths, unsigned count, unsigned root, Shape shape, EntryOf entryOf,
           DeflateCheck::Table* table) {
  unsigned perLength[kMaxBits + 1] = {};
  unsigned longest = 0;
  for (unsigned s = 0; s < count; ++s) {
    ++perLength[lengths[s]];
    longest = std::max<unsigned>(longest, lengths[s]);
  }
  table->rootBits = root;
  table->entries.assign(std::size_t{1} << root, Entry(kInvalid, shape == Shape::kEmpty ? 0 : 1));
  if (shape == Shape::kEmpty) return;
  unsigned next[kMaxBits + 2] = {};
  perLength[0] = 0;
  for (unsigned len = 1; len <= kMaxBits; ++len) next[len] = (next[len - 1] + perLength[len - 1]) << 1;
  const unsigned subBits = longest > root ? longest - root : 0;
  std::vector<std::uint32_t>& entries = table->entries;
  for (unsigned s = 0; s < count; ++s) {
    const unsigned len = lengths[s];
    if (len == 0) continue;
    const unsigned code = Reversed(next[len]++, len);
    const std::uint32_t e = entryOf(s, len);
    if (len <= root) {
      for (std::size_t k = code; k < entries.size() && k < (std::size_t{1} << root); k += std::size_t{1} << len) entries[k] = e;
      continue;
    }
    const unsigned prefix = code & ((1u << root) - 1);
    if (KindOf(entries[prefix]) != kSub) {
      const std::size_t offset = entries.size();
      entries.resize(offset + (std::size_t{1} << subBits), Entry(kInvalid, 1));
      entries[prefix] = (kSub << kKindShift) | (subBits << kSubBitsShift) | static_cast<std::uint32_t>(offset << kOffsetShift);
    }
    const std::size_t offset = entries[prefix] >> kOffsetShift;
    for (std::size_t k = code >> root; k < (std::size_t{1} << subBits); k += std::size_t{1} << (len - root)) {
      entries[offset + k] = e;
    }
  }
}

std::uint32_t LiteralEntry(unsigned symbol, unsigned len) {
  if (symbol < kEndOfBlock) return Entry(kLiteral, len, len);
  if (symbol == kEndOfBlock) return Entry(kEnd, len, len);
  if (symbol < kLiteralCodes) return Entry(kLength, len + LengthExtra(symbol), len);
  return Entry(kInvalid, len, len);
}

std::uint32_t DistanceEntry(unsigned symbol, unsigned len) {
  if (symbol < kDistanceCodes) return Entry(kLiteral, len + DistanceExtra(symbol));
  return Entry(kInvalid, len);
}

// The entry of the symbol whose code starts the bits of hold.
inline std::uint32_t Lookup(const std::uint32_t* entries, unsigned root, std::uint64_t hold) {
  std::uint32_t e = entries[hold & ((std::uint64_t{1} << root) - 1)];
  if (KindOf(e) == kSub) {
    const unsigned subBits = (e >> kSubBitsShift) & 0x1F;
    e = entries[(e >> kOffsetShift) + ((hold >> root) & ((std::uint64_t{1} << subBits) - 1))];
  }
  return e;
}

// The table the walk takes most symbols with: a literal/length symbol whose
// code fits the root bits, and after a literal the next ones too, as long as
// they are literals, or a last length, whose codes fit in the bits left. An
// entry gives the bits they all take, and whether a distance follows; it
// sends every other case (a longer code, the end of the block, a code left
// out) to the table of single symbols.
constexpr std::uint32_t kDistanceFollows = 1u << 8;
constexpr std::uint32_t kSingle = 1u << 9;

void BuildPairs(const DeflateCheck::Table& literals, std::vector<std::uint32_t>* pairs) {
  const unsigned root = literals.rootBits;
  const std::size_t size = std::size_t{1} << root;
  pairs->resize(size);
  const std::uint32_t* const entries = literals.entries.data();
  // What the symbols an index starts with take, as far as their codes fit
  // in its bits: a bit for the end of each literal's code (bit c: after c
  // bits), then where the code of a length after them ends (kLengthEnd
  // bits), then the length's extra bits. Index i starts with the symbol
  // of its first code and then what index i >> (that code's bits) starts
  // with, as far as it fits in the bits left: a smaller index, so one pass
  // in order of the indices finds them all (index 0 is all zeros: one
  // literal again and again, if any).
  constexpr unsigned kLengthEnd = 16, kExtra = 24;
  std::uint32_t parse[std::size_t{1} << kLiteralRoot];
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint32_t e = entries[i];
    const std::uint32_t kind = KindOf(e);
    std::uint32_t taken = 0;
    if (kind == kLength) {
      const unsigned code = e >> kCodeShift;
      taken = (code << kLengthEnd) | (((e & kBitsMask) - code) << kExtra);
    } else if (kind == kLiteral) {
      const unsigned code = e >> kCodeShift;
      const unsigned room = root - code;
      if (i == 0) {
        for (unsigned end = code; end <= root; end += code) taken |= 1u << end;
        parse[i] = taken;
        (*pairs)[i] = static_cast<std::uint32_t>(std::bit_width(taken)) - 1;
        continue;
      }
      const std::uint32_t rest = parse[i >> code];
      const std::uint32_t ends = rest & ((2u << room) - 1) & ((1u << kLengthEnd) - 1);
      const unsigned lengthEnd = (rest >> kLengthEnd) & 0xFF;
      taken = (1u << code) | (ends << code);
      if (lengthEnd != 0 && lengthEnd <= room) taken |= ((lengthEnd + code) << kLengthEnd) | (rest & (0xFFu << kExtra));
    }
    parse[i] = taken;
    const unsigned lengthEnd = (taken >> kLengthEnd) & 0xFF;
    std::uint32_t pair = kSingle;
    if (lengthEnd != 0) {
      pair = (lengthEnd + (taken >> kExtra)) | kDistanceFollows;
    } else if (taken != 0) {
      pair = static_cast<std::uint32_t>(std::bit_width(taken)) - 1;
    }
    (*pairs)[i] = pair;
  }
}

const DeflateCheck::Table& FixedLiterals() {
  static const DeflateCheck::Table table = [] {
    std::array<std::uint8_t, 288> lengths{};
    for (unsigned s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    DeflateCheck::Table t;
    Build(lengths.data(), 288, kLiteralRoot, Shape::kComplete, LiteralEntry, &t);
    return t;
  }();
  return table;
}

const DeflateCheck::Table& FixedDistances() {
  static const DeflateCheck::Table table = [] {
    std::array<std::uint8_t, 32> lengths{};
    lengths.fill(5);
    DeflateCheck::Table t;
    Build(lengths.data(), 32, kDistanceRoot, Shape::kComplete, DistanceEntry, &t);
    return t;
  }();
  return table;
}

// Bits read one field at a time, never past the end of the bytes given.
struct BitReader {
  const std::uint8_t* bytes;
  std::size_t at;     // in bits
  std::size_t limit;  // in bits

  bool Get(unsigned count, unsigned* value) {
    if (at + count > limit) return false;
    *value = static_cast<unsigned>((Load64(bytes + (at >> 3)) >> (at & 7)) & ((1u << count) - 1));
    at += count;
    return true;
  }
};

}  // namespace

DeflateCheck::DeflateCheck() : pending_(kPadding, 0) {}

bool DeflateCheck::Feed(const std::uint8_t* bytes, std::size_t count) {
  if (stage_ == Stage::kRefused) return false;
  if (stage_ == Stage::kDone || count == 0) return true;
  // Drop the bytes walked past; keep the rest, the new bytes and zeros.
  const std::size_t from = bit_ >> 3;
  const std::size_t keep = size_ - from;
  if (from > 0) std::memmove(pending_.data(), pending_.data() + from, keep);
  bit_ &= 7;
  size_ = keep + count;
  if (pending_.size() < size_ + kPadding) pending_.resize(size_ + kPadding);
  std::memcpy(pending_.data() + keep, bytes, count);
  std::memset(pending_.data() + size_, 0, kPadding);
  Walk();
  return stage_ != Stage::kRefused;
}

void DeflateCheck::Walk() {
  for (;;) {
    Step step = Step::kWait;
    switch (stage_) {
      case Stage::kHeader: step = Header(); break;
      case Stage::kStored: step = Stored(); break;
      case Stage::kCoded: step = Coded(); break;
      case Stage::kDone:
      case Stage::kRefused: return;
    }
    if (step == Step::kRefuse) stage_ = Stage::kRefused;
    if (step != Step::kOn) return;
  }
}

DeflateCheck::Step DeflateCheck::Header() {
  BitReader in{pending_.data(), bit_, size_ * 8};
  unsigned last = 0, type = 0;
  if (!in.Get(1, &last) || !in.Get(2, &type)) return Step::kWait;
  switch (type) {
    case 0: {
      in.at = (in.at + 7) & ~std::size_t{7};
      unsigned length = 0, complement = 0;
      if (!in.Get(16, &length) || !in.Get(16, &complement)) return Step::kWait;
      if (length != (~complement & 0xFFFF)) return Step::kRefuse;
      storedLeft_ = length;
      stage_ = Stage::kStored;
      break;
    }
    case 1:
      literals_ = FixedLiterals();
      distances_ = FixedDistances();
      BuildPairs(literals_, &pairs_);
      stage_ = Stage::kCoded;
      break;
    case 2: {
      unsigned hlit = 0, hdist = 0, hclen = 0;
      if (!in.Get(5, &hlit) || !in.Get(5, &hdist) || !in.Get(4, &hclen)) return Step::kWait;
      const unsigned literals = hlit + 257, distances = hdist + 1, lengthCodes = hclen + 4;
      if (literals > kLiteralCodes || distances > kDistanceCodes) return Step::kRefuse;
      static constexpr std::uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
      std::uint8_t codeLengths[19] = {};
      for (unsigned k = 0; k < lengthCodes; ++k) {
        unsigned len = 0;
        if (!in.Get(3, &len)) return Step::kWait;
        codeLengths[kOrder[k]] = static_cast<std::uint8_t>(len);
      }
      // zlib takes an empty code-length code here but then reads every
      // length as 0, which leaves out the end of the block: refused either way.
      if (ShapeOf(codeLengths, 19) != Shape::kComplete) return Step::kRefuse;
      Table lengthTable;
      Build(codeLengths, 19, 7, Shape::kComplete, [](unsigned s, unsigned len) { return Entry(s, len); }, &lengthTable);
      std::uint8_t lengths[kLiteralCodes + kDistanceCodes] = {};
      const unsigned total = literals + distances;
      for (unsigned have = 0; have < total;) {
        const std::size_t left = in.limit - in.at;
        const std::uint32_t e = lengthTable.entries[(Load64(in.bytes + (in.at >> 3)) >> (in.at & 7)) & 0x7F];
        const unsigned len = e & kBitsMask;
        if (len > left) return Step::kWait;
        in.at += len;
        const unsigned symbol = e >> kKindShift;
        if (symbol < 16) {
          lengths[have++] = static_cast<std::uint8_t>(symbol);
          continue;
        }
        unsigned repeat = 0;
        std::uint8_t value = 0;
        if (symbol == 16) {
          if (!in.Get(2, &repeat)) return Step::kWait;
          if (have == 0) return Step::kRefuse;
          value = lengths[have - 1];
          repeat += 3;
        } else if (symbol == 17) {
          if (!in.Get(3, &repeat)) return Step::kWait;
          repeat += 3;
        } else {
          if (!in.Get(7, &repeat)) return Step::kWait;
          repeat += 11;
        }
        if (have + repeat > total) return Step::kRefuse;
        std::memset(lengths + have, value, repeat);
        have += repeat;
      }
      if (lengths[kEndOfBlock] == 0) return Step::kRefuse;
      const Shape literalShape = ShapeOf(lengths, literals);
      if (literalShape != Shape::kComplete && literalShape != Shape::kOneBit) return Step::kRefuse;
      const Shape distanceShape = ShapeOf(lengths + literals, distances);
      if (distanceShape == Shape::kOverSubscribed || distanceShape == Shape::kRoomLeft) return Step::kRefuse;
      Build(lengths, literals, kLiteralRoot, literalShape, LiteralEntry, &literals_);
      BuildPairs(literals_, &pairs_);
      Build(lengths + literals, distances, kDistanceRoot, distanceShape, DistanceEntry, &distances_);
      stage_ = Stage::kCoded;
      break;
    }
    default:
      return Step::kRefuse;
  }
  last_ = last != 0;
  bit_ = in.at;
  return Step::kOn;
}

DeflateCheck::Step DeflateCheck::Stored() {
  const std::size_t at = bit_ >> 3;  // a stored block's bytes start on a byte
  const std::size_t pass = std::min<std::size_t>(storedLeft_, size_ - at);
  storedLeft_ -= static_cast<std::uint32_t>(pass);
  bit_ = (at + pass) * 8;
  if (storedLeft_ > 0) return Step::kWait;
  stage_ = last_ ? Stage::kDone : Stage::kHeader;
  return Step::kOn;
}

DeflateCheck::Step DeflateCheck::Coded() {
  const std::uint8_t* const base = pending_.data();
  const std::size_t limit = size_ * 8;
  const std::uint32_t* const lit = literals_.entries.data();
  const std::uint32_t* const dist = distances_.entries.data();
  const unsigned litRoot = literals_.rootBits;
  const unsigned distRoot = distances_.rootBits;
  // hold has at least bits valid bits, the next being the first bit of p;
  // any above them are the stream's too, so that the loads of p may be
  // or-ed in.
  const std::uint8_t* p = base + (bit_ >> 3);
  std::uint64_t hold = Load64(p) >> (bit_ & 7);
  unsigned bits = 56 - static_cast<unsigned>(bit_ & 7);
  p += 7;
  // While 16 bytes are at hand past p, the next symbols lie in the bytes
  // given, however long their codes. One load of the bits is enough for
  // four entries of the table of pairs (of at most litRoot bits each, and
  // at least 20 bits left for the fourth: a literal/length code of 15 bits
  // and its extra bits); a distance takes a load of its own.
  const std::uint32_t* const pairs = pairs_.data();
  const std::uint64_t pairMask = (std::uint64_t{1} << litRoot) - 1;
  const std::uint8_t* const fastEnd = base + size_;
  static_assert(56 - 3 * kLiteralRoot >= kMaxBits + 5);
  while (fastEnd - p >= 16) {
    hold |= Load64(p) << bits;
    p += (63 - bits) >> 3;
    bits |= 56;
    std::uint32_t pair = 0;
    // Literals, as many as the entries take, until one holds more.
    bool more = true;
    for (int k = 0; k < 4; ++k) {
      pair = pairs[hold & pairMask];
      if ((pair & (kSingle | kDistanceFollows)) != 0) {
        more = false;
        break;
      }
      hold >>= pair & kBitsMask;
      bits -= pair & kBitsMask;
    }
    if (more) continue;
    if ((pair & kSingle) != 0) {
      const std::uint32_t e = Lookup(lit, litRoot, hold);
      const std::uint32_t kind = KindOf(e);
      if (kind == kInvalid) return Step::kRefuse;
      hold >>= e & kBitsMask;
      bits -= e & kBitsMask;
      if (kind == kEnd) {
        bit_ = static_cast<std::size_t>(p - base) * 8 - bits;
        stage_ = last_ ? Stage::kDone : Stage::kHeader;
        return Step::kOn;
      }
      if (kind == kLiteral) continue;
    } else {
      hold >>= pair & kBitsMask;
      bits -= pair & kBitsMask;
    }
    // A length: its distance.
    hold |= Load64(p) << bits;
    p += (63 - bits) >> 3;
    bits |= 56;
    const std::uint32_t d = Lookup(dist, distRoot, hold);
    if (KindOf(d) == kInvalid) return Step::kRefuse;
    hold >>= d & kBitsMask;
    bits -= d & kBitsMask;
  }
  for (;;) {
    if (bits < 48) {
      hold |= Load64(p) << bits;
      p += (63 - bits) >> 3;
      bits |= 56;
    }
    const std::size_t start = static_cast<std::size_t>(p - base) * 8 - bits;
    if (start >= limit) {
      bit_ = start;
      return Step::kWait;
    }
    std::uint32_t e = Lookup(lit, litRoot, hold);
    unsigned n = e & kBitsMask;
    std::uint32_t kind = KindOf(e);
    if (kind == kLength) {
      hold >>= n;
      bits -= n;
      e = Lookup(dist, distRoot, hold);
      n = e & kBitsMask;
      kind = KindOf(e) == kInvalid ? kInvalid : kLength;
    }
    if (kind == kInvalid) {
      // A code the block leaves out: refused once the bits that tell it
      // have all been given.
      const std::size_t at = static_cast<std::size_t>(p - base) * 8 - bits;
      if (at + n > limit) {
        bit_ = start;
        return Step::kWait;
      }
      return Step::kRefuse;
    }
    hold >>= n;
    bits -= n;
    const std::size_t end = static_cast<std::size_t>(p - base) * 8 - bits;
    if (end > limit) {
      bit_ = start;
      return Step::kWait;
    }
    if (kind == kEnd) {
      bit_ = end;
      stage_ = last_ ? Stage::kDone : Stage::kHeader;
      return Step::kOn;
    }
  }
}

}  // namespace imaging

namespace imaging {

namespace {

// The bytes that wake a waiting walk.
constexpr std::size_t kWakeBytes = std::size_t{64} << 10;

}  // namespace

DeflateCheckThread::DeflateCheckThread(bool concurrent) : concurrent_(concurrent) {
  if (concurrent_) thread_ = std::thread([this] { Serve(); });
}

DeflateCheckThread::~DeflateCheckThread() {
  if (!concurrent_) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool DeflateCheckThread::Give(const std::uint8_t* bytes, std::size_t count) {
  given_ += count;
  if (!concurrent_) {
    const bool ok = check_.Feed(bytes, count);
    refused_ = !ok;
    done_ = check_.Done();
    return ok;
  }
  bool wake = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (refused_) return false;
    if (count == 0 || done_) return true;
    incoming_.insert(incoming_.end(), bytes, bytes + count);
    // A walk that waits is woken for a good piece of work at a time (or by
    // SettleTo), not for every few bytes.
    wake = serverWaits_ && incoming_.size() >= kWakeBytes;
  }
  if (wake) changed_.notify_all();
  return true;
}

bool DeflateCheckThread::SettleTo(std::uint64_t count) {
  if (!concurrent_) return !refused_;
  std::unique_lock<std::mutex> lock(mutex_);
  const auto settled = [this, count] { return refused_ || done_ || walked_ >= count; };
  if (settled()) return !refused_;
  if (serverWaits_) changed_.notify_all();
  callerWaits_ = true;
  changed_.wait(lock, settled);
  callerWaits_ = false;
  return !refused_;
}

bool DeflateCheckThread::Done() {
  if (!concurrent_) return done_;
  const std::lock_guard<std::mutex> lock(mutex_);
  return done_;
}

void DeflateCheckThread::Serve() {
  std::vector<std::uint8_t> work;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    serverWaits_ = true;
    changed_.wait(lock, [this] { return stop_ || !incoming_.empty(); });
    serverWaits_ = false;
    if (stop_) return;
    work.swap(incoming_);
    lock.unlock();
    const bool ok = check_.Feed(work.data(), work.size());
    const bool done = check_.Done();
    lock.lock();
    walked_ += work.size();
    work.clear();
    refused_ = !ok;
    done_ = done;
    if (!ok || done) incoming_.clear();
    if (callerWaits_) changed_.notify_all();
  }
}

}  // namespace imaging
