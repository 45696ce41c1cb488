#include "mapdata/tile_dither.h"

#include <algorithm>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "common/kernel_level.h"
#include "mapdata/colour_table.h"
#include "mapdata/perceptual_colour.h"

namespace mapdata {
namespace {

constexpr int kN = kTileSize;
constexpr int kPixels = kN * kN;

// ---------------------------------------------------------------------------
// Where a pixel's error goes.

// The Floyd–Steinberg shares, in the order: ahead, below behind, below,
// below ahead, of sixteenths. For the neighbours that may take error
// (eligible) among those inside the tile (inside): the shares of the
// neighbours outside the tile are dropped, as Floyd–Steinberg drops them at
// an image's border; those of neighbours inside that may not take error
// (across an edge, fine detail) go to those that may, in proportion.
constexpr int kShare[4] = {7, 3, 5, 1};
struct Shares {
  float of[16][16][4];  // [eligible][inside][neighbour]
  Shares() {
    for (int eligible = 0; eligible < 16; ++eligible) {
      for (int inside = 0; inside < 16; ++inside) {
        int taking = 0, there = 0;
        for (int k = 0; k < 4; ++k) {
          taking += (eligible >> k & 1) * kShare[k];
          there += (inside >> k & 1) * kShare[k];
        }
        for (int k = 0; k < 4; ++k) {
          of[eligible][inside][k] =
              taking == 0 ? 0.0f
                          : static_cast<float>((eligible >> k & 1) * kShare[k] * there) / static_cast<float>(taking * 16);
        }
      }
    }
  }
};
const Shares kShares;

// The walks along the rows run beyond the tile's sides, over kSide pixels
// mirrored from the tile's own on either side (column −1 shows column 0,
// column −2 column 1, …): so a walk has carried error as in the middle of
// a map by the time it reaches the tile, and hands the error of the tile's
// last pixels on to pixels that take it, instead of dropping it. Without
// them a tile's first and last columns take less error than the others and
// show a light or dark seam down every tile's side. What the walks make
// beyond the tile is not kept; the tile's pixels alone decide everything.
constexpr int kSide = 8;
constexpr int kWide = kN + 2 * kSide;

// The tile's pixel that a place of a widened row shows: w = x + kSide.
inline int Mirrored(int w) {
  const int x = w - kSide;
  return x < 0 ? -1 - x : x >= kN ? 2 * kN - 1 - x : x;
}

// The neighbours inside the widened rows of the tile of place w of row y
// walked in direction step.
inline unsigned Inside(int w, int y, int step) {
  const unsigned ahead = static_cast<unsigned>(w + step) < static_cast<unsigned>(kWide) ? 1u : 0u;
  const unsigned behind = static_cast<unsigned>(w - step) < static_cast<unsigned>(kWide) ? 1u : 0u;
  const unsigned lower = y + 1 < kN ? 1u : 0u;
  return ahead | (behind & lower) << 1 | lower << 2 | (ahead & lower) << 3;
}

// Which neighbours take a share of a pixel's error: bits 0 to 3 (ahead,
// below behind, below, below ahead) for a row walked from the left, bits 4
// to 7 for a row walked from the right.
constexpr unsigned kFromLeft = 0;
constexpr unsigned kFromRight = 4;

unsigned ShareMask(bool right, bool left, bool down, bool downRight, bool downLeft) {
  const unsigned fromLeft = (right ? 1u : 0u) | (downLeft ? 2u : 0u) | (down ? 4u : 0u) | (downRight ? 8u : 0u);
  const unsigned fromRight = (left ? 1u : 0u) | (downRight ? 2u : 0u) | (down ? 4u : 0u) | (downLeft ? 8u : 0u);
  return fromLeft << kFromLeft | fromRight << kFromRight;
}

// Plain diffusion: every neighbour inside the tile.
void PlainShareMasks(std::uint8_t* masks) {
  for (int y = 0; y < kN; ++y) {
    const bool down = y + 1 < kN;
    for (int x = 0; x < kN; ++x) {
      const bool left = x > 0, right = x + 1 < kN;
      masks[y * kN + x] = static_cast<std::uint8_t>(ShareMask(right, left, down, down && right, down && left));
    }
  }
}

// The masks of the widened rows (kWide a row) from the tile's: a place
// beyond a side has the links of the pixel it shows, left and right
// exchanged (the two halves of the mask). Across a side, a pixel and its
// mirror show the same colour: a pixel that is no fine detail (detail,
// detailStride a row, or none) links to its mirror beside it, and to the
// mirror below it as it links down.
void WidenMasks(const std::uint8_t* masks, const std::uint8_t* detail, int detailStride, std::uint8_t* wide) {
  constexpr unsigned kAheadFromLeft = 1u << kFromLeft, kAheadFromRight = 1u << kFromRight;
  for (int y = 0; y < kN; ++y) {
    const std::uint8_t* row = masks + y * kN;
    std::uint8_t* out = wide + y * kWide;
    for (int x = 0; x < kN; ++x) out[kSide + x] = row[x];
    for (const int x : {0, kN - 1}) {
      if (detail != nullptr && detail[y * detailStride + x]) continue;
      const unsigned down = (row[x] >> (kFromLeft + 2)) & 1;
      unsigned m = out[kSide + x];
      if (x == 0) {
        m |= kAheadFromRight | down << (kFromLeft + 1) | down << (kFromRight + 3);
      } else {
        m |= kAheadFromLeft | down << (kFromLeft + 3) | down << (kFromRight + 1);
      }
      out[kSide + x] = static_cast<std::uint8_t>(m);
    }
    for (int w = 0; w < kWide; ++w) {
      if (w >= kSide && w < kSide + kN) continue;
      const unsigned m = out[kSide + Mirrored(w)];
      out[w] = static_cast<std::uint8_t>((m >> 4 | m << 4) & 0xFF);
    }
  }
}

// Edge-aware diffusion. Two pixels are close when their colours lie at most
// kEdgeDistance apart. A pixel is fine detail when, in one of the four
// directions, the run through it of pixels close to it is at most two long:
// a line one or two pixels wide, a stroke of a letter, a speck. Such a pixel
// neither takes nor gives error; between the other pixels error goes only to
// close neighbours. A pixel beside a line, or at the border of a wide area,
// has a run of at least three across it and is no detail. Outside the tile
// counts as not close, so the tile's own pixels decide alone.

// Closeness of a pixel to the pixels one and two steps after it: right,
// down, down right, down left.
enum Near : std::uint8_t {
  kRight = 1, kDown = 2, kDownRight = 4, kDownLeft = 8,
  kRight2 = 16, kDown2 = 32, kDownRight2 = 64, kDownLeft2 = 128,
};

// The closeness bits with two pixels of margin around the tile, which stay
// zero: every look-up of a neighbour is then in bounds.
constexpr int kMargin = 2;
constexpr int kNearStride = kN + 2 * kMargin;
constexpr int kNearSize = kNearStride * (kN + 2 * kMargin);

// The tile's red, green and blue, each a plane of its own, for the
// comparisons of closeness in bytes; the comparisons of a row read two
// places beyond it.
constexpr int kPlane = kPixels;

struct EdgeScratch {
  std::uint8_t planes[3 * kPlane + 2];
  std::uint8_t nearBits[kNearSize];
  std::uint8_t detail[kNearSize];
};

#if defined(__GNUC__) || defined(__clang__)
#define MAPDATA_KERNEL_BODY __attribute__((always_inline)) inline
#else
#define MAPDATA_KERNEL_BODY inline
#endif

// out[x] gets bit where a[x] and b[x] are close, for x < n; a and b point
// into the red plane, green and blue follow it. A channel's difference is
// taken at most kEdgeDistance + 1: where one is larger the colours are not
// close either way, and the sum then fits in 16 bits, so that it vectorizes
// in lanes of 16 bits, without a branch. The loop runs over the whole row,
// whose length the compiler knows, so that no place is left to a loop of
// single pixels; the places from n on, read beyond the row's end, are
// cleared again.
MAPDATA_KERNEL_BODY void CloseRow(const std::uint8_t* a, const std::uint8_t* b, int n, std::uint8_t* out,
                                  std::uint8_t bit) {
  constexpr unsigned most = kEdgeDistance * kEdgeDistance;
  constexpr std::uint8_t beyond = kEdgeDistance + 1;
  static_assert(3 * beyond * beyond <= 0xFFFF);
  for (int x = 0; x < kN; ++x) {
    std::uint16_t sum = 0;
    for (int c = 0; c < 3; ++c) {
      const std::uint8_t p = a[c * kPlane + x], q = b[c * kPlane + x];
      std::uint8_t d = static_cast<std::uint8_t>(p > q ? p - q : q - p);
      d = d < beyond ? d : beyond;
      sum = static_cast<std::uint16_t>(sum + static_cast<std::uint16_t>(d * d));
    }
    out[x] = static_cast<std::uint8_t>(out[x] | (sum <= most ? bit : 0));
  }
  for (int x = n; x < kN; ++x) out[x] = static_cast<std::uint8_t>(out[x] & ~bit);
}

MAPDATA_KERNEL_BODY void EdgeBody(const RgbPixels& tile, EdgeScratch& s, std::uint8_t* masks) {
  std::memset(s.nearBits, 0, sizeof s.nearBits);
  for (int y = 0; y < kN; ++y) {
    const std::uint32_t* row = tile.Row(y);
    std::uint8_t* red = s.planes + y * kN;
    for (int x = 0; x < kN; ++x) {
      red[x] = static_cast<std::uint8_t>(row[x] >> 16);
      red[kPlane + x] = static_cast<std::uint8_t>(row[x] >> 8);
      red[2 * kPlane + x] = static_cast<std::uint8_t>(row[x]);
    }
  }
  for (int y = 0; y < kN; ++y) {
    const std::uint8_t* row = s.planes + y * kN;
    std::uint8_t* out = s.nearBits + (y + kMargin) * kNearStride + kMargin;
    CloseRow(row, row + 1, kN - 1, out, kRight);
    CloseRow(row, row + 2, kN - 2, out, kRight2);
    if (y + 1 < kN) {
      const std::uint8_t* down = row + kN;
      CloseRow(row, down, kN, out, kDown);
      CloseRow(row, down + 1, kN - 1, out, kDownRight);
      CloseRow(row + 1, down, kN - 1, out + 1, kDownLeft);
    }
    if (y + 2 < kN) {
      const std::uint8_t* down2 = row + 2 * kN;
      CloseRow(row, down2, kN, out, kDown2);
      CloseRow(row, down2 + 2, kN - 2, out, kDownRight2);
      CloseRow(row + 2, down2, kN - 2, out + 2, kDownLeft2);
    }
  }
  // For the runs, what lies outside the tile counts as close: the tile
  // cannot tell where a run across its border ends, and a pixel beside a
  // line is no detail because the tile's border is near. The pixels of the
  // margin are close to everything, and those at the border to the outside.
  for (int y = -kMargin; y < kN + kMargin; ++y) {
    std::uint8_t* row = s.nearBits + (y + kMargin) * kNearStride;
    if (y < 0 || y >= kN) {
      std::memset(row, 0xFF, kNearStride);
      continue;
    }
    std::memset(row, 0xFF, kMargin);
    std::memset(row + kMargin + kN, 0xFF, kMargin);
    std::uint8_t* n = row + kMargin;
    n[kN - 1] |= kRight | kRight2 | kDownRight | kDownRight2;
    n[kN - 2] |= kRight2 | kDownRight2;
    n[0] |= kDownLeft | kDownLeft2;
    n[1] |= kDownLeft2;
    const unsigned below = y == kN - 1 ? kDown | kDown2 | kDownRight | kDownLeft | kDownRight2 | kDownLeft2
                           : y == kN - 2 ? kDown2 | kDownRight2 | kDownLeft2
                                         : 0;
    for (int x = 0; x < kN; ++x) n[x] = static_cast<std::uint8_t>(n[x] | below);
  }
  // The run in a direction: the pixel, one or two close pixels after it,
  // one or two before it (the second only behind the first).
  auto side = [](unsigned one, unsigned two) { return one * (1 + two); };
  std::memset(s.detail, 0, sizeof s.detail);
  for (int y = 0; y < kN; ++y) {
    const std::uint8_t* n = s.nearBits + (y + kMargin) * kNearStride + kMargin;
    std::uint8_t* detail = s.detail + (y + kMargin) * kNearStride + kMargin;
    constexpr int up = kNearStride;
    for (int x = 0; x < kN; ++x) {
      const unsigned self = n[x];
      const unsigned across = 1 + side(self & 1, (self >> 4) & 1) + side(n[x - 1] & 1, (n[x - 2] >> 4) & 1);
      const unsigned upDown = 1 + side((self >> 1) & 1, (self >> 5) & 1) +
                              side((n[x - up] >> 1) & 1, (n[x - 2 * up] >> 5) & 1);
      const unsigned falling = 1 + side((self >> 2) & 1, (self >> 6) & 1) +
                               side((n[x - up - 1] >> 2) & 1, (n[x - 2 * up - 2] >> 6) & 1);
      const unsigned rising = 1 + side((self >> 3) & 1, (self >> 7) & 1) +
                              side((n[x - up + 1] >> 3) & 1, (n[x - 2 * up + 2] >> 7) & 1);
      detail[x] = static_cast<std::uint8_t>((across <= 2) | (upDown <= 2) | (falling <= 2) | (rising <= 2));
    }
  }
  // Error goes only to pixels inside the tile.
  for (int y = 0; y < kN; ++y) {
    const std::uint8_t* n = s.nearBits + (y + kMargin) * kNearStride + kMargin;
    const std::uint8_t* d = s.detail + (y + kMargin) * kNearStride + kMargin;
    const std::uint8_t* dDown = d + kNearStride;
    std::uint8_t* out = masks + y * kN;
    const unsigned inside = y + 1 < kN ? 1 : 0;
    // As ShareMask, in bit operations that vectorize.
    for (int x = 0; x < kN; ++x) {
      const unsigned self = n[x];
      const unsigned hasRight = x + 1 < kN ? 1 : 0, hasLeft = x > 0 ? 1 : 0;
      const unsigned right = self & hasRight & ~d[x + 1];
      const unsigned left = n[x - 1] & hasLeft & ~d[x - 1];
      const unsigned down = (self >> 1) & inside & ~dDown[x];
      const unsigned downRight = (self >> 2) & inside & hasRight & ~dDown[x + 1];
      const unsigned downLeft = (self >> 3) & inside & hasLeft & ~dDown[x - 1];
      const unsigned fromLeft = right | downLeft << 1 | down << 2 | downRight << 3;
      const unsigned fromRight = left | downRight << 1 | down << 2 | downLeft << 3;
      out[x] = static_cast<std::uint8_t>((fromLeft << kFromLeft | fromRight << kFromRight) & (d[x] - 1u));
    }
  }
}

void EdgePortable(const RgbPixels& tile, EdgeScratch& s, std::uint8_t* masks) { EdgeBody(tile, s, masks); }

#if !defined(TESSEL_NO_X86_KERNELS) && (defined(__x86_64__) || defined(__i386__)) && \
    (defined(__GNUC__) || defined(__clang__))
#define MAPDATA_AVX2_EDGES 1  // and the diffusion
__attribute__((target("avx2"))) void EdgeAvx2(const RgbPixels& tile, EdgeScratch& s, std::uint8_t* masks) {
  EdgeBody(tile, s, masks);
}
#endif

// The same integer results either way: only the width of the vectors differs.
void EdgeShareMasks(const RgbPixels& tile, EdgeScratch& s, std::uint8_t* masks) {
  static const auto chosen = [] {
#if MAPDATA_AVX2_EDGES
    if (common::ChosenKernelLevel() >= common::KernelLevel::kAvx2) return &EdgeAvx2;
#endif
    return &EdgePortable;
  }();
  chosen(tile, s, masks);
}

// ---------------------------------------------------------------------------
// From a value with the error carried to it to an index.

// A colour's three channels and a fourth that stays zero, in one vector:
// the compiler's vectors (x86 SSE, arm64 NEON), whose lanes compute exactly
// as single floats do.
typedef float Vec4 __attribute__((vector_size(16)));
typedef std::int32_t Int4 __attribute__((vector_size(16)));

// Clamp gives v itself where it lies within the bounds, else the bound it
// passes (bottom < v ? v : bottom, then top < v ? top : v). On x86 in the
// processor's minimum and maximum, whose operands are ordered so that they
// decide exactly so; elsewhere in that form, without a branch.
#if defined(__SSE2__) && !defined(TESSEL_NO_X86_KERNELS)
#define MAPDATA_SSE_CLAMP 1
inline float Clamp(float v, float least, float most) {
  return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(most), _mm_max_ss(_mm_set_ss(v), _mm_set_ss(least))));
}
inline Vec4 Clamp(Vec4 v, float least, float most) {
  return reinterpret_cast<Vec4>(_mm_min_ps(_mm_set1_ps(most), _mm_max_ps(reinterpret_cast<__m128>(v), _mm_set1_ps(least))));
}
// Whether one of the three channels lies below zero.
inline bool AnyBelowZero(Vec4 v) {
  return (_mm_movemask_ps(_mm_cmplt_ps(reinterpret_cast<__m128>(v), _mm_setzero_ps())) & 7) != 0;
}
#else
inline float Clamp(float v, float least, float most) {
  v = least < v ? v : least;
  return most < v ? most : v;
}
inline Vec4 Clamp(Vec4 v, float least, float most) {
  const Vec4 bottom = {least, least, least, least};
  const Vec4 top = {most, most, most, most};
  v = bottom < v ? v : bottom;
  return top < v ? top : v;
}
inline bool AnyBelowZero(Vec4 v) { return v[0] < 0.0f || v[1] < 0.0f || v[2] < 0.0f; }
#endif

