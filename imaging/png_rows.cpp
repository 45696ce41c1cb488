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

// A pixel of 3 or 4 bytes at a time, each in a 16-bit lane where sums are
// needed. A pixel of 3 bytes is loaded and stored as 4: the fourth lane's
// prediction is kept at zero, so the byte after the pixel (the next pixel's
// first, not yet unfiltered) is written back as it was read; the last pixel,
// whose fourth byte lies beyond the row, is left to the portable loop.

IMAGING_AVX2_TARGET inline __m128i Load4(const std::uint8_t* p) {
  std::int32_t v;
  std::memcpy(&v, p, sizeof v);
  return _mm_cvtsi32_si128(v);
}

IMAGING_AVX2_TARGET inline void Store4(std::uint8_t* p, __m128i v) {
  const std::int32_t w = _mm_cvtsi128_si32(v);
  std::memcpy(p, &w, sizeof w);
}

// The lanes a pixel of d bytes predicts.
IMAGING_AVX2_TARGET inline __m128i PixelMask(std::size_t d) {
  return d == 3 ? _mm_cvtsi32_si128(0x00FFFFFF) : _mm_cvtsi32_si128(-1);
}

// Where the vector loop stops: the portable loop does the pixels after.
inline std::size_t VectorEnd(std::size_t bytes, std::size_t d) {
  if (bytes < 4) return 0;
  return (bytes - 4) / d * d + d;  // the first pixel whose 4 bytes pass the end
}

IMAGING_AVX2_TARGET std::size_t SubAvx2(std::uint8_t* row, std::size_t bytes, std::size_t d) {
  const __m128i mask = PixelMask(d);
  const std::size_t end = VectorEnd(bytes, d);
  __m128i a = _mm_setzero_si128();
  for (std::size_t i = 0; i < end; i += d) {
    a = _mm_add_epi8(Load4(row + i), _mm_and_si128(a, mask));
    Store4(row + i, a);
  }
  return end;
}

IMAGING_AVX2_TARGET std::size_t AverageAvx2(std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
                                            std::size_t d) {
  const __m128i mask = PixelMask(d);
  const std::size_t end = VectorEnd(bytes, d);
  __m128i a = _mm_setzero_si128();
  for (std::size_t i = 0; i < end; i += d) {
    const __m128i b = _mm_cvtepu8_epi16(Load4(above + i));
    const __m128i average = _mm_srli_epi16(_mm_add_epi16(a, b), 1);
    const __m128i r = _mm_add_epi8(Load4(row + i), _mm_and_si128(_mm_packus_epi16(average, average), mask));
    Store4(row + i, r);
    a = _mm_cvtepu8_epi16(r);
  }
  return end;
}

IMAGING_AVX2_TARGET std::size_t PaethAvx2(std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
                                          std::size_t d) {
  const __m128i mask = PixelMask(d);
  const std::size_t end = VectorEnd(bytes, d);
  __m128i a = _mm_setzero_si128();
  __m128i c = _mm_setzero_si128();
  for (std::size_t i = 0; i < end; i += d) {
    const __m128i b = _mm_cvtepu8_epi16(Load4(above + i));
    const __m128i bc = _mm_sub_epi16(b, c);
    const __m128i ac = _mm_sub_epi16(a, c);
    const __m128i pa = _mm_abs_epi16(bc);
    const __m128i pb = _mm_abs_epi16(ac);
    const __m128i pc = _mm_abs_epi16(_mm_add_epi16(bc, ac));
    const __m128i least = _mm_min_epi16(_mm_min_epi16(pa, pb), pc);
    __m128i predicted = _mm_blendv_epi8(c, b, _mm_cmpeq_epi16(pb, least));
    predicted = _mm_blendv_epi8(predicted, a, _mm_cmpeq_epi16(pa, least));
    const __m128i r = _mm_add_epi8(Load4(row + i), _mm_and_si128(_mm_packus_epi16(predicted, predicted), mask));
    Store4(row + i, r);
    a = _mm_cvtepu8_epi16(r);
    c = b;
  }
  return end;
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

bool UnfilterWith(bool vector, std::uint8_t type, std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
                  std::size_t d) {
  switch (static_cast<Filter>(type)) {
    case Filter::kNone: return true;
    case Filter::kUp: UpPortable(row, above, bytes); return true;
    case Filter::kSub:
      if (vector) {
#if IMAGING_X86_VECTOR_KERNELS
        const std::size_t done = SubAvx2(row, bytes, d);
        for (std::size_t i = done < d ? d : done; i < bytes; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - d]);
        return true;
#endif
      }
      SubPortable(row, bytes, d);
      return true;
    case Filter::kAverage:
      if (vector) {
#if IMAGING_X86_VECTOR_KERNELS
        const std::size_t done = AverageAvx2(row, above, bytes, d);
        if (done == 0) {
          AveragePortable(row, above, bytes, d);
        } else {
          for (std::size_t i = done; i < bytes; ++i) {
            row[i] = static_cast<std::uint8_t>(row[i] + ((row[i - d] + above[i]) >> 1));
          }
        }
        return true;
#endif
      }
      AveragePortable(row, above, bytes, d);
      return true;
    case Filter::kPaeth:
      if (vector) {
#if IMAGING_X86_VECTOR_KERNELS
        const std::size_t done = PaethAvx2(row, above, bytes, d);
        if (done == 0) {
          PaethPortable(row, above, bytes, d);
        } else {
          for (std::size_t i = done; i < bytes; ++i) {
            row[i] = static_cast<std::uint8_t>(row[i] + PaethPredictor(row[i - d], above[i], above[i - d]));
          }
        }
        return true;
#endif
      }
      PaethPortable(row, above, bytes, d);
      return true;
  }
  return false;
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

}  // namespace

void DeliverRow(const StoredLayout& layout, const std::uint8_t* in, std::uint8_t* out) {
  const std::size_t w = layout.width;
  const bool wide = layout.bitDepth == 16;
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
