#pragma once
// Streams made by zlib itself, for the tests of our own inflating: what an
// encoder writes, not what our reader expects.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imagingtest {

// size bytes deflated by zlib in one call: windowBits 15 gives a zlib stream
// (header and Adler-32), −15 raw deflate; Z_FINISH ends the stream, a flush
// leaves it open after the bytes.
inline std::vector<std::uint8_t> ZlibDeflate(const std::uint8_t* data, std::size_t size, int level, int windowBits,
                                             int strategy = Z_DEFAULT_STRATEGY, int flush = Z_FINISH) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, strategy);
  std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(size)) + 64);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, flush);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace imagingtest