double FormatGray(std::uint32_t p) {
  // As GrayscaleIndex sums it, before the truncation.
  const double r = static_cast<double>((p >> 16) & 0xFF);
  const double g = static_cast<double>((p >> 8) & 0xFF);
  const double b = static_cast<double>(p & 0xFF);
  return (g * 0.71516 + r * 0.212671) + b * 0.072169;
}

// The six ways of turning a pixel, with the error carried to it, into an
// index: Base gives the pixel's value in the space the error is carried in
// (0 … kMost), Quantize picks the index for a value, clamped into that
// range, and gives the entry's value.
struct ColourRgb {
  using Value = Vec4;
  static constexpr float kMost = 255.0f;
  Vec4 table[256];
  ColourRgb() {
    for (int e = 0; e < 256; ++e) {
      const Rgb& c = kColourTable[static_cast<std::size_t>(e)];
      table[e] = Vec4{static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b), 0};
    }
  }
  Vec4 Base(std::uint32_t p) const {
    return Vec4{static_cast<float>((p >> 16) & 0xFF), static_cast<float>((p >> 8) & 0xFF), static_cast<float>(p & 0xFF), 0};
  }
  std::uint8_t Quantize(Vec4 v, Vec4& entry) const {
    v = Clamp(v, 0.0f, 255.0f);
    const Int4 level = __builtin_convertvector(v + 0.5f, Int4);
    const auto p = static_cast<std::uint32_t>(level[0] << 16 | level[1] << 8 | level[2]);
    const std::uint8_t index = NearestColourIndex(p);
    entry = table[index];
    return index;
  }
};

