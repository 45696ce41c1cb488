// The built parts of the nearest entry in Lab, laid out for the conversions,
// and the built grid of Lab beyond the sRGB cube;
// apart from perceptual_colour.cpp, which the program that builds the
// tables links without them.

#include <algorithm>
#include <stdexcept>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "mapdata/perceptual_colour.h"

namespace mapdata {

LabParts::LabParts() : parts_(kLabSubcells) {
  const PerceptualSpace& space = PerceptualSpace::Get();
  std::size_t mask = 0;
  // The built parts come in the order of their cells; here they are laid
  // out by their levels.
  for (std::size_t k = 0; k < kLabSubcells; ++k) {
    const std::size_t cell = k >> 3;
    const std::uint32_t r = static_cast<std::uint32_t>(cell >> 10) * 8 + ((k & 4) ? 4 : 0);
    const std::uint32_t g = static_cast<std::uint32_t>((cell >> 5) & 31) * 8 + ((k & 2) ? 4 : 0);
    const std::uint32_t b = static_cast<std::uint32_t>(cell & 31) * 8 + ((k & 1) ? 4 : 0);
    Part& part = parts_[(r >> 2) << 12 | (g >> 2) << 6 | (b >> 2)];
    const std::uint32_t low = kLabSubcell[k] & 0xFF, high = kLabSubcell[k] >> 8;
    std::size_t number = 0;
    if (kLabSubcell[k] == kLabSubcellSearch) {
      number = answers_.size() / 64;
      for (unsigned bit = 0; bit < 64; ++bit) {
        const std::uint32_t rgb = (r + (bit >> 4)) << 16 | (g + ((bit >> 2) & 3)) << 8 | (b + (bit & 3));
        answers_.push_back(NearestLabIndexInCell(space, rgb));
      }
    } else if (low != high) {
      if (mask == kLabPairMaskCount) throw std::logic_error("lab parts: the masks do not match the parts");
      part.mask = kLabPairMask[mask++];
    }
    if (number > 0xFFFF) throw std::logic_error("lab parts: more lists than a part can number");
    part.entries = low | high << 8 | static_cast<std::uint32_t>(number) << 16;
  }
  if (mask != kLabPairMaskCount) throw std::logic_error("lab parts: the masks do not match the parts");
}

std::uint8_t NearestLabIndexInCell(const PerceptualSpace& space, std::uint32_t rgb) {
  const LabValue p = space.LabOf(rgb);
  const std::size_t cell = ColourCellOf(rgb);
  std::uint32_t k = kLabCellBegin[cell];
  std::uint8_t index = kLabCellList[k];
  std::int64_t best = LabDistance(p, space.tableLab[index]);
  for (++k; k != kLabCellBegin[cell + 1]; ++k) {
    const std::int64_t d = LabDistance(p, space.tableLab[kLabCellList[k]]);
    if (d < best) {
      best = d;
      index = kLabCellList[k];
    }
  }
  return index;
}

const LabParts& LabParts::Get() {
  static const LabParts parts;
  return parts;
}

LabGrid::LabGrid()
    : begin_(kLabGridBegin),
      list_(kLabGridList),
      fOfSum_(static_cast<std::size_t>(kLinearMax - kLightLowest + 1)),
      slots_(kCubes, 0) {
  const PerceptualSpace& space = PerceptualSpace::Get();
  for (std::int32_t t = kLightLowest; t <= kLinearMax; ++t) {
    fOfSum_[static_cast<std::size_t>(t - kLightLowest)] = space.FOfSum(t);
  }
  for (std::size_t cube = 0; cube < kCubes; ++cube) {
    const std::uint32_t count = begin_[cube + 1] - begin_[cube];
    if (count == 0) throw std::logic_error("lab grid: a cube without entries");
    if (count > kSlots) continue;
    std::uint64_t slots = 0;
    for (std::uint32_t k = 0; k < kSlots; ++k) {
      slots |= std::uint64_t{list_[begin_[cube] + std::min(k, count - 1)]} << (8 * k);
    }
    slots_[cube] = slots;
  }
  for (int e = 0; e < 256; ++e) {
    tableLab_[e][0] = space.tableLab[e].l;
    tableLab_[e][1] = space.tableLab[e].a;
    tableLab_[e][2] = space.tableLab[e].b;
    tableLab_[e][3] = 0;
  }
}

namespace {

#if defined(__GNUC__) || defined(__clang__)
#define MAPDATA_SEARCH_BODY __attribute__((always_inline)) inline
#else
#define MAPDATA_SEARCH_BODY inline
#endif

#if !defined(TESSEL_NO_X86_KERNELS) && (defined(__x86_64__) || defined(__i386__)) && \
    (defined(__GNUC__) || defined(__clang__))
#define MAPDATA_AVX2_SEARCH 1
// Lane by lane the lesser of two signed 64-bit keys.
__attribute__((target("avx2"))) inline __m256i LeastKeys(__m256i x, __m256i y) {
  return _mm256_blendv_epi8(x, y, _mm256_cmpgt_epi64(x, y));
}

// The nearest of the eight entries of slots to the point (l, a, b) of a
// cube, whose differences to them fit in 32 bits: two entries at a time,
// one in each half of a vector, their squared distances in 64 bits (each
// below 2^52) with the entry's index below them, so that the least key is
// the nearest entry and, of equally near ones, the lowest index, as the
// list's search in index order finds it.
__attribute__((target("avx2"))) inline std::uint8_t NearestOfSlots(std::uint64_t slots, std::int32_t l, std::int32_t a,
                                                                   std::int32_t b, const std::int32_t (*table)[4]) {
  const __m256i p = _mm256_setr_epi32(l, a, b, 0, l, a, b, 0);
  __m256i key[4];
  for (int k = 0; k < 4; ++k) {
    const auto first = static_cast<unsigned>((slots >> (16 * k)) & 0xFF);
    const auto second = static_cast<unsigned>((slots >> (16 * k + 8)) & 0xFF);
    const __m256i q = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table[first]))),
        _mm_load_si128(reinterpret_cast<const __m128i*>(table[second])), 1);
    const __m256i d = _mm256_sub_epi32(q, p);
    const __m256i odd = _mm256_srli_epi64(d, 32);
    // Per half: dl² + da² in the low 64 bits, db² in the high ones.
    const __m256i squares = _mm256_add_epi64(_mm256_mul_epi32(d, d), _mm256_mul_epi32(odd, odd));
    const __m256i sum = _mm256_add_epi64(squares, _mm256_unpackhi_epi64(squares, squares));
    key[k] = _mm256_or_si256(_mm256_slli_epi64(sum, 8), _mm256_setr_epi64x(first, 0, second, 0));
  }
  // The least key, in the low 64 bits of one half.
  const __m256i m = LeastKeys(LeastKeys(key[0], key[1]), LeastKeys(key[2], key[3]));
  const __m128i lo = _mm256_castsi256_si128(m), hi = _mm256_extracti128_si256(m, 1);
  return static_cast<std::uint8_t>(_mm_cvtsi128_si32(_mm_blendv_epi8(lo, hi, _mm_cmpgt_epi64(lo, hi))));
}
#endif

}  // namespace

