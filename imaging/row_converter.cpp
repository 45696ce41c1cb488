#include "imaging/row_converter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "common/kernel_level.h"

#if !defined(TESSEL_NO_X86_KERNELS) && (defined(__x86_64__) || defined(__i386__)) && \
    (defined(__GNUC__) || defined(__clang__))
#define IMAGING_X86_VECTOR_KERNELS 1
#include <immintrin.h>
#endif

namespace imaging {
namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;

constexpr std::uint32_t Word(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return kOpaque | (r << 16) | (g << 8) | b;
}

// The portable loops of the 24- and 32-bit rows; the vector kernels end
// their rows with them.
void Row24Portable(const std::uint8_t* p, std::uint32_t* out, int count) {
  for (int i = 0; i < count; ++i, p += 3) out[i] = Word(p[2], p[1], p[0]);
}

void Row32Portable(const std::uint8_t* p, std::uint32_t* out, int count) {
  if constexpr (std::endian::native == std::endian::little) {
    // Bytes B, G, R, A are the word 0xAARRGGBB; replacing A is one OR,
    // which the compiler turns into vector code.
    for (int i = 0; i < count; ++i, p += 4) {
      std::uint32_t v;
      std::memcpy(&v, p, sizeof v);
      out[i] = v | kOpaque;
    }
  } else {
    for (int i = 0; i < count; ++i, p += 4) out[i] = Word(p[2], p[1], p[0]);
  }
}

#if IMAGING_X86_VECTOR_KERNELS
#define IMAGING_AVX2_TARGET __attribute__((target("avx2")))

// Eight pixels of B, G, R bytes into eight words. Each 128-bit lane takes
// four pixels: the low lane from bytes 0…15 of the group, the high lane
// from bytes 8…23, so the two loads read exactly the group's 24 bytes and
// never a byte past the end of the row.
IMAGING_AVX2_TARGET void Row24Avx2(const std::uint8_t* src, std::uint32_t* out, int count) {
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                          4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(kOpaque));
  int x = 0;
  for (; x + 8 <= count; x += 8) {
    const std::uint8_t* p = src + 3 * static_cast<std::ptrdiff_t>(x);
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                        _mm256_or_si256(_mm256_shuffle_epi8(bytes, spread), opaque));
  }
  Row24Portable(src + 3 * static_cast<std::ptrdiff_t>(x), out + x, count - x);
}

IMAGING_AVX2_TARGET void Row32Avx2(const std::uint8_t* src, std::uint32_t* out, int count) {
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(kOpaque));
  int x = 0;
  for (; x + 8 <= count; x += 8) {
    const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * static_cast<std::ptrdiff_t>(x)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_or_si256(words, opaque));
  }
  Row32Portable(src + 4 * static_cast<std::ptrdiff_t>(x), out + x, count - x);
}

#define IMAGING_VBMI_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#define IMAGING_VBMI_INLINE __attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline

// Lowest n bits set, for n ≤ 64.
constexpr std::uint64_t LowBits(int n) { return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1; }

// The unpack instructions below interleave within each 128-bit lane. Feeding
// them indices in this order makes their four results consecutive pixels:
// byte 16L + 4k + j of the reordered vector is pixel 16k + 4L + j.
struct LaneOrder {
  alignas(64) std::uint8_t index[64];
  constexpr LaneOrder() : index{} {
    for (int lane = 0; lane < 4; ++lane)
      for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j) index[16 * lane + 4 * k + j] = static_cast<std::uint8_t>(16 * k + 4 * lane + j);
  }
};
constexpr LaneOrder kLaneOrder;

// Spreads 16 pixels of B, G, R bytes into the low three bytes of 16 words.
struct Spread24 {
  alignas(64) std::uint8_t index[64];
  constexpr Spread24() : index{} {
    for (int k = 0; k < 16; ++k) {
      for (int b = 0; b < 3; ++b) index[4 * k + b] = static_cast<std::uint8_t>(3 * k + b);
      index[4 * k + 3] = 0;  // replaced by the opaque top byte
    }
  }
};
constexpr Spread24 kSpread24;