struct ColourLab {
  using Value = Vec4;
  static constexpr float kMost = kLinearMax;
  static constexpr float kOwedLooked = 0.05f;
  const PerceptualSpace& space = PerceptualSpace::Get();
  LabParts::Lookup parts = LabParts::Get().Table();
  const std::uint8_t* encode = space.encode.data();
  Vec4 table[256];
  Vec4 linear[256];
  std::uint32_t place[3][256];  // per channel (blue, green, red) and level, LabParts::PlaceOf
  ColourLab() {
    for (int c = 0; c < 3; ++c) {
      for (std::uint32_t level = 0; level < 256; ++level) place[c][level] = LabParts::Lookup::PlaceOf(level, c);
    }
    for (int e = 0; e < 256; ++e) {
      const auto* l = space.tableLinear[e];
      table[e] = Vec4{static_cast<float>(l[0]), static_cast<float>(l[1]), static_cast<float>(l[2]), 0};
      linear[e] = Vec4{static_cast<float>(space.linear[e]), 0, 0, 0};
    }
  }
  Vec4 Base(std::uint32_t p) const {
    return Vec4{linear[(p >> 16) & 0xFF][0], linear[(p >> 8) & 0xFF][0], linear[p & 0xFF][0], 0};
  }
  std::uint8_t Quantize(Vec4 v, Vec4& entry) const {
    // Light carried below black in a channel is owed there: the entry is
    // then the nearest to that light itself, not to black in its place,
    // so that the debt is paid (a dark blue sea whose nearest entry holds
    // red would otherwise keep its red).
    if (AnyBelowZero(v)) [[unlikely]] {
      // Looked for near the cube only: a colour far beyond it would be
      // nearest a saturated entry, whose error would carry the diffusion
      // further out. What lies beyond is still owed and carried.
      const Int4 at = __builtin_convertvector(Clamp(v, -kOwedLooked * kMost, kMost), Int4);
      const std::uint8_t index = NearestLabIndexOfLight(at[0], at[1], at[2]);
      entry = table[index];
      return index;
    }
    v = Clamp(v, 0.0f, static_cast<float>(kLinearMax));
    const Int4 at = __builtin_convertvector(v + 0.5f, Int4);
    const std::uint8_t index = parts.NearestAt(place[2][encode[static_cast<std::uint32_t>(at[0])]] |
                                               place[1][encode[static_cast<std::uint32_t>(at[1])]] |
                                               place[0][encode[static_cast<std::uint32_t>(at[2])]]);
    entry = table[index];
    return index;
  }
};

