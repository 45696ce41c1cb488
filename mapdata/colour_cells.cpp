#include "mapdata/colour_cells.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

#include "mapdata/colour_table.h"

namespace mapdata {
// An entry whose least distance to a cell exceeds the greatest distance of
// another entry can never win nor tie there. Searching only the others, in
// index order with a strict comparison, gives exactly the full search's
// answer.
ColourCellData BuildColourCells() {
  if (!(kColourTable[kColourCellUnknown] == kColourTable[190])) {
    throw std::logic_error("colour cells: entry 252 no longer repeats entry 190");
  }
  ColourCellData data;
  data.begin.assign(kColourCells + 1, 0);
  data.initial.assign(kColourCells, kColourCellUnknown);
  data.list.reserve(kColourCells * 4);
  // Per channel: least and greatest squared distance of each entry's level
  // to each of the 32 cells of that channel.
  auto lo = std::make_unique<int[][32][256]>(3);
  auto hi = std::make_unique<int[][32][256]>(3);
  for (int ch = 0; ch < 3; ++ch) {
    for (int c = 0; c < 32; ++c) {
      const int a = 8 * c;
      const int b = a + 7;
      for (int e = 0; e < 256; ++e) {
        const Rgb& rgb = kColourTable[e];
        const int v = ch == 0 ? rgb.r : ch == 1 ? rgb.g : rgb.b;
        const int dLo = v < a ? a - v : v > b ? v - b : 0;
        const int dHi = std::max(std::abs(v - a), std::abs(v - b));
        lo[ch][c][e] = dLo * dLo;
        hi[ch][c][e] = dHi * dHi;
      }
    }
  }
  // Cells in their index order: red, then green, then blue; the sums of
  // red and green are shared by the 32 cells of a blue column.
  int loRedGreen[256];
  int hiRedGreen[256];
  std::uint8_t near[256];
  for (std::size_t cell = 0; cell < kColourCells; ++cell) {
    const int cr = static_cast<int>(cell >> 10);
    const int cg = static_cast<int>((cell >> 5) & 31);
    const int cb = static_cast<int>(cell & 31);
    if (cb == 0) {
      for (int e = 0; e < 256; ++e) {
        loRedGreen[e] = lo[0][cr][e] + lo[1][cg][e];
        hiRedGreen[e] = hi[0][cr][e] + hi[1][cg][e];
      }
    }
    const int* loBlue = lo[2][cb];
    const int* hiBlue = hi[2][cb];
    int bound = std::numeric_limits<int>::max();
    for (int e = 0; e < 256; ++e) bound = std::min(bound, hiRedGreen[e] + hiBlue[e]);
    for (int e = 0; e < 256; ++e) near[e] = loRedGreen[e] + loBlue[e] <= bound;
    for (int e = 0; e < 256; ++e) {
      if (!near[e]) continue;
      const Rgb& c = kColourTable[e];
      data.list.push_back((static_cast<std::uint32_t>(e) << 24) | (std::uint32_t{c.r} << 16) |
                          (std::uint32_t{c.g} << 8) | c.b);
    }
    data.begin[cell + 1] = static_cast<std::uint32_t>(data.list.size());
    // A cell with a single candidate has the same answer for every colour
    // in it.
    if (data.begin[cell + 1] - data.begin[cell] == 1) data.initial[cell] = static_cast<std::uint8_t>(data.list.back() >> 24);
  }
  // Many cells with several candidates still give one answer for all their
  // 512 colours. The colours where one entry wins (nearer than every lower
  // entry, no farther than every higher one) are an intersection of
  // half-spaces, hence convex: when the eight corners of a cell give the
  // same answer, so does every colour between them.
  for (std::size_t cell = 0; cell < kColourCells; ++cell) {
    if (data.initial[cell] != kColourCellUnknown) continue;
    const std::uint32_t base =
        static_cast<std::uint32_t>(((cell >> 10) << 19) | (((cell >> 5) & 31) << 11) | ((cell & 31) << 3));
    const std::uint8_t first = NearestInCell(data.begin.data(), data.list.data(), base);
    bool constant = true;
    for (std::uint32_t corner = 1; corner < 8 && constant; ++corner) {
      const std::uint32_t p = base + ((corner & 4) ? 0x70000u : 0) + ((corner & 2) ? 0x700u : 0) + ((corner & 1) ? 0x7u : 0);
      constant = NearestInCell(data.begin.data(), data.list.data(), p) == first;
    }
    if (constant) data.initial[cell] = first;
  }
  return data;
}

}  // namespace mapdata
