#include "imaging/png_rows.h"

#include <cstdlib>
#include <cstring>

#include "common/kernel_level.h"

#if !defined(TESSEL_NO_X86_KERNELS) && (defined(__x86_64__) || defined(__i386__)) && \
    (defined(__GNUC__) || defined(__clang__))
#define IMAGING_X86_VECTOR_KERNELS 1
#include <immintrin.h>
#endif

namespace imaging::png {

int SamplesPerPixel(int colourType) {
  switch (colourType) {
    case kColourRgb: return 3;
    case kColourGrayAlpha: return 2;
    case kColourRgba: return 4;
    default: return 1;
  }
}

std::size_t StoredRowBytes(const StoredLayout& layout) {
  const std::uint64_t bits = std::uint64_t{layout.width} * static_cast<std::uint64_t>(SamplesPerPixel(layout.colourType)) *
                             static_cast<std::uint64_t>(layout.bitDepth);
  return static_cast<std::size_t>((bits + 7) / 8);
}

int FilterDistance(const StoredLayout& layout) {
  const int bits = SamplesPerPixel(layout.colourType) * layout.bitDepth;
  return bits < 8 ? 1 : bits / 8;
}

// ---- the portable filters -----------------------------------------------------

namespace {

// The predictor of the Paeth filter: of left, above and above-left, the one
// closest to left + above - above-left, ties going in that order.
inline int PaethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

void UpPortable(std::uint8_t* row, const std::uint8_t* above, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) row[i] = static_cast<std::uint8_t>(row[i] + above[i]);
}

void SubPortable(std::uint8_t* row, std::size_t bytes, std::size_t d) {
  for (std::size_t i = d; i < bytes; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - d]);
}

void AveragePortable(std::uint8_t* row, const std::uint8_t* above, std::size_t bytes, std::size_t d) {
  const std::size_t first = d < bytes ? d : bytes;
  for (std::size_t i = 0; i < first; ++i) row[i] = static_cast<std::uint8_t>(row[i] + (above[i] >> 1));
  for (std::size_t i = first; i < bytes; ++i) {
    row[i] = static_cast<std::uint8_t>(row[i] + ((row[i - d] + above[i]) >> 1));
  }
}

void PaethPortable(std::uint8_t* row, const std::uint8_t* above, std::size_t bytes, std::size_t d) {
  const std::size_t first = d < bytes ? d : bytes;
  for (std::size_t i = 0; i < first; ++i) row[i] = static_cast<std::uint8_t>(row[i] + above[i]);
  for (std::size_t i = first; i < bytes; ++i) {
    row[i] = static_cast<std::uint8_t>(row[i] + PaethPredictor(row[i - d], above[i], above[i - d]));
  }
}

// ---- the AVX2 filters -----------------------------------------------------------

#if IMAGING_X86_VECTOR_KERNELS
#define IMAGING_AVX2_TARGET __attribute__((target("avx2")))

// Four pixels of D (3 or 4) bytes a group. The group's bytes and the next
// group's are loaded before the group is stored, so that no load waits for
// a store it overlaps; each pixel is worked in the low lanes of a vector
// (the lanes above hold whatever, never used), the chain from one pixel to
// the next kept as short as the filter allows; the four results are put
// together and stored as 16 bytes, those after the group (D = 3) as they
// were. Rows are read up to 16 bytes past their end, never written there.

template <std::size_t D>
IMAGING_AVX2_TARGET inline __m128i Group(__m128i r0, __m128i r1, __m128i r2, __m128i r3, __m128i x) {
  const __m128i pixel = D == 3 ? _mm_cvtsi32_si128(0x00FFFFFF) : _mm_cvtsi32_si128(-1);
  __m128i out = _mm_and_si128(r0, pixel);
  out = _mm_or_si128(out, _mm_slli_si128(_mm_and_si128(r1, pixel), D));
  out = _mm_or_si128(out, _mm_slli_si128(_mm_and_si128(r2, pixel), 2 * D));
  out = _mm_or_si128(out, _mm_slli_si128(_mm_and_si128(r3, pixel), 3 * D));
  if constexpr (D == 3) out = _mm_or_si128(out, _mm_and_si128(x, _mm_set_epi32(-1, 0, 0, 0)));
  return out;
}

inline __m128i LoadU(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Runs step(x, b) on each pixel (x its filtered bytes, b the bytes above),
// a group at a time; returns where the portable loop goes on.
template <std::size_t D, typename Step>
IMAGING_AVX2_TARGET inline std::size_t Groups(std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
                                              Step step) {
  constexpr std::size_t kGroup = 4 * D;
  std::size_t i = 0;
  if (bytes < 16) return 0;
  __m128i x = LoadU(row);
  for (; i + 16 <= bytes; i += kGroup) {
    const __m128i b = LoadU(above + i);
    const __m128i next = LoadU(row + i + kGroup);
    const __m128i r0 = step(x, b);
    const __m128i r1 = step(_mm_srli_si128(x, D), _mm_srli_si128(b, D));
    const __m128i r2 = step(_mm_srli_si128(x, 2 * D), _mm_srli_si128(b, 2 * D));
    const __m128i r3 = step(_mm_srli_si128(x, 3 * D), _mm_srli_si128(b, 3 * D));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), Group<D>(r0, r1, r2, r3, x));
    x = next;
  }
  return i;
}

