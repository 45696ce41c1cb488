#pragma once
// The perceptual colour space of the tile conversions: CIELAB (D65) over
// sRGB, in integers, so that it gives the same numbers on every machine. The
// sRGB decoding and the cube root are computed once with + − × ÷ only (no
// library power or root, whose last bit may differ between systems) and
// rounded to 16 bits; from there on everything is integer arithmetic: linear
// light, the XYZ sums, L*, a* and b* (in units of 1/65535), the squared
// distances. The same code makes the search structure when the programs are
// built and runs in them, so both agree exactly.
//
// CIELAB rather than OKLab: with this sparse colour table what matters is
// which entry is nearest, and CIELAB's answers are those of CIEDE2000, the
// difference the eye is measured by, for the colours maps are made of: a
// scanned black text of (28, 28, 28) is nearest black in both CIELAB and
// CIEDE2000 (ΔE00 6), but the dark red 510000 in OKLab (ΔE00 24); a light
// blue lake of (156, 196, 232) is nearest 85B1D9 (ΔE00 5), in OKLab the
// lavender B1B1D9 (ΔE00 14). Where CIELAB is weak, in dark blues, whose
// nearest entry it finds in purple or slate, the diffusion still keeps the
// blue: the light it owes below black is searched for beyond the cube
// (LabGrid), so the dither takes its entries from black and the blues.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/kernel_level.h"
#include "mapdata/colour_cells.h"

namespace mapdata {

inline constexpr int kLinearMax = 65535;  // linear light 0 … 1 as 0 … 65535
inline constexpr std::int32_t kLabUnit = 65535;  // L*, a*, b* are held × 65535

struct LabValue {
  std::int32_t l = 0;
  std::int32_t a = 0;
  std::int32_t b = 0;
};

// Squared CIE76 distance, in units of 1/65535², exact.
inline std::int64_t LabDistance(const LabValue& p, const LabValue& q) {
  const std::int64_t dl = p.l - q.l;
  const std::int64_t da = p.a - q.a;
  const std::int64_t db = p.b - q.b;
  return dl * dl + da * da + db * db;
}

struct PerceptualSpace {
  // sRGB level → linear light, rounded; increasing.
  std::uint16_t linear[256];
  // Linear light → the sRGB level whose linear value is nearest (the lower
  // of two equally near ones).
  std::vector<std::uint8_t> encode;  // kLinearMax + 1
  // The cube-root function of CIELAB, f(t) × 65535, at every 16th t = i /
  // 65535, rounded and made non-decreasing; F interpolates between them
  // (less than a unit from the function itself, and small enough to stay in
  // the first-level cache). Non-decreasing, so that a box of colours has
  // its extremes at its corners.
  std::uint16_t fTable[kLinearMax / 16 + 2];
  std::int32_t F(std::int32_t t) const {
    const std::int32_t at = t >> 4, frac = t & 15;
    return (fTable[at] * (16 - frac) + fTable[at + 1] * frac + 8) >> 4;
  }
  // Rows of the sRGB → XYZ matrix, each divided by its white value and
  // scaled to sum to exactly 65536: white gives 65535 in each sum.
  std::uint32_t toX[3];
  std::uint32_t toY[3];
  std::uint32_t toZ[3];
  // The products of those weights with each level's linear value: per
  // channel and level, the parts of X, Y and Z (and a fourth of zero).
  std::uint32_t part[3][256][4];
  // The colour table in linear light and in Lab.
  std::uint16_t tableLinear[256][3];
  LabValue tableLab[256];
  // Of the 256 gray levels, the one nearest in lightness to each luminance
  // Y (as Luminance gives it); the lower of two equally near ones.
  std::vector<std::uint8_t> grayOfY;  // kLinearMax + 1
  // A luminance below this is nearer black than white in Lab (L* < 50).
  std::int32_t blackBelowY = 0;

  static const PerceptualSpace& Get();