struct GrayRgb {
  using Value = float;
  static constexpr float kMost = 255.0f;
  float Base(std::uint32_t p) const { return static_cast<float>(FormatGray(p)); }
  std::uint8_t Quantize(float v, float& entry) const {
    v = Clamp(v, 0.0f, 255.0f);
    const auto index = static_cast<std::uint8_t>(v + 0.5f);
    entry = index;
    return index;
  }
};

struct GrayLab {
  using Value = float;
  static constexpr float kMost = kLinearMax;
  const PerceptualSpace& space = PerceptualSpace::Get();
  float Base(std::uint32_t p) const { return static_cast<float>(space.LuminanceOf(p)); }
  std::uint8_t Quantize(float v, float& entry) const {
    v = Clamp(v, 0.0f, static_cast<float>(kLinearMax));
    const std::uint8_t index = space.grayOfY[static_cast<std::size_t>(v + 0.5f)];
    entry = space.linear[index];
    return index;
  }
};

// Monochrome by the format's gray: its grays 0 … 127 black, 128 … 255
// white, as the format's rule has them.
struct MonoRgb {
  using Value = float;
  static constexpr float kMost = 255.0f;
  float Base(std::uint32_t p) const { return static_cast<float>(FormatGray(p)); }
  std::uint8_t Quantize(float v, float& entry) const {
    v = Clamp(v, 0.0f, 255.0f);
    const bool black = v < 127.5f;
    entry = black ? 0.0f : 255.0f;
    return black ? 1 : 0;
  }
};