// vpermb. The zero-masking form with every lane selected is the same
// instruction; it sidesteps a false "may be used uninitialized" that GCC 12's
// header gives for the plain form.
IMAGING_VBMI_INLINE __m512i PermuteBytes(__m512i index, __m512i bytes) {
  return _mm512_maskz_permutexvar_epi8(~__mmask64{0}, index, bytes);
}

struct PlaneRegisters {
  __m512i blue[4];
  __m512i green[4];
  __m512i red[4];
};

// One 256-entry byte lookup: vpermi2b looks up 128 entries with the low
// seven bits of each index, the top bit picks the half.
IMAGING_VBMI_INLINE __m512i Lookup256(const __m512i (&plane)[4], __m512i index, __mmask64 upperHalf) {
  const __m512i lower = _mm512_permutex2var_epi8(plane[0], index, plane[1]);
  const __m512i upper = _mm512_permutex2var_epi8(plane[2], index, plane[3]);
  return _mm512_mask_blend_epi8(upperHalf, lower, upper);
}

// Converts up to 64 indices (count of them) into words.
IMAGING_VBMI_INLINE void Expand64(const PlaneRegisters& planes, __m512i laneOrder, __m512i indices,
                                  std::uint32_t* out, int count) {
  const __m512i index = PermuteBytes(laneOrder, indices);
  const __mmask64 upperHalf = _mm512_movepi8_mask(index);
  const __m512i blue = Lookup256(planes.blue, index, upperHalf);
  const __m512i green = Lookup256(planes.green, index, upperHalf);
  const __m512i red = Lookup256(planes.red, index, upperHalf);
  const __m512i opaque = _mm512_set1_epi8(static_cast<char>(0xFF));
  const __m512i blueGreenLow = _mm512_unpacklo_epi8(blue, green);
  const __m512i blueGreenHigh = _mm512_unpackhi_epi8(blue, green);
  const __m512i redOpaqueLow = _mm512_unpacklo_epi8(red, opaque);
  const __m512i redOpaqueHigh = _mm512_unpackhi_epi8(red, opaque);
  const __m512i words[4] = {
      _mm512_unpacklo_epi16(blueGreenLow, redOpaqueLow), _mm512_unpackhi_epi16(blueGreenLow, redOpaqueLow),
      _mm512_unpacklo_epi16(blueGreenHigh, redOpaqueHigh), _mm512_unpackhi_epi16(blueGreenHigh, redOpaqueHigh)};
  if (count == 64) {
    for (int k = 0; k < 4; ++k) _mm512_storeu_si512(out + 16 * k, words[k]);
    return;
  }
  for (int k = 0; k < 4 && count > 16 * k; ++k) {
    const auto mask = static_cast<__mmask16>(LowBits(std::min(16, count - 16 * k)));
    _mm512_mask_storeu_epi32(out + 16 * k, mask, words[k]);
  }
}

IMAGING_VBMI_TARGET void Row8Vbmi(const std::uint8_t* src, std::uint32_t* out, int count,
                                  const RowConverter::Planes& p) {
  PlaneRegisters planes;
  for (int i = 0; i < 4; ++i) {
    planes.blue[i] = _mm512_load_si512(p.blue.data() + 64 * i);
    planes.green[i] = _mm512_load_si512(p.green.data() + 64 * i);
    planes.red[i] = _mm512_load_si512(p.red.data() + 64 * i);
  }
  const __m512i laneOrder = _mm512_load_si512(kLaneOrder.index);
  int x = 0;
  for (; x + 64 <= count; x += 64) Expand64(planes, laneOrder, _mm512_loadu_si512(src + x), out + x, 64);
  if (x < count) {
    // A masked load reads only the bytes of the row, never past its end.
    const int rest = count - x;
    Expand64(planes, laneOrder, _mm512_maskz_loadu_epi8(LowBits(rest), src + x), out + x, rest);
  }
}

IMAGING_VBMI_TARGET void Row24Vbmi(const std::uint8_t* src, std::uint32_t* out, int count) {
  const __m512i spread = _mm512_load_si512(kSpread24.index);
  const __m512i opaque = _mm512_set1_epi32(static_cast<int>(kOpaque));
  int x = 0;
  for (; x + 16 <= count; x += 16) {
    const __m512i bytes = _mm512_maskz_loadu_epi8(LowBits(48), src + 3 * x);
    _mm512_storeu_si512(out + x, _mm512_or_si512(PermuteBytes(spread, bytes), opaque));
  }
  if (x < count) {
    const int rest = count - x;
    const __m512i bytes = _mm512_maskz_loadu_epi8(LowBits(3 * rest), src + 3 * x);
    _mm512_mask_storeu_epi32(out + x, static_cast<__mmask16>(LowBits(rest)),
                             _mm512_or_si512(PermuteBytes(spread, bytes), opaque));
  }
}
#endif  // IMAGING_X86_VECTOR_KERNELS

}  // namespace