template <std::size_t D>
IMAGING_AVX2_TARGET std::size_t SubAvx2(std::uint8_t* row, std::size_t bytes) {
  __m128i a = _mm_setzero_si128();
  return Groups<D>(row, row, bytes, [&](__m128i x, __m128i) IMAGING_AVX2_TARGET {
    a = _mm_add_epi8(x, a);
    return a;
  });
}

template <std::size_t D>
IMAGING_AVX2_TARGET std::size_t AverageAvx2(std::uint8_t* row, const std::uint8_t* above, std::size_t bytes) {
  // The mean rounded down in bytes: the mean rounded up, less one where the
  // two differ in their lowest bit.
  const __m128i one = _mm_set1_epi8(1);
  __m128i a = _mm_setzero_si128();
  return Groups<D>(row, above, bytes, [&](__m128i x, __m128i b) IMAGING_AVX2_TARGET {
    const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
    a = _mm_add_epi8(x, mean);
    return a;
  });
}

template <std::size_t D>
IMAGING_AVX2_TARGET std::size_t PaethAvx2(std::uint8_t* row, const std::uint8_t* above, std::size_t bytes) {
  // In 16-bit lanes: left (a) and above-left (c) as they come from the
  // pixel before.
  const __m128i low = _mm_set1_epi16(0xFF);
  __m128i a = _mm_setzero_si128();
  __m128i c = _mm_setzero_si128();
  return Groups<D>(row, above, bytes, [&](__m128i x8, __m128i b8) IMAGING_AVX2_TARGET {
    const __m128i b = _mm_cvtepu8_epi16(b8);
    const __m128i x = _mm_cvtepu8_epi16(x8);
    const __m128i bc = _mm_sub_epi16(b, c);
    const __m128i ac = _mm_sub_epi16(a, c);
    const __m128i pa = _mm_abs_epi16(bc);
    const __m128i pb = _mm_abs_epi16(ac);
    const __m128i pc = _mm_abs_epi16(_mm_add_epi16(bc, ac));
    const __m128i least = _mm_min_epi16(_mm_min_epi16(pa, pb), pc);
    __m128i predicted = _mm_blendv_epi8(c, b, _mm_cmpeq_epi16(pb, least));
    predicted = _mm_blendv_epi8(predicted, a, _mm_cmpeq_epi16(pa, least));
    a = _mm_and_si128(_mm_add_epi16(x, predicted), low);
    c = b;
    return _mm_packus_epi16(a, a);
  });
}
#endif

bool UseAvx2(std::size_t distance) {
#if IMAGING_X86_VECTOR_KERNELS
  static const bool avx2 = common::ChosenKernelLevel() >= common::KernelLevel::kAvx2;
  return avx2 && (distance == 3 || distance == 4);
#else
  (void)distance;
  return false;
#endif
}

// The vector loop of a filter for a pixel distance, or nothing: where the
// portable loop takes over.
std::size_t VectorPart(std::uint8_t type, std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
                       std::size_t d) {
#if IMAGING_X86_VECTOR_KERNELS
  const bool three = d == 3;
  switch (static_cast<Filter>(type)) {
    case Filter::kSub: return three ? SubAvx2<3>(row, bytes) : SubAvx2<4>(row, bytes);
    case Filter::kAverage: return three ? AverageAvx2<3>(row, above, bytes) : AverageAvx2<4>(row, above, bytes);
    case Filter::kPaeth: return three ? PaethAvx2<3>(row, above, bytes) : PaethAvx2<4>(row, above, bytes);
    default: return 0;
  }
#else
  (void)type, (void)row, (void)above, (void)bytes, (void)d;
  return 0;
#endif
}

bool UnfilterWith(bool vector, std::uint8_t type, std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
                  std::size_t d) {
  if (type >= kFilterCount) return false;
  if (type == static_cast<std::uint8_t>(Filter::kNone)) return true;
  if (type == static_cast<std::uint8_t>(Filter::kUp)) {
    UpPortable(row, above, bytes);
    return true;
  }
  // The bytes from done on, after the vector loop's (none before a whole
  // pixel is done, where the first pixel's own rule applies).
  const std::size_t done = vector ? VectorPart(type, row, above, bytes, d) : 0;
  if (done == 0) {
    switch (static_cast<Filter>(type)) {
      case Filter::kSub: SubPortable(row, bytes, d); break;
      case Filter::kAverage: AveragePortable(row, above, bytes, d); break;
      default: PaethPortable(row, above, bytes, d); break;
    }
    return true;
  }
  for (std::size_t i = done; i < bytes; ++i) {
    const int left = row[i - d];
    switch (static_cast<Filter>(type)) {
      case Filter::kSub: row[i] = static_cast<std::uint8_t>(row[i] + left); break;
      case Filter::kAverage: row[i] = static_cast<std::uint8_t>(row[i] + ((left + above[i]) >> 1)); break;
      default: row[i] = static_cast<std::uint8_t>(row[i] + PaethPredictor(left, above[i], above[i - d])); break;
    }
  }
  return true;
}

}  // namespace

