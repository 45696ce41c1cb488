#pragma once
// The search structure of the colour table: for each of the 32 × 32 × 32
// colour cells (8 levels of each channel), the table entries that can be
// the nearest to some colour inside it, and the answer for the cells where
// every colour has the same one. It depends only on the fixed table, so it
// is made when the program is built (by make_colour_cells, from
// BuildColourCells) and is part of the binary: no program pays for the
// search at its start.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace mapdata {

inline constexpr std::size_t kColourCells = 32 * 32 * 32;
// Marks a cell whose colours have more than one answer: entry 252 repeats
// entry 190, so the search (lowest index on ties) never gives it.
inline constexpr std::uint8_t kColourCellUnknown = 252;

// The cell of a colour 0x··RRGGBB: red, then green, then blue, 5 bits each.
constexpr std::size_t ColourCellOf(std::uint32_t p) {
  return ((p >> 9) & 0x7C00) | ((p >> 6) & 0x3E0) | ((p >> 3) & 0x1F);
}

// The structure as it is built.
struct ColourCellData {
  // The candidates of cell c are list[begin[c]] … list[begin[c + 1] − 1],
  // in index order, each as index << 24 | 0xRRGGBB.
  std::vector<std::uint32_t> begin;  // kColourCells + 1
  std::vector<std::uint32_t> list;
  // The index for the cells with one answer, kColourCellUnknown for the others.
  std::vector<std::uint8_t> initial;  // kColourCells
};

// The search that makes the structure (used by the build and the tests;
// the programs use the built tables below). Throws std::logic_error if the
// table no longer has the duplicate entry that kColourCellUnknown relies on.
ColourCellData BuildColourCells();

// The nearest entry of the candidates of the colour's cell; of equally near
// ones the lowest index. Inline: the colour conversion calls it for every
// cell it meets first in a tile.
inline std::uint8_t NearestInCell(const std::uint32_t* begin, const std::uint32_t* list, std::uint32_t p) {
  const std::size_t cell = ColourCellOf(p);
  const int r = static_cast<int>((p >> 16) & 0xFF);
  const int g = static_cast<int>((p >> 8) & 0xFF);
  const int b = static_cast<int>(p & 0xFF);
  // Distance and index in one key: the smallest key is the nearest entry,
  // and of equally near ones the lowest index, without a branch.
  std::uint32_t best = std::numeric_limits<std::uint32_t>::max();
  for (std::uint32_t k = begin[cell]; k != begin[cell + 1]; ++k) {
    const std::uint32_t c = list[k];
    const int dr = r - static_cast<int>((c >> 16) & 0xFF);
    const int dg = g - static_cast<int>((c >> 8) & 0xFF);
    const int db = b - static_cast<int>(c & 0xFF);
    const auto distance = static_cast<std::uint32_t>(dr * dr + dg * dg + db * db);
    best = std::min(best, (distance << 8) | (c >> 24));
  }
  return static_cast<std::uint8_t>(best & 0xFF);
}

// The built tables, generated into the binary.
extern const std::uint32_t kColourCellBegin[kColourCells + 1];
extern const std::uint32_t kColourCellList[];
extern const std::size_t kColourCellListSize;
extern const std::uint8_t kColourCellInitial[kColourCells];

}  // namespace mapdata
