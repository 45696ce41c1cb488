// Writes the colour table's cell structure for the nearest entry in Lab, and
// the grid of Lab beyond the sRGB cube, as C++ source, at build time:
//   make_perceptual_cells OUTPUT.cpp

#include "mapdata/perceptual_colour.h"
#include "mapdata/tools/table_source.h"

int main(int argc, char** argv) {
  return mapdata::tools::WriteTableSource("make_perceptual_cells", argc, argv, [](std::ofstream& out) {
    using mapdata::tools::PutArray;
    const mapdata::PerceptualCellData data = mapdata::BuildPerceptualCells();
    out << "#include \"mapdata/perceptual_colour.h\"\n\nnamespace mapdata {\n\n";
    out << "const std::uint32_t kLabCellBegin[kColourCells + 1] = {\n";
    PutArray(out, data.begin, 16);
    out << "};\n\nconst std::uint8_t kLabCellList[] = {\n";
    PutArray(out, data.list, 32);
    out << "};\n\nconst std::size_t kLabCellListSize = " << data.list.size() << ";\n\n";
    out << "const std::uint16_t kLabSubcell[kLabSubcells] = {\n";
    PutArray(out, data.subcell, 24);
    out << "};\n\nconst std::uint64_t kLabPairMask[] = {\n";
    PutArray(out, data.pairMasks, 8);
    out << "};\n\nconst std::size_t kLabPairMaskCount = " << data.pairMasks.size() << ";\n\n";
    const mapdata::LabGrid::Data grid = mapdata::LabGrid::Build();
    out << "const std::uint32_t kLabGridBegin[LabGrid::kCubes + 1] = {\n";
    PutArray(out, grid.begin, 16);
    out << "};\n\nconst std::uint8_t kLabGridList[] = {\n";
    PutArray(out, grid.list, 32);
    out << "};\n\nconst std::size_t kLabGridListSize = " << grid.list.size() << ";\n\n}  // namespace mapdata\n";
  });
}