  // In 32 unsigned bits: 65536 × 65535 + 32768 still fits.
  static std::int32_t Sum(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return static_cast<std::int32_t>((a + b + c + 32768u) >> 16);
  }
  // Luminance of linear red, green and blue, 0 … 65535.
  std::int32_t Luminance(std::uint32_t r, std::uint32_t g, std::uint32_t b) const {
    return Sum(toY[0] * r, toY[1] * g, toY[2] * b);
  }
  std::int32_t LuminanceOf(std::uint32_t rgb) const {
    return Sum(part[0][(rgb >> 16) & 0xFF][1], part[1][(rgb >> 8) & 0xFF][1], part[2][rgb & 0xFF][1]);
  }
  // L* of a luminance 0 … 65535, × 65535.
  std::int32_t Lightness(std::int32_t y) const { return 116 * F(y) - 16 * kLabUnit; }
  LabValue LabOfXyz(std::int32_t x, std::int32_t y, std::int32_t z) const {
    const std::int32_t fx = F(x);
    const std::int32_t fy = F(y);
    const std::int32_t fz = F(z);
    return {116 * fy - 16 * kLabUnit, 500 * (fx - fy), 200 * (fy - fz)};
  }
  LabValue LabOf(std::uint32_t rgb) const {
    const std::uint32_t* r = part[0][(rgb >> 16) & 0xFF];
    const std::uint32_t* g = part[1][(rgb >> 8) & 0xFF];
    const std::uint32_t* b = part[2][rgb & 0xFF];
    return LabOfXyz(Sum(r[0], g[0], b[0]), Sum(r[1], g[1], b[1]), Sum(r[2], g[2], b[2]));
  }
  // Lab of light that may lie below black in a channel, as error diffusion
  // carries it there (light above white is taken as white): CIELAB's f is a
  // line below (6/29)³ and goes on as that line.
  LabValue LabOfLight(std::int32_t r, std::int32_t g, std::int32_t b) const;
  // That f of an X, Y or Z sum of such light: F, and below zero its line.
  std::int32_t FOfSum(std::int64_t t) const;

 private:
  PerceptualSpace();
};

// The entry of the colour table nearest in Lab to the colour 0x··RRGGBB; of
// equally near ones the lowest index. NearestLabIndexFull searches all 256
// entries (tests, build); NearestLabIndex the structure below.
std::uint8_t NearestLabIndexFull(std::uint32_t rgb);
// The same for a light of LabOfLight, through LabGrid.
std::uint8_t NearestLabIndexOfLight(std::int32_t r, std::int32_t g, std::int32_t b);

// The nearest entry to any point of Lab, for the colours beyond the sRGB
// cube that error diffusion carries: Lab in cubes of 8 units, each with
// the entries that its box does not rule out (as the cells' lists are
// pruned), searched when the programs are built; a point beyond the cubes
// is searched among all entries.
class LabGrid {
 public:
  static const LabGrid& Get();
  std::uint8_t Nearest(const LabValue& p) const;
  // The full search, for the tests.
  static std::uint8_t NearestOfAll(const LabValue& p);
  // NearestLabIndexOfLight with the kernels of the level given (a level
  // this build lacks runs the portable ones; the caller sees that the
  // processor runs it). Fast for light of at least kLightLowest in each
  // channel, as the diffusion looks for it; light below that goes through
  // LabOfLight and Nearest.
  static constexpr std::int32_t kLightLowest = -3276;
  std::uint8_t NearestOfLight(std::int32_t r, std::int32_t g, std::int32_t b, common::KernelLevel level) const;

  static constexpr std::int32_t kStep = 8 * kLabUnit;
  static constexpr std::int32_t kLowest[3] = {-64 * kLabUnit, -192 * kLabUnit, -224 * kLabUnit};
  static constexpr int kCount[3] = {24, 48, 52};  // to L* 128, a* 192, b* 192
  static constexpr std::size_t kCubes = std::size_t{kCount[0]} * kCount[1] * kCount[2];

  // The cubes' lists as the build searches them: begin (kCubes + 1) and
  // the entries of every cube in turn, each cube's in index order.
  struct Data {
    std::vector<std::uint32_t> begin;
    std::vector<std::uint8_t> list;
  };
  static Data Build();

  // The entries of a cube of at most kSlots, as they are searched side by
  // side: in index order, the last repeated to fill the slots.
  static constexpr std::uint32_t kSlots = 8;