std::uint8_t LabGrid::SearchList(const LabValue& p, std::size_t cube) const {
  const PerceptualSpace& space = PerceptualSpace::Get();
  std::uint8_t index = list_[begin_[cube]];
  std::int64_t best = LabDistance(p, space.tableLab[index]);
  // Without a branch: which entry is nearer is as good as random.
  for (std::uint32_t k = begin_[cube] + 1; k != begin_[cube + 1]; ++k) {
    const std::int64_t d = LabDistance(p, space.tableLab[list_[k]]);
    const bool nearer = d < best;
    best = nearer ? d : best;
    index = nearer ? list_[k] : index;
  }
  return index;
}

// LabOfLight and Nearest in one, without a branch the light decides: f
// looked up, the cube found in unsigned 32 bits (a coordinate below the
// grid's lowest wraps beyond its highest); the cube's entries searched side
// by side with kVector.
struct LightSearch {
  template <bool kVector>
  MAPDATA_SEARCH_BODY static std::uint8_t Body(const LabGrid& grid, std::int32_t r, std::int32_t g, std::int32_t b) {
    const PerceptualSpace& space = PerceptualSpace::Get();
    if (std::min(r, std::min(g, b)) < LabGrid::kLightLowest) [[unlikely]] {
      return grid.Nearest(space.LabOfLight(r, g, b));
    }
    // Each sum weighs the channels by weights summing to 65536, so it lies
    // between the least and the greatest of them: in fOfSum_.
    const std::int64_t c0 = std::min(r, kLinearMax), c1 = std::min(g, kLinearMax), c2 = std::min(b, kLinearMax);
    const std::int32_t* f = grid.fOfSum_.data() - LabGrid::kLightLowest;
    auto fOf = [&](const std::uint32_t* row) {
      return f[(std::int64_t{row[0]} * c0 + std::int64_t{row[1]} * c1 + std::int64_t{row[2]} * c2 + 32768) >> 16];
    };
    const std::int32_t fx = fOf(space.toX), fy = fOf(space.toY), fz = fOf(space.toZ);
    const LabValue p{116 * fy - 16 * kLabUnit, 500 * (fx - fy), 200 * (fy - fz)};
    const auto l = static_cast<std::uint32_t>(p.l - LabGrid::kLowest[0]);
    const auto a = static_cast<std::uint32_t>(p.a - LabGrid::kLowest[1]);
    const auto bb = static_cast<std::uint32_t>(p.b - LabGrid::kLowest[2]);
    constexpr auto step = static_cast<std::uint32_t>(LabGrid::kStep);
    if ((l >= step * LabGrid::kCount[0]) | (a >= step * LabGrid::kCount[1]) | (bb >= step * LabGrid::kCount[2]))
        [[unlikely]] {
      return LabGrid::NearestOfAll(p);
    }
    const std::size_t cube = (std::size_t{l / step} * LabGrid::kCount[1] + a / step) * LabGrid::kCount[2] + bb / step;
#if MAPDATA_AVX2_SEARCH
    if constexpr (kVector) {
      if (grid.begin_[cube + 1] - grid.begin_[cube] <= LabGrid::kSlots) {
        return NearestOfSlots(grid.slots_[cube], p.l, p.a, p.b, grid.tableLab_);
      }
    }
#endif
    return grid.SearchList(p, cube);
  }

