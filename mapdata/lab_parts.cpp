// The built parts of the nearest entry in Lab, laid out for the conversions,
// and the built grid of Lab beyond the sRGB cube;
// apart from perceptual_colour.cpp, which the program that builds the
// tables links without them.

#include <stdexcept>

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

LabGrid::LabGrid() : begin_(kLabGridBegin), list_(kLabGridList) {}

std::uint8_t NearestLabIndexOfLight(std::int32_t r, std::int32_t g, std::int32_t b) {
  return LabGrid::Get().Nearest(PerceptualSpace::Get().LabOfLight(r, g, b));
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

}  // namespace mapdata