struct MonoLab {
  using Value = float;
  static constexpr float kMost = kLinearMax;
  const PerceptualSpace& space = PerceptualSpace::Get();
  float Base(std::uint32_t p) const { return static_cast<float>(space.LuminanceOf(p)); }
  std::uint8_t Quantize(float v, float& entry) const {
    v = Clamp(v, 0.0f, static_cast<float>(kLinearMax));
    const bool black = v < static_cast<float>(space.blackBelowY);
    entry = black ? 0.0f : static_cast<float>(kLinearMax);
    return black ? 1 : 0;
  }
};

// ---------------------------------------------------------------------------
// The diffusion.

// Rows go in bands of four, the bands alternately from the left and from the
// right (a serpentine of bands, which keeps the diffusion from drawing long
// streaks). Within a band each row runs two pixels behind the one above it:
// a pixel takes error only from the pixel before it and from the three above
// it, which are done by then. The four rows are four independent chains of
// work, so the processor overlaps them; the result is fixed by the order,
// not by the processor.
constexpr int kBand = 4;
static_assert(kN % kBand == 0);
constexpr int kLag = 2;

struct Scratch {
  EdgeScratch edges;
  std::uint8_t masks[kPixels];
  std::uint8_t wide[kN * kWide];  // the masks of the widened rows
  // Per row of the band, the values of its widened row; per row of the band
  // and the row after it, the error carried there, with a place of margin
  // on either side so that the shares of zero need no test. Room for the
  // vectors of colour.
  alignas(16) Vec4 values[kBand][kWide];
  alignas(16) Vec4 carried[kBand + 1][kWide + 2];
};

