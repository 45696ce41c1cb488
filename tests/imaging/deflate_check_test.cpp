// The walk of a deflate stream's blocks on the streams zlib's own deflate
// writes, with every kind of block: it reaches the end of the last block,
// refuses nothing, and gives the same answer however the bytes are cut.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "imaging/deflate_check.h"
#include "tests/imaging/zlib_streams.h"

namespace imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes with runs, repeats at every distance and grain, so that literals,
// short and long matches and near and far distances all occur.
Bytes Mixed(std::size_t count) {
  Bytes out(count);
  std::uint32_t seed = 7;
  for (std::size_t i = 0; i < count; ++i) {
    seed = seed * 1664525u + 1013904223u;
    if (i > 40000 && (seed >> 29) == 0) {
      out[i] = out[i - 1 - (seed >> 8) % 32000];
    } else {
      out[i] = static_cast<std::uint8_t>((i / 300) % 7 == 0 ? i / 13 : (i * 3) / 7 + (seed >> 28));
    }
  }
  return out;
}

Bytes RawDeflate(const Bytes& raw, int level, int strategy) {
  return imagingtest::ZlibDeflate(raw.data(), raw.size(), level, -15, strategy);
}

struct Encoding {
  int level;
  int strategy;
};

class DeflateCheckTest : public testing::TestWithParam<Encoding> {};

TEST_P(DeflateCheckTest, ZlibsStreamsAreWalkedToTheirEndWhateverTheCuts) {
  const Bytes stream = RawDeflate(Mixed(300000), GetParam().level, GetParam().strategy);
  for (const std::size_t piece : {stream.size(), std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
    DeflateCheck check;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      ASSERT_TRUE(check.Feed(stream.data() + at, std::min(piece, stream.size() - at))) << "at " << at << ", pieces of " << piece;
      // The end is found only with the last bytes of the stream.
      if (at + piece < stream.size() - 8) {
        ASSERT_FALSE(check.Done()) << "at " << at;
      }
    }
    EXPECT_TRUE(check.Done()) << "pieces of " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(Encodings, DeflateCheckTest,
                         testing::Values(Encoding{0, Z_DEFAULT_STRATEGY}, Encoding{1, Z_DEFAULT_STRATEGY},
                                         Encoding{6, Z_DEFAULT_STRATEGY}, Encoding{9, Z_DEFAULT_STRATEGY},
                                         Encoding{6, Z_HUFFMAN_ONLY}, Encoding{6, Z_RLE}, Encoding{6, Z_FIXED}));

// A fixed block's literal/length codes 286 and 287 and distance codes 30
// and 31 stand for nothing: zlib refuses them.
TEST(DeflateCheckCodesTest, TheFixedCodesLeftOutAreRefused) {
  // Bits, first to last: the last block (1), fixed (1, 0), then
  // literal/length 286: 11000110, most significant first.
  Bytes literal = {0, 0};
  const unsigned bits[] = {1, 1, 0, 1, 1, 0, 0, 0, 1, 1, 0};
  for (std::size_t k = 0; k < std::size(bits); ++k) literal[k / 8] |= static_cast<std::uint8_t>(bits[k] << (k % 8));
  DeflateCheck check;
  EXPECT_FALSE(check.Feed(literal.data(), literal.size()));
  // The same block header, length 3 (257: 0000001), then distance 30
  // (11110).
  Bytes distance = {0, 0, 0};
  const unsigned bits2[] = {1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0};
  for (std::size_t k = 0; k < std::size(bits2); ++k) distance[k / 8] |= static_cast<std::uint8_t>(bits2[k] << (k % 8));
  DeflateCheck other;
  EXPECT_FALSE(other.Feed(distance.data(), distance.size()));
  // zlib refuses both too.
  for (const Bytes* s : {&literal, &distance}) {
    z_stream z{};
    inflateInit2(&z, -15);
    Bytes out(64);
    z.next_in = const_cast<Bytef*>(s->data());
    z.avail_in = static_cast<uInt>(s->size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_DATA_ERROR);
    inflateEnd(&z);
  }
}

}  // namespace
}  // namespace imaging