// The per-depth loops; a friend of RowConverter for its tables.
struct RowLoops {
  static void Row1(const RowConverter& c, const std::uint8_t* row, int first, std::uint32_t* out, int count) {
    const auto& w = c.words_;
    const std::uint8_t* p = row + (first >> 3);
    if (int bit = first & 7; bit != 0) {
      const unsigned byte = *p++;
      for (; bit < 8 && count > 0; ++bit, --count) *out++ = w[(byte >> (7 - bit)) & 1];
    }
    for (; count >= 8; count -= 8, out += 8) {
      const unsigned byte = *p++;
      std::memcpy(out, c.nibbleWords_[byte >> 4].data(), 4 * sizeof(std::uint32_t));
      std::memcpy(out + 4, c.nibbleWords_[byte & 0xF].data(), 4 * sizeof(std::uint32_t));
    }
    for (int bit = 0; bit < count; ++bit) out[bit] = w[(*p >> (7 - bit)) & 1];
  }

  static void Row4(const RowConverter& c, const std::uint8_t* row, int first, std::uint32_t* out, int count) {
    const std::uint8_t* p = row + (first >> 1);
    if ((first & 1) != 0 && count > 0) {
      *out++ = c.words_[*p++ & 0xF];
      --count;
    }
    for (; count >= 2; count -= 2, out += 2) std::memcpy(out, c.byteWords_[*p++].data(), 2 * sizeof(std::uint32_t));
    if (count > 0) *out = c.words_[*p >> 4];
  }

  static void Row8(const RowConverter& c, const std::uint8_t* row, int first, std::uint32_t* out, int count) {
    const std::uint32_t* w = c.words_.data();
    const std::uint8_t* p = row + first;
    int i = 0;
    if constexpr (std::endian::native == std::endian::little) {
      // Four indices per load, and a shape the compiler does not turn into
      // slow emulated vector gathers.
      for (; i + 4 <= count; i += 4) {
        std::uint32_t q;
        std::memcpy(&q, p + i, sizeof q);
        const std::uint32_t a = w[q & 0xFF], b = w[(q >> 8) & 0xFF], d = w[(q >> 16) & 0xFF], e = w[q >> 24];
        out[i] = a;
        out[i + 1] = b;
        out[i + 2] = d;
        out[i + 3] = e;
      }
    }
    for (; i < count; ++i) out[i] = w[p[i]];
  }

  static void Row24(const RowConverter&, const std::uint8_t* row, int first, std::uint32_t* out, int count) {
    Row24Portable(row + 3 * static_cast<std::ptrdiff_t>(first), out, count);
  }

  static void Row32(const RowConverter&, const std::uint8_t* row, int first, std::uint32_t* out, int count) {
    Row32Portable(row + 4 * static_cast<std::ptrdiff_t>(first), out, count);
  }

#if IMAGING_X86_VECTOR_KERNELS
  static void Row24Avx2Loop(const RowConverter&, const std::uint8_t* row, int first, std::uint32_t* out, int count) {
    Row24Avx2(row + 3 * static_cast<std::ptrdiff_t>(first), out, count);
  }
  static void Row32Avx2Loop(const RowConverter&, const std::uint8_t* row, int first, std::uint32_t* out, int count) {
    Row32Avx2(row + 4 * static_cast<std::ptrdiff_t>(first), out, count);
  }
  static void Row8Vector(const RowConverter& c, const std::uint8_t* row, int first, std::uint32_t* out, int count) {
    Row8Vbmi(row + first, out, count, c.planes_);
  }
  static void Row24Vector(const RowConverter&, const std::uint8_t* row, int first, std::uint32_t* out, int count) {
    Row24Vbmi(row + 3 * static_cast<std::ptrdiff_t>(first), out, count);
  }
#endif
};