// Before the tile's first row is converted, it is dithered as if bands of
// copies of it lay above it (in the bands' directions, the last band from
// the right), and only the error the last copy leaves for the row below is
// kept, as the first row's own: so the first row starts with error carried
// as later rows do, and no rows across the top of every tile show the
// pattern of a dither just begun. The error of the copies goes only where
// the first row's own links let it: along the row, and down to the pixel
// itself and its linked neighbours; never to or from fine detail
// (firstRowDetail, or none).
constexpr int kWarmBands = 3;
constexpr int kWarmRows = kWarmBands * kBand;

template <typename Q>
MAPDATA_KERNEL_BODY void WarmUp(const RgbPixels& tile, const Q& q, const Scratch& s, const std::uint8_t* firstRowDetail,
            typename Q::Value* __restrict carried, typename Q::Value* __restrict next) {
  using V = typename Q::Value;
  const std::uint32_t* row = tile.Row(0);
  for (int pass = 0; pass < kWarmRows; ++pass) {
    std::fill(next - 1, next + kWide + 1, V{});
    const bool fromLeft = (kWarmBands - pass / kBand) % 2 == 0;  // the last band from the right
    const int step = fromLeft ? 1 : -1;
    for (int i = 0; i < kWide; ++i) {
      const int w = fromLeft ? i : kWide - 1 - i;
      const int x = Mirrored(w);
      if (firstRowDetail && firstRowDetail[x]) continue;
      const V v = Clamp(q.Base(row[x]) + carried[w], -0.5f * Q::kMost, 1.5f * Q::kMost);
      V entry;
      q.Quantize(v, entry);
      // The row's own links: ahead and behind as from the left and from the right.
      const unsigned ahead = (s.wide[w] >> (fromLeft ? kFromLeft : kFromRight)) & 1;
      const unsigned behind = (s.wide[w] >> (fromLeft ? kFromRight : kFromLeft)) & 1;
      // The copies stack: a row lies below each.
      const float* share = kShares.of[ahead | behind << 1 | 4u | ahead << 3][Inside(w, 0, step) | 2u | 4u | 8u];
      const V e = v - entry;
      carried[w + step] += share[0] * e;
      next[w - step] += share[1] * e;
      next[w] += share[2] * e;
      next[w + step] += share[3] * e;
    }
    std::copy(next - 1, next + kWide + 1, carried - 1);
    // What fell on fine detail is dropped, as detail takes nothing.
    if (firstRowDetail) {
      for (int w = 0; w < kWide; ++w) {
        if (firstRowDetail[Mirrored(w)]) carried[w] = V{};
      }
    }
    carried[-1] = carried[kWide] = V{};
  }
}

// One row of a band as its walk goes. The error a pixel carries ahead, and
// what it gives the places of the row below behind it and under it, stay in
// registers until they are complete; a place of the row below is written
// once, when the walk has passed it, so that the row below reads it then.
// The sums are those of the error carried through memory, in the same
// order: of each place, the shares of the row above (behind, under, ahead)
// first, then that of the pixel before it in its own row.
template <typename V>
struct RowWalk {
  V ahead{}, behind{}, under{};  // what goes to the next pixel, below behind, below
};

enum class Place { kFirst, kMiddle, kLast };

// The rows of a band, kWide places each: their values, the error carried to
// them (with a place of margin on either side), their masks, their indexes.
template <typename V>
struct BandRows {
  const V (*values)[kWide];
  V (*carried)[kWide + 2];
  const std::uint8_t* wide;
  std::uint8_t (*indexes)[kWide];
};

// Place x of row k of the band, walked in direction kStep; kInside are the
// neighbours inside the tile but at the row's ends.
template <int kStep, Place kPlace, unsigned kInside, int kRow, typename Q>
MAPDATA_KERNEL_BODY void WalkPixel(const Q& q, RowWalk<typename Q::Value>& r, const BandRows<typename Q::Value>& b,
                                   int x) {
  using V = typename Q::Value;
  const V* here = b.carried[kRow] + 1;
  V* below = b.carried[kRow + 1] + 1;
  // A pixel that takes no share (fine detail) finds nothing carried to it.
  // What is carried on is bounded, so that it cannot grow without end
  // where the table lies far off; clamping to the range itself would drop
  // the overshoot of every dark or light dot and darken or lighten the
  // area.
  V carried = here[x];
  if constexpr (kPlace != Place::kFirst) carried += r.ahead;
  const V v = Clamp(b.values[kRow][x] + carried, -0.5f * Q::kMost, 1.5f * Q::kMost);
  V entry;
  b.indexes[kRow][x] = q.Quantize(v, entry);
  // At the walk's first pixel the neighbour behind lies beyond the row, at
  // its last the one ahead.
  constexpr unsigned inside = kPlace == Place::kFirst  ? kInside & ~2u
                              : kPlace == Place::kLast ? kInside & ~9u
                                                       : kInside;
  constexpr unsigned shift = kStep > 0 ? kFromLeft : kFromRight;
  const float* share = kShares.of[(b.wide[kRow * kWide + x] >> shift) & 15][inside];
  const V e = v - entry;
  r.ahead = share[0] * e;
  r.behind += share[1] * e;
  below[x - kStep] = r.behind;
  r.under += share[2] * e;
  r.behind = r.under;
  r.under = V{} + share[3] * e;
  if constexpr (kPlace == Place::kLast) below[x] = r.behind;
}

