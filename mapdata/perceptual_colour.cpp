#include "mapdata/perceptual_colour.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "mapdata/colour_table.h"

namespace mapdata {
namespace {

// Roots by Newton's iteration from 1, a fixed number of steps: for inputs in
// (0, 1] they have long converged, and the same steps give the same bits on
// every machine.
constexpr int kRootSteps = 60;

double CubeRoot(double t) {
  double x = 1.0;
  for (int i = 0; i < kRootSteps; ++i) x = (2.0 * x + t / (x * x)) / 3.0;
  return x;
}

double FifthRoot(double t) {
  double x = 1.0;
  for (int i = 0; i < kRootSteps; ++i) x = (4.0 * x + t / ((x * x) * (x * x))) / 5.0;
  return x;
}

// The sRGB transfer function, decoding: c^2.4 as c² · (c²)^(1/5).
double SrgbToLinear(int level) {
  const double c = level / 255.0;
  if (c <= 0.04045) return c / 12.92;
  const double s = (c + 0.055) / 1.055;
  const double s2 = s * s;
  return s2 * FifthRoot(s2);
}

// CIELAB's f: the cube root above (6/29)³, a line below it.
double LabF(double t) {
  constexpr double kDelta = 6.0 / 29.0;
  if (t > kDelta * kDelta * kDelta) return CubeRoot(t);
  return t / (3.0 * kDelta * kDelta) + 4.0 / 29.0;
}

// A row of the matrix as integers summing to exactly 65536; the rounding
// left over goes to the largest weight.
void ScaledRow(const double (&row)[3], std::uint32_t (&out)[3]) {
  const double sum = row[0] + row[1] + row[2];
  std::int32_t total = 0;
  int largest = 0;
  std::int32_t scaled[3];
  for (int i = 0; i < 3; ++i) {
    scaled[i] = static_cast<std::int32_t>(row[i] / sum * 65536.0 + 0.5);
    total += scaled[i];
    if (row[i] > row[largest]) largest = i;
  }
  scaled[largest] += 65536 - total;
  for (int i = 0; i < 3; ++i) out[i] = static_cast<std::uint32_t>(scaled[i]);
}

}  // namespace

PerceptualSpace::PerceptualSpace() : encode(kLinearMax + 1), grayOfY(kLinearMax + 1) {
  for (int v = 0; v < 256; ++v) linear[v] = static_cast<std::uint16_t>(SrgbToLinear(v) * kLinearMax + 0.5);
  // Nearest level in linear light: the boundary between levels v and v + 1
  // is the midpoint of their linear values.
  int level = 0;
  for (int i = 0; i <= kLinearMax; ++i) {
    while (level < 255 && 2 * i > linear[level] + linear[level + 1]) ++level;
    encode[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(level);
  }
  // The last point lies beyond t = 1 (i = 65536), where only 65535 reads it,
  // with weight 15/16.
  std::uint16_t previous = 0;
  for (int k = 0; k <= kLinearMax / 16 + 1; ++k) {
    const double t = std::min(16.0 * k, static_cast<double>(kLinearMax)) / kLinearMax;
    const auto v = static_cast<std::uint16_t>(LabF(t) * kLabUnit + 0.5);
    previous = k == 0 ? v : std::max(previous, v);
    fTable[k] = previous;
  }
  // sRGB primaries and the D65 white: rows of X, Y and Z.
  const double x[3] = {0.4124564, 0.3575761, 0.1804375};
  const double y[3] = {0.2126729, 0.7151522, 0.0721750};
  const double z[3] = {0.0193339, 0.1191920, 0.9503041};
  ScaledRow(x, toX);
  ScaledRow(y, toY);
  ScaledRow(z, toZ);
  for (int c = 0; c < 3; ++c) {
    for (int v = 0; v < 256; ++v) {
      part[c][v][0] = toX[c] * linear[v];
      part[c][v][1] = toY[c] * linear[v];
      part[c][v][2] = toZ[c] * linear[v];
      part[c][v][3] = 0;
    }
  }
  for (int e = 0; e < 256; ++e) {
    const Rgb& c = kColourTable[static_cast<std::size_t>(e)];
    tableLinear[e][0] = linear[c.r];
    tableLinear[e][1] = linear[c.g];
    tableLinear[e][2] = linear[c.b];
    tableLab[e] = LabOf((std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b);
  }
  // Gray level i is (i, i, i): its luminance is linear[i] exactly, since
  // each row sums to 65536. Lightness never falls as luminance rises, so
  // neither does the nearest level: one walk finds them all.
  int gray = 0;
  auto gap = [&](int g, std::int32_t l) {
    const std::int32_t d = l - Lightness(linear[g]);
    return d < 0 ? -d : d;
  };
  for (int i = 0; i <= kLinearMax; ++i) {
    const std::int32_t l = Lightness(i);
    while (gray < 255 && gap(gray + 1, l) < gap(gray, l)) ++gray;
    grayOfY[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(gray);
  }
  while (blackBelowY <= kLinearMax && Lightness(blackBelowY) < 50 * kLabUnit) ++blackBelowY;
}

const PerceptualSpace& PerceptualSpace::Get() {
  static const PerceptualSpace space;
  return space;
}

LabValue PerceptualSpace::LabOfLight(std::int32_t r, std::int32_t g, std::int32_t b) const {
  const std::int64_t c[3] = {std::min(r, kLinearMax), std::min(g, kLinearMax), std::min(b, kLinearMax)};
  auto sum = [&](const std::uint32_t* row) {
    return (std::int64_t{row[0]} * c[0] + std::int64_t{row[1]} * c[1] + std::int64_t{row[2]} * c[2] + 32768) >> 16;
  };
  const std::int32_t fx = FOfSum(sum(toX)), fy = FOfSum(sum(toY)), fz = FOfSum(sum(toZ));
  return {116 * fy - 16 * kLabUnit, 500 * (fx - fy), 200 * (fy - fz)};
}

// f's slope below (6/29)³ is 1 / (3 (6/29)²) = 841 / 108.
std::int32_t PerceptualSpace::FOfSum(std::int64_t t) const {
  if (t >= 0) return F(static_cast<std::int32_t>(std::min<std::int64_t>(t, kLinearMax)));
  return F(0) + static_cast<std::int32_t>((t * 841 - 54) / 108);
}

namespace {

std::uint8_t NearestOf(const PerceptualSpace& space, const LabValue& p) {
  std::int64_t best = std::numeric_limits<std::int64_t>::max();
  int index = 0;
  for (int e = 0; e < 256; ++e) {
    const std::int64_t d = LabDistance(p, space.tableLab[e]);
    if (d < best) {
      best = d;
      index = e;
    }
  }
  return static_cast<std::uint8_t>(index);
}

}  // namespace

std::uint8_t LabGrid::NearestOfAll(const LabValue& p) { return NearestOf(PerceptualSpace::Get(), p); }

namespace {

// The entries of from (in index order) that a box of Lab, lo … lo + size − 1
// in each coordinate, does not rule out: those whose least distance to the
// box is at most the greatest distance of one of them. An entry ruled out
// for a box is ruled out for every box inside it, as least distances only
// grow and greatest ones shrink there; and the nearest entry to a point of
// the box is never ruled out among entries that hold it.
void KeptInBox(const PerceptualSpace& space, const std::int64_t (&lo)[3], std::int64_t size,
               const std::vector<std::uint8_t>& from, std::vector<std::uint8_t>& kept) {
  std::int64_t least[256];
  std::int64_t bound = std::numeric_limits<std::int64_t>::max();
  for (std::size_t k = 0; k < from.size(); ++k) {
    const LabValue& q = space.tableLab[from[k]];
    const std::int64_t v[3] = {q.l, q.a, q.b};
    std::int64_t nearSum = 0, farSum = 0;
    for (int d = 0; d < 3; ++d) {
      const std::int64_t hi = lo[d] + size - 1;
      const std::int64_t gap = v[d] < lo[d] ? lo[d] - v[d] : v[d] > hi ? v[d] - hi : 0;
      const std::int64_t far = std::max(v[d] - lo[d], hi - v[d]);
      nearSum += gap * gap;
      farSum += far * far;
    }
    least[k] = nearSum;
    bound = std::min(bound, farSum);
  }
  kept.clear();
  for (std::size_t k = 0; k < from.size(); ++k) {
    if (least[k] <= bound) kept.push_back(from[k]);
  }
}

}  // namespace

// The cubes in groups of two on each side: the entries each group does not
// rule out first, then among them those its cubes do not.
LabGrid::Data LabGrid::Build() {
  Data data;
  data.begin.assign(kCubes + 1, 0);
  static_assert(kCount[0] % 2 == 0 && kCount[1] % 2 == 0 && kCount[2] % 2 == 0);
  const PerceptualSpace& space = PerceptualSpace::Get();
  std::vector<std::uint8_t> all(256), group, cube;
  for (int e = 0; e < 256; ++e) all[static_cast<std::size_t>(e)] = static_cast<std::uint8_t>(e);
  std::vector<std::vector<std::uint8_t>> lists(kCubes);
  for (int i = 0; i < kCount[0]; i += 2) {
    for (int j = 0; j < kCount[1]; j += 2) {
      for (int k = 0; k < kCount[2]; k += 2) {
        const std::int64_t lo[3] = {std::int64_t{kLowest[0]} + std::int64_t{kStep} * i,
                                    std::int64_t{kLowest[1]} + std::int64_t{kStep} * j,
                                    std::int64_t{kLowest[2]} + std::int64_t{kStep} * k};
        KeptInBox(space, lo, 2 * std::int64_t{kStep}, all, group);
        for (int c = 0; c < 8; ++c) {
          const int at[3] = {i + (c >> 2), j + ((c >> 1) & 1), k + (c & 1)};
          const std::int64_t cubeLo[3] = {lo[0] + std::int64_t{kStep} * (c >> 2),
                                          lo[1] + std::int64_t{kStep} * ((c >> 1) & 1),
                                          lo[2] + std::int64_t{kStep} * (c & 1)};
          KeptInBox(space, cubeLo, kStep, group, cube);
          lists[static_cast<std::size_t>((at[0] * kCount[1] + at[1]) * kCount[2] + at[2])] = cube;
        }
      }
    }
  }
  for (std::size_t c = 0; c < lists.size(); ++c) {
    data.list.insert(data.list.end(), lists[c].begin(), lists[c].end());
    data.begin[c + 1] = static_cast<std::uint32_t>(data.list.size());
  }
  return data;
}

std::uint8_t NearestLabIndexFull(std::uint32_t rgb) {
  const PerceptualSpace& space = PerceptualSpace::Get();
  return NearestOf(space, space.LabOf(rgb));
}

// The cell's box in Lab holds every colour of it: X, Y and Z rise with each
// channel and f does not fall, so the cell's lowest and highest corners
// bound f(X), f(Y) and f(Z), and L*, a* and b* are monotone in those. All
// sums are exact, so the pruning needs no margin.
PerceptualCellData BuildPerceptualCells() {
  if (!(kColourTable[kColourCellUnknown] == kColourTable[190])) {
    throw std::logic_error("perceptual cells: entry 252 no longer repeats entry 190");
  }
  const PerceptualSpace& space = PerceptualSpace::Get();
  PerceptualCellData data;
  data.begin.assign(kColourCells + 1, 0);
  data.subcell.assign(kLabSubcells, kLabSubcellSearch);
  data.list.reserve(kColourCells * 3);
  std::vector<int> kept;
  kept.reserve(256);
  for (std::size_t cell = 0; cell < kColourCells; ++cell) {
    const auto r0 = static_cast<std::uint32_t>(cell >> 10) * 8;
    const auto g0 = static_cast<std::uint32_t>((cell >> 5) & 31) * 8;
    const auto b0 = static_cast<std::uint32_t>(cell & 31) * 8;
    auto xyz = [&](std::uint32_t r, std::uint32_t g, std::uint32_t b, std::int32_t (&out)[3]) {
      for (int k = 0; k < 3; ++k) out[k] = PerceptualSpace::Sum(space.part[0][r][k], space.part[1][g][k], space.part[2][b][k]);
    };
    std::int32_t lo[3], hi[3];
    xyz(r0, g0, b0, lo);
    xyz(r0 + 7, g0 + 7, b0 + 7, hi);
    auto fOf = [&](std::int32_t v) { return static_cast<std::int64_t>(space.F(v)); };
    const std::int64_t box[3][2] = {{116 * fOf(lo[1]) - 16 * kLabUnit, 116 * fOf(hi[1]) - 16 * kLabUnit},
                                    {500 * (fOf(lo[0]) - fOf(hi[1])), 500 * (fOf(hi[0]) - fOf(lo[1]))},
                                    {200 * (fOf(lo[1]) - fOf(hi[2])), 200 * (fOf(hi[1]) - fOf(lo[2]))}};
    std::int64_t least[256];
    std::int64_t bound = std::numeric_limits<std::int64_t>::max();
    for (int e = 0; e < 256; ++e) {
      const LabValue& q = space.tableLab[e];
      const std::int64_t v[3] = {q.l, q.a, q.b};
      std::int64_t nearSum = 0, farSum = 0;
      for (int k = 0; k < 3; ++k) {
        const std::int64_t d = v[k] < box[k][0] ? box[k][0] - v[k] : v[k] > box[k][1] ? v[k] - box[k][1] : 0;
        const std::int64_t far = std::max(v[k] - box[k][0], box[k][1] - v[k]);
        nearSum += d * d;
        farSum += far * far;
      }
      least[e] = nearSum;
      bound = std::min(bound, farSum);
    }
    kept.clear();
    for (int e = 0; e < 256; ++e) {
      if (least[e] <= bound) kept.push_back(e);
    }
    bool wins[256] = {};
    // Per part of the cell: the entries nearest to its colours, and the
    // answer of each colour.
    int parts[8][3];
    int partCount[8] = {};
    std::uint8_t answer[8][64];
    for (std::uint32_t r = r0; r < r0 + 8; ++r) {
      for (std::uint32_t g = g0; g < g0 + 8; ++g) {
        for (std::uint32_t b = b0; b < b0 + 8; ++b) {
          const std::uint32_t rgb = r << 16 | g << 8 | b;
          const LabValue p = space.LabOf(rgb);
          std::int64_t best = std::numeric_limits<std::int64_t>::max();
          int index = 0;
          for (const int e : kept) {
            const std::int64_t d = LabDistance(p, space.tableLab[e]);
            if (d < best) {
              best = d;
              index = e;
            }
          }
          wins[index] = true;
          const std::size_t at = LabSubcellOf(rgb) & 7;
          answer[at][LabSubcellBit(rgb)] = static_cast<std::uint8_t>(index);
          int* seen = parts[at];
          if (std::find(seen, seen + std::min(partCount[at], 3), index) == seen + std::min(partCount[at], 3)) {
            if (partCount[at] < 3) seen[partCount[at]] = index;
            ++partCount[at];
          }
        }
      }
    }
    for (int e = 0; e < 256; ++e) {
      if (wins[e]) data.list.push_back(static_cast<std::uint8_t>(e));
    }
    data.begin[cell + 1] = static_cast<std::uint32_t>(data.list.size());
    for (std::size_t k = 0; k < 8; ++k) {
      if (partCount[k] > 2) continue;
      const int low = std::min(parts[k][0], parts[k][partCount[k] - 1]);
      const int high = std::max(parts[k][0], parts[k][partCount[k] - 1]);
      data.subcell[cell * 8 + k] = static_cast<std::uint16_t>(low | high << 8);
      if (low == high) continue;
      std::uint64_t mask = 0;
      for (unsigned bit = 0; bit < 64; ++bit) mask |= std::uint64_t{answer[k][bit] == high} << bit;
      data.pairMasks.push_back(mask);
    }
  }
  return data;
}

}  // namespace mapdata
