#include "imaging/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "common/kernel_level.h"

#if !defined(TESSEL_NO_X86_KERNELS) && (defined(__x86_64__) || defined(__i386__)) && \
    (defined(__GNUC__) || defined(__clang__))
#define IMAGING_X86_CLMUL 1
#include <immintrin.h>
#endif

namespace imaging {
namespace {

std::uint32_t TableCrc(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  // zlib takes at most a uInt at a time.
  while (size > 0) {
    const std::size_t part = std::min<std::size_t>(size, std::numeric_limits<uInt>::max());
    crc = static_cast<std::uint32_t>(::crc32(crc, data, static_cast<uInt>(part)));
    data += part;
    size -= part;
  }
  return crc;
}

#if IMAGING_X86_CLMUL
bool UseClmul() {
  // Processors older than AVX2 often multiply without carries too.
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1") &&
         common::RequestedKernelLevel() != common::KernelLevel::kPortable;
}

#define IMAGING_CLMUL_INLINE __attribute__((target("pclmul,sse4.1"), always_inline)) inline

IMAGING_CLMUL_INLINE __m128i Load(const std::uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// A 128-bit remainder times the constant pair, plus the next data.
IMAGING_CLMUL_INLINE __m128i Fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// Folds 64 bytes at a time into four 128-bit remainders by carry-less
// multiplication, then those into one, then reduces it to the 32-bit
// remainder (Barrett). `crc` is the register itself, not its
// complement; size ≥ 64 and a multiple of 16.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t FoldCrc(std::uint32_t crc, const std::uint8_t* p,
                                                                std::size_t size) {
  // Powers of x mod P, bit-reflected: those that move a remainder on by
  // 512 bits, by 128 bits and by 64 bits; then P itself and ⌊x^64 / P⌋.
  alignas(16) static const std::uint64_t k1k2[] = {0x0154442bd4, 0x01c6e41596};
  alignas(16) static const std::uint64_t k3k4[] = {0x01751997d0, 0x00ccaa009e};
  alignas(16) static const std::uint64_t k5k0[] = {0x0163cd6124, 0};
  alignas(16) static const std::uint64_t poly[] = {0x01db710641, 0x01f7011641};
  __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = Load(p + 16);
  __m128i x3 = Load(p + 32);
  __m128i x4 = Load(p + 48);
  p += 64;
  size -= 64;
  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
  while (size >= 64) {
    x1 = Fold(x1, k, Load(p));
    x2 = Fold(x2, k, Load(p + 16));
    x3 = Fold(x3, k, Load(p + 32));
    x4 = Fold(x4, k, Load(p + 48));
    p += 64;
    size -= 64;
  }
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
  x1 = Fold(x1, k, x2);
  x1 = Fold(x1, k, x3);
  x1 = Fold(x1, k, x4);
  while (size >= 16) {
    x1 = Fold(x1, k, Load(p));
    p += 16;
    size -= 16;
  }
  // 128 bits to 64.
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k, 0x10));
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x00), _mm_srli_si128(x1, 4));
  // Barrett: 64 bits to 32.
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
  __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x10);
  q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), k, 0x00);
  return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, q), 1));
}
#endif

}  // namespace

std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
#if IMAGING_X86_CLMUL
  static const bool clmul = UseClmul();
  if (clmul && size >= 64) {
    const std::size_t bulk = size & ~std::size_t{15};
    crc = ~FoldCrc(~crc, data, bulk);
    data += bulk;
    size -= bulk;
  }
#endif
  return TableCrc(crc, data, size);
}

}  // namespace imaging