bool Unfilter(std::uint8_t type, std::uint8_t* row, const std::uint8_t* above, std::size_t bytes, int distance) {
  const auto d = static_cast<std::size_t>(distance);
  return UnfilterWith(UseAvx2(d), type, row, above, bytes, d);
}

bool UnfilterPortable(std::uint8_t type, std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
                      int distance) {
  return UnfilterWith(false, type, row, above, bytes, static_cast<std::size_t>(distance));
}

// ---- the delivered layout ---------------------------------------------------------

namespace {

// A 16-bit sample (high byte first) scaled to 8 bits as libpng scales it,
// rounding to the nearest of 255 levels.
inline std::uint8_t Scale16(const std::uint8_t* p) {
  int v = p[0];
  v += ((static_cast<int>(p[1]) - v + 128) * 65535) >> 24;
  return static_cast<std::uint8_t>(v);
}

#if IMAGING_X86_VECTOR_KERNELS
// R, G, B (A) to B, G, R (A), 16 bytes at a time: five pixels of 3 bytes
// (the 16th byte written is the next pixel's, written again after) or four
// of 4. Returns the pixels done.
template <std::size_t D>
IMAGING_AVX2_TARGET std::size_t SwapRedBlueAvx2(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels) {
  const __m128i order = D == 3 ? _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15)
                               : _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  constexpr std::size_t kStep = D == 3 ? 5 : 4;
  std::size_t x = 0;
  for (; (x + kStep) * D + (D == 3 ? 1 : 0) <= pixels * D; x += kStep) {
    const __m128i v = LoadU(in + x * D);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * D), _mm_shuffle_epi8(v, order));
  }
  return x;
}
#endif

// The same portably, from pixel first on.
void SwapRedBlue(const std::uint8_t* in, std::uint8_t* out, std::size_t first, std::size_t pixels, std::size_t d) {
  for (std::size_t x = first; x < pixels; ++x) {
    const std::uint8_t* p = in + x * d;
    std::uint8_t* q = out + x * d;
    q[0] = p[2];
    q[1] = p[1];
    q[2] = p[0];
    if (d == 4) q[3] = p[3];
  }
}

}  // namespace

void DeliverRow(const StoredLayout& layout, const std::uint8_t* in, std::uint8_t* out) {
  const std::size_t w = layout.width;
  const bool wide = layout.bitDepth == 16;
  if (!wide && (layout.colourType == kColourRgb || layout.colourType == kColourRgba)) {
    const std::size_t d = layout.colourType == kColourRgb ? 3 : 4;
    std::size_t done = 0;
#if IMAGING_X86_VECTOR_KERNELS
    if (UseAvx2(d)) done = d == 3 ? SwapRedBlueAvx2<3>(in, out, w) : SwapRedBlueAvx2<4>(in, out, w);
#endif
    SwapRedBlue(in, out, done, w, d);
    return;
  }
  const std::size_t step = wide ? 2 : 1;
  auto sample = [&](std::size_t i) { return wide ? Scale16(in + 2 * i) : in[i]; };
  switch (layout.colourType) {
    case kColourRgb:
      for (std::size_t x = 0; x < w; ++x) {
        out[3 * x] = sample(3 * x + 2);
        out[3 * x + 1] = sample(3 * x + 1);
        out[3 * x + 2] = sample(3 * x);
      }
      return;
    case kColourRgba:
      for (std::size_t x = 0; x < w; ++x) {
        out[4 * x] = sample(4 * x + 2);
        out[4 * x + 1] = sample(4 * x + 1);
        out[4 * x + 2] = sample(4 * x);
        out[4 * x + 3] = sample(4 * x + 3);
      }
      return;
    case kColourGrayAlpha:
      for (std::size_t x = 0; x < w; ++x) {
        const std::uint8_t g = sample(2 * x);
        out[4 * x] = g;
        out[4 * x + 1] = g;
        out[4 * x + 2] = g;
        out[4 * x + 3] = sample(2 * x + 1);
      }
      return;
    default: break;
  }
  // Gray and palette.
  if (wide) {
    for (std::size_t x = 0; x < w; ++x) out[x] = Scale16(in + step * x);
  } else if (layout.bitDepth == 2) {
    // Four pixels a byte, the first in the high bits: an index is given a
    // byte of its own, a gray level spread over 0…255.
    const std::uint8_t scale = layout.colourType == kColourGray ? 0x55 : 1;
    for (std::size_t x = 0; x < w; ++x) {
      const unsigned v = (in[x / 4] >> (6 - 2 * (x % 4))) & 3u;
      out[x] = static_cast<std::uint8_t>(v * scale);
    }
  } else {
    std::memcpy(out, in, StoredRowBytes(layout));
  }
}

}  // namespace imaging::png