  static std::uint8_t Portable(const LabGrid& grid, std::int32_t r, std::int32_t g, std::int32_t b) {
    return Body<false>(grid, r, g, b);
  }
#if MAPDATA_AVX2_SEARCH
  __attribute__((target("avx2"))) static std::uint8_t Avx2(const LabGrid& grid, std::int32_t r, std::int32_t g,
                                                           std::int32_t b) {
    return Body<true>(grid, r, g, b);
  }
#endif
};

std::uint8_t LabGrid::NearestOfLight(std::int32_t r, std::int32_t g, std::int32_t b, common::KernelLevel level) const {
#if MAPDATA_AVX2_SEARCH
  if (level >= common::KernelLevel::kAvx2) return LightSearch::Avx2(*this, r, g, b);
#else
  (void)level;
#endif
  return LightSearch::Portable(*this, r, g, b);
}

std::uint8_t NearestLabIndexOfLight(std::int32_t r, std::int32_t g, std::int32_t b) {
  static const LabGrid& grid = LabGrid::Get();
#if MAPDATA_AVX2_SEARCH
  static const bool avx2 = common::ChosenKernelLevel() >= common::KernelLevel::kAvx2;
  if (avx2) return LightSearch::Avx2(grid, r, g, b);
#endif
  return LightSearch::Portable(grid, r, g, b);
}

const LabGrid& LabGrid::Get() {
  static const LabGrid grid;
  return grid;
}

std::uint8_t LabGrid::Nearest(const LabValue& p) const {
  const std::int64_t v[3] = {p.l, p.a, p.b};
  std::size_t cube = 0;
  for (int d = 0; d < 3; ++d) {
    const std::int64_t at = (v[d] - kLowest[d]) / kStep;
    if (v[d] < kLowest[d] || at >= kCount[d]) return NearestOfAll(p);
    cube = cube * static_cast<std::size_t>(kCount[d]) + static_cast<std::size_t>(at);
  }
  return SearchList(p, cube);
}

}  // namespace mapdata