bool RowKernelSupported(RowKernel kernel) {
  const common::KernelLevel level = common::ChosenKernelLevel();
  switch (kernel) {
    case RowKernel::kPortable: return true;
    case RowKernel::kAvx2: return level >= common::KernelLevel::kAvx2;
    case RowKernel::kAvx512Vbmi: return level >= common::KernelLevel::kAvx512;
  }
  return false;
}

RowKernel BestRowKernel() {
  switch (common::ChosenKernelLevel()) {
    case common::KernelLevel::kAvx512: return RowKernel::kAvx512Vbmi;
    case common::KernelLevel::kAvx2: return RowKernel::kAvx2;
    case common::KernelLevel::kPortable: break;
  }
  return RowKernel::kPortable;
}

const char* RowKernelName(RowKernel kernel) {
  switch (kernel) {
    case RowKernel::kPortable: return "portable";
    case RowKernel::kAvx2: return "AVX2";
    case RowKernel::kAvx512Vbmi: return "AVX-512 VBMI";
  }
  return "portable";
}

RowConverter::RowConverter(const Bitmap& bitmap, RowKernel kernel) {
  if (!RowKernelSupported(kernel)) throw std::invalid_argument("row converter: kernel not supported here");
  const int bits = bitmap.BitsPerPixel();
  const bool vbmi = kernel == RowKernel::kAvx512Vbmi;
  if (bitmap.HasPalette() && bits > 0) {
    const std::size_t entries = std::size_t{1} << bits;
    const auto& palette = bitmap.Palette();
    const std::size_t known = std::min(entries, palette.size());
    for (std::size_t i = 0; i < known; ++i) words_[i] = Word(palette[i].r, palette[i].g, palette[i].b);
    std::fill(words_.begin() + static_cast<std::ptrdiff_t>(known), words_.begin() + static_cast<std::ptrdiff_t>(entries),
              kOpaque);
    if (bits == 1) {
      for (unsigned nibble = 0; nibble < 16; ++nibble) {
        for (unsigned k = 0; k < 4; ++k) nibbleWords_[nibble][k] = words_[(nibble >> (3 - k)) & 1];
      }
    }
    if (bits == 4) {
      for (unsigned byte = 0; byte < 256; ++byte) byteWords_[byte] = {words_[byte >> 4], words_[byte & 0xF]};
    }
    if (bits == 8 && vbmi) {
      for (std::size_t i = 0; i < entries; ++i) {
        planes_.blue[i] = static_cast<std::uint8_t>(words_[i]);
        planes_.green[i] = static_cast<std::uint8_t>(words_[i] >> 8);
        planes_.red[i] = static_cast<std::uint8_t>(words_[i] >> 16);
      }
    }
  }
  switch (bits) {
    case 1: convert_ = &RowLoops::Row1; break;
    case 4: convert_ = &RowLoops::Row4; break;
    case 8: convert_ = &RowLoops::Row8; break;
    case 24: convert_ = &RowLoops::Row24; break;
    case 32: convert_ = &RowLoops::Row32; break;
    default: throw std::invalid_argument("row converter: empty bitmap");
  }
#if IMAGING_X86_VECTOR_KERNELS
  if (kernel != RowKernel::kPortable) {
    if (bits == 24) convert_ = &RowLoops::Row24Avx2Loop;
    if (bits == 32) convert_ = &RowLoops::Row32Avx2Loop;
  }
  if (vbmi && bits == 8) convert_ = &RowLoops::Row8Vector;
  if (vbmi && bits == 24) convert_ = &RowLoops::Row24Vector;
#endif
}

Bitmap ToCanvasWords(const Bitmap& bitmap, RowKernel kernel) {
  const RowConverter converter(bitmap, kernel);
  Bitmap words(bitmap.Width(), bitmap.Height(), 32, Bitmap::kUnwritten);  // every row is written below
  for (int y = 0; y < bitmap.Height(); ++y) {
    // A row of a 32-bit bitmap is a row of words, aligned as the
    // allocator aligns every block.
    auto* out = reinterpret_cast<std::uint32_t*>(words.Row(y));
    converter.Convert(bitmap.Row(y), 0, out, bitmap.Width());
  }
  return words;
}

}  // namespace imaging
