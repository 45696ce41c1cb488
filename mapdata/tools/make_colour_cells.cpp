// Writes the colour table's cell structure as C++ source, at build time:
//   make_colour_cells OUTPUT.cpp

#include "mapdata/colour_cells.h"
#include "mapdata/tools/table_source.h"

int main(int argc, char** argv) {
  return mapdata::tools::WriteTableSource("make_colour_cells", argc, argv, [](std::ofstream& out) {
    using mapdata::tools::PutArray;
    const mapdata::ColourCellData data = mapdata::BuildColourCells();
    // The generated source needs this header for kColourCells, which sizes two of its arrays.
    out << "#include \"mapdata/colour_cells.h\"\n\nnamespace mapdata {\n\n";
    out << "const std::uint32_t kColourCellBegin[kColourCells + 1] = {\n";
    PutArray(out, data.begin, 16);
    // The list is declared without a bound, so its length, known only from the built data, is
    // written after it as a constant of its own.
    out << "};\n\nconst std::uint32_t kColourCellList[] = {\n";
    PutArray(out, data.list, 8);
    out << "};\n\nconst std::size_t kColourCellListSize = " << data.list.size() << ";\n\n";
    out << "const std::uint8_t kColourCellInitial[kColourCells] = {\n";
    PutArray(out, data.initial, 32);
    out << "};\n\n}  // namespace mapdata\n";
  });
}