 private:
  friend struct LightSearch;
  LabGrid();
  std::uint8_t SearchList(const LabValue& p, std::size_t cube) const;
  const std::uint32_t* begin_;
  const std::uint8_t* list_;
  // CIELAB's f (F, and below zero its line, as LabOfLight has it) at every
  // XYZ sum from kLightLowest to kLinearMax, so that a light's f is one
  // look-up.
  std::vector<std::int32_t> fOfSum_;
  // Per cube of at most kSlots entries, its entries in kSlots bytes; and
  // the table's Lab in vectors of four (the fourth 0).
  std::vector<std::uint64_t> slots_;
  alignas(16) std::int32_t tableLab_[256][4];
};

// Each colour cell in eight parts of 4 × 4 × 4 levels: the part of a
// colour, after the parts of the cells before its cell.
inline constexpr std::size_t kLabSubcells = kColourCells * 8;
constexpr std::size_t LabSubcellOf(std::uint32_t p) {
  return ColourCellOf(p) << 3 | ((p >> 16) & 4) | ((p >> 9) & 2) | ((p >> 2) & 1);
}

// The search structure. An entry whose least distance to a cell's box in
// Lab exceeds the greatest distance of another entry can never be the
// nearest there; the entries left are tried on every colour of the cell,
// which gives each cell its list of the entries that are nearest somewhere
// in it, and each part of a cell the one or two entries nearest to its
// colours, with, where there are two, which colours the higher one wins (a
// part with more is searched through its cell's list).
struct PerceptualCellData {
  std::vector<std::uint32_t> begin;  // kColourCells + 1
  std::vector<std::uint8_t> list;    // in index order
  // Per part: the lower entry in the low byte, the higher (or the same) in
  // the high byte; kLabSubcellSearch for a part with more than two.
  std::vector<std::uint16_t> subcell;  // kLabSubcells
  // Per part with two entries, in the order of the parts: bit
  // LabSubcellBit(colour) set where the higher entry is the nearer.
  std::vector<std::uint64_t> pairMasks;
};
inline constexpr std::uint16_t kLabSubcellSearch = kColourCellUnknown | kColourCellUnknown << 8;
PerceptualCellData BuildPerceptualCells();

// A colour's place among the 64 of its part.
constexpr unsigned LabSubcellBit(std::uint32_t p) {
  return ((p >> 12) & 0x30) | ((p >> 6) & 0xC) | (p & 3);
}

// Built into the binary.
extern const std::uint32_t kLabCellBegin[kColourCells + 1];
extern const std::uint8_t kLabCellList[];
extern const std::size_t kLabCellListSize;
extern const std::uint16_t kLabSubcell[kLabSubcells];
extern const std::uint64_t kLabPairMask[];
extern const std::size_t kLabPairMaskCount;
extern const std::uint32_t kLabGridBegin[LabGrid::kCubes + 1];
extern const std::uint8_t kLabGridList[];
extern const std::size_t kLabGridListSize;

// The parts laid out for the conversions: one look-up per colour, no
// arithmetic of Lab (4 MiB, made from the built tables on first use, where
// the answers of the few parts with more than two entries are found in
// their cells' lists once).
class LabParts {
 public:
  // Per part, its mask of the colours where the higher entry wins beside
  // its entries, so that a colour needs one read of memory, which the
  // diffusion waits for: the lower entry, the higher one (or the same), and
  // for a part of more answers (lower entry kColourCellUnknown) the number
  // of its 64 answers.
  struct alignas(16) Part {
    std::uint64_t mask = 0;
    std::uint32_t entries = 0;
    std::uint32_t unused = 0;
  };

  // The look-up itself, in two pointers that a conversion holds as its own.
  struct Lookup {
    const Part* parts;
    const std::uint8_t* answers;

    // The entry for the levels of red, green and blue.
    std::uint8_t Nearest(std::uint32_t r, std::uint32_t g, std::uint32_t b) const {
      return NearestAt(PlaceOf(r, 2) | PlaceOf(g, 1) | PlaceOf(b, 0));
    }
    // A level's share of a colour's place (bits 0 to 17 its part, 18 to 23
    // its bit in the part's mask), for channel 2 (red), 1 (green) or 0
    // (blue); the channels' shares added are the colour's place.
    static constexpr std::uint32_t PlaceOf(std::uint32_t level, int channel) {
      return (level >> 2) << (6 * channel) | (level & 3) << (18 + 2 * channel);
    }
    std::uint8_t NearestAt(std::uint32_t place) const {
      const Part& part = parts[place & 0x3FFFF];
      const unsigned bit = place >> 18;
      const std::uint32_t low = part.entries & 0xFF;
      if (low == kColourCellUnknown) [[unlikely]] return answers[(part.entries >> 16) * 64 + bit];
      // Without a branch: which of the two wins is as good as random. A part
      // of one answer has the mask 0.
      const std::uint32_t high = (part.entries >> 8) & 0xFF;
      const std::uint32_t pick = 0u - static_cast<std::uint32_t>((part.mask >> bit) & 1);
      return static_cast<std::uint8_t>(low ^ ((low ^ high) & pick));
    }
  };

  static const LabParts& Get();

  Lookup Table() const { return {parts_.data(), answers_.data()}; }
  std::uint8_t Nearest(std::uint32_t r, std::uint32_t g, std::uint32_t b) const { return Table().Nearest(r, g, b); }

 private:
  LabParts();
  std::vector<Part> parts_;
  std::vector<std::uint8_t> answers_;
};

// The few colours whose part has more than two answers: their cell's list.
std::uint8_t NearestLabIndexInCell(const PerceptualSpace& space, std::uint32_t rgb);

inline std::uint8_t NearestLabIndex(std::uint32_t rgb) {
  return LabParts::Get().Nearest((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

}  // namespace mapdata
