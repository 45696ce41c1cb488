// Writes the colour table's cell structure as C++ source, at build time:
//   make_colour_cells OUTPUT.cpp
// The output is written beside and renamed over, so an interrupted build
// never leaves half a table to compile.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "mapdata/colour_cells.h"

namespace {

template <typename Values>
void PutArray(std::ofstream& out, const Values& values, int perLine) {
  int column = 0;
  for (const auto v : values) {
    out << static_cast<unsigned long>(v) << "u,";
    if (++column == perLine) {
      out << '\n';
      column = 0;
    }
  }
  if (column != 0) out << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_colour_cells OUTPUT.cpp\n");
    return 2;
  }
  try {
    const mapdata::ColourCellData data = mapdata::BuildColourCells();
    const std::filesystem::path target = argv[1];
    const std::filesystem::path partial = target.string() + ".partial";
    {
      std::ofstream out(partial, std::ios::binary | std::ios::trunc);
      out << "// Made by make_colour_cells at build time; not edited by hand.\n"
             "#include \"mapdata/colour_cells.h\"\n\nnamespace mapdata {\n\n";
      out << "const std::uint32_t kColourCellBegin[kColourCells + 1] = {\n";
      PutArray(out, data.begin, 16);
      out << "};\n\nconst std::uint32_t kColourCellList[] = {\n";
      PutArray(out, data.list, 8);
      out << "};\n\nconst std::size_t kColourCellListSize = " << data.list.size() << ";\n\n";
      out << "const std::uint8_t kColourCellInitial[kColourCells] = {\n";
      PutArray(out, data.initial, 32);
      out << "};\n\n}  // namespace mapdata\n";
      out.close();
      if (!out) {
        std::fprintf(stderr, "make_colour_cells: cannot write %s\n", partial.c_str());
        return 1;
      }
    }
    std::filesystem::rename(partial, target);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_colour_cells: %s\n", e.what());
    return 1;
  }
  return 0;
}