// The i-th pixel of the walk of row k: at its start or end, or none where i
// lies beyond the row.
template <int kStep, unsigned kInside, int kRow, typename Q>
MAPDATA_KERNEL_BODY void WalkEnds(const Q& q, RowWalk<typename Q::Value>& r, const BandRows<typename Q::Value>& b,
                                  int i) {
  const int x = kStep > 0 ? i : kWide - 1 - i;
  if (i == 0) {
    WalkPixel<kStep, Place::kFirst, kInside, kRow>(q, r, b, x);
  } else if (i == kWide - 1) {
    WalkPixel<kStep, Place::kLast, kInside, kRow>(q, r, b, x);
  } else if (i > 0 && i < kWide - 1) {
    WalkPixel<kStep, Place::kMiddle, kInside, kRow>(q, r, b, x);
  }
}

// The four rows of a band, each kLag pixels behind the one above it. The
// rows above the band's last have a row below inside the tile; the last
// has one but in the tile's last band (kLastInside).
template <int kStep, unsigned kLastInside, typename Q>
MAPDATA_KERNEL_BODY void WalkBand(const Q& q, const BandRows<typename Q::Value>& b) {
  static_assert(kBand == 4 && kLag == 2);
  RowWalk<typename Q::Value> r0, r1, r2, r3;
  constexpr int kAllFrom = kLag * (kBand - 1) + 1;  // from here all four rows are past their first pixel
  for (int t = 0; t < kAllFrom; ++t) {
    WalkEnds<kStep, 15, 0>(q, r0, b, t);
    WalkEnds<kStep, 15, 1>(q, r1, b, t - kLag);
    WalkEnds<kStep, 15, 2>(q, r2, b, t - 2 * kLag);
    WalkEnds<kStep, kLastInside, 3>(q, r3, b, t - 3 * kLag);
  }
  for (int t = kAllFrom; t < kWide - 1; ++t) {
    // Row 0's place; those of the rows below lie kLag behind each.
    const int x = kStep > 0 ? t : kWide - 1 - t;
    WalkPixel<kStep, Place::kMiddle, 15, 0>(q, r0, b, x);
    WalkPixel<kStep, Place::kMiddle, 15, 1>(q, r1, b, x - kStep * kLag);
    WalkPixel<kStep, Place::kMiddle, 15, 2>(q, r2, b, x - kStep * 2 * kLag);
    WalkPixel<kStep, Place::kMiddle, kLastInside, 3>(q, r3, b, x - kStep * 3 * kLag);
  }
  for (int t = kWide - 1; t < kWide + kLag * (kBand - 1); ++t) {
    WalkEnds<kStep, 15, 0>(q, r0, b, t);
    WalkEnds<kStep, 15, 1>(q, r1, b, t - kLag);
    WalkEnds<kStep, 15, 2>(q, r2, b, t - 2 * kLag);
    WalkEnds<kStep, kLastInside, 3>(q, r3, b, t - 3 * kLag);
  }
}

template <typename Q>
MAPDATA_KERNEL_BODY void DiffuseBody(const RgbPixels& tile, const Q& shared, Scratch& s,
                                     const std::uint8_t* firstRowDetail, std::uint8_t* __restrict indexes) {
  using V = typename Q::Value;
  // A copy of its own (a few KiB), whose tables and pointers no store of
  // the walk can change: the compiler then keeps the pointers in registers.
  const Q q = shared;
  V(*values)[kWide] = reinterpret_cast<V(*)[kWide]>(s.values);
  V(*carried)[kWide + 2] = reinterpret_cast<V(*)[kWide + 2]>(s.carried);
  std::fill(carried[0], carried[0] + kWide + 2, V{});
  std::fill(carried[1], carried[1] + kWide + 2, V{});
  WarmUp(tile, q, s, firstRowDetail, carried[0] + 1, carried[1] + 1);
  // The band's indexes, kept here: the compiler then knows that writing
  // them changes none of the tables.
  std::uint8_t bandIndexes[kBand][kWide];
  for (int y0 = 0; y0 < kN; y0 += kBand) {
    for (int k = 0; k < kBand; ++k) {
      const std::uint32_t* row = tile.Row(y0 + k);
      for (int x = 0; x < kN; ++x) values[k][kSide + x] = q.Base(row[x]);
      for (int w = 0; w < kSide; ++w) {
        values[k][w] = values[k][kSide + Mirrored(w)];
        values[k][kWide - 1 - w] = values[k][kSide + Mirrored(kWide - 1 - w)];
      }
    }
    const BandRows<V> rows{values, carried, s.wide + y0 * kWide, bandIndexes};
    const bool fromLeft = (y0 / kBand) % 2 == 0;
    if (y0 + kBand < kN) {
      if (fromLeft) {
        WalkBand<1, 15>(q, rows);
      } else {
        WalkBand<-1, 15>(q, rows);
      }
    } else if (fromLeft) {
      WalkBand<1, 1>(q, rows);
    } else {
      WalkBand<-1, 1>(q, rows);
    }
    for (int k = 0; k < kBand; ++k) std::memcpy(indexes + (y0 + k) * kN, bandIndexes[k] + kSide, kN);
    // What the band's last row carries down is the next band's first row's.
    std::copy(carried[kBand], carried[kBand] + kWide + 2, carried[0]);
  }
}

template <typename Q>
void DiffusePortable(const RgbPixels& tile, const Q& q, Scratch& s, const std::uint8_t* firstRowDetail,
                     std::uint8_t* indexes) {
  DiffuseBody(tile, q, s, firstRowDetail, indexes);
}

#if MAPDATA_AVX2_EDGES
// The same sums in the same order: only the encoding of the instructions
// differs (no fused multiply-add is formed).
template <typename Q>
__attribute__((target("avx2"))) void DiffuseAvx2(const RgbPixels& tile, const Q& q, Scratch& s,
                                                 const std::uint8_t* firstRowDetail, std::uint8_t* indexes) {
  DiffuseBody(tile, q, s, firstRowDetail, indexes);
}
#endif

template <typename Q>
void Diffuse(const RgbPixels& tile, const Q& q, Scratch& s, const std::uint8_t* firstRowDetail,
             std::uint8_t* indexes) {
  static const auto chosen = [] {
#if MAPDATA_AVX2_EDGES
    if (common::ChosenKernelLevel() >= common::KernelLevel::kAvx2) return &DiffuseAvx2<Q>;
#endif
    return &DiffusePortable<Q>;
  }();
  chosen(tile, q, s, firstRowDetail, indexes);
}

template <typename Q>
void Convert(const RgbPixels& tile, Dither dither, const Q& q, Scratch& s, std::uint8_t* indexes) {
  if (dither == Dither::kNone) {
    for (int y = 0; y < kN; ++y) {
      const std::uint32_t* row = tile.Row(y);
      for (int x = 0; x < kN; ++x) {
        typename Q::Value v = q.Base(row[x]), entry;
        indexes[y * kN + x] = q.Quantize(v, entry);
      }
    }
    return;
  }
  const std::uint8_t* firstRowDetail = nullptr;
  if (dither == Dither::kEdge) {
    EdgeShareMasks(tile, s.edges, s.masks);
    firstRowDetail = s.edges.detail + kMargin * kNearStride + kMargin;
  } else {
    PlainShareMasks(s.masks);
  }
  WidenMasks(s.masks, firstRowDetail, kNearStride, s.wide);
  Diffuse(tile, q, s, firstRowDetail, indexes);
}

Scratch& ThreadScratch() {
  thread_local std::unique_ptr<Scratch> scratch;
  if (!scratch) scratch = std::make_unique<Scratch>();
  return *scratch;
}

}  // namespace

void DitheredIndexes(const RgbPixels& tile, const TileConversion& conversion, std::uint8_t* indexes) {
  Scratch& s = ThreadScratch();
  const bool lab = conversion.match == ColourMatch::kLab;
  switch (conversion.mode) {
    case ColorMode::kColour: {
      if (lab) {
        static const ColourLab colourLab;
        return Convert(tile, conversion.dither, colourLab, s, indexes);
      }
      static const ColourRgb colourRgb;
      return Convert(tile, conversion.dither, colourRgb, s, indexes);
    }
    case ColorMode::kGrayscale:
      if (lab) return Convert(tile, conversion.dither, GrayLab{}, s, indexes);
      return Convert(tile, conversion.dither, GrayRgb{}, s, indexes);
    case ColorMode::kMonochrome:
      if (lab) return Convert(tile, conversion.dither, MonoLab{}, s, indexes);
      return Convert(tile, conversion.dither, MonoRgb{}, s, indexes);
  }
}

void FineDetail(const RgbPixels& tile, std::uint8_t* detail) {
  Scratch& s = ThreadScratch();
  EdgeShareMasks(tile, s.edges, s.masks);
  for (int y = 0; y < kN; ++y) {
    std::memcpy(detail + y * kN, s.edges.detail + (y + kMargin) * kNearStride + kMargin, kN);
  }
}

}  // namespace mapdata
