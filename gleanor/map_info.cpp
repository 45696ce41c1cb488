#include "gleanor/map_info.h"

#include <string>
#include <vector>

#include "common/file_error.h"
#include "common/input_file.h"
#include "common/text_mode_lines.h"
#include "mapdata/mapheader.h"

namespace gleanor {
namespace {

// "%d"; a line without a number leaves the value as it was.
void ScanInt(const std::string& line, int& value) {
  if (const std::optional<int> v = common::ScanLeadingInt(line)) value = *v;
}

// "%lf", decimal only, as the map header block's coordinates are read: a
// line without a decimal number gives 0, as do "inf", "nan" and "0x10" (read
// as its leading 0); a decimal number too large for a double gives an
// infinity of its sign, so that it is refused where a coordinate is stored.
void ScanReal(const std::string& line, double& value) { value = mapdata::ParseCoordinate(line); }

}  // namespace

std::optional<MapInfo> ParseMapInfo(std::span<const std::uint8_t> bytes) {
  const std::vector<std::string> lines = common::ReadTextModeLines(bytes, kMapInfoLineBuffer, kMapInfoLines);
  if (lines.size() < static_cast<std::size_t>(kMapInfoLines)) return std::nullopt;
  MapInfo info;
  ScanInt(lines[3], info.tilesAcross);
  ScanInt(lines[4], info.tilesDown);
  ScanReal(lines[5], info.north);
  ScanReal(lines[6], info.west);
  ScanReal(lines[7], info.south);
  ScanReal(lines[8], info.east);
  ScanInt(lines[9], info.tileWidth);
  ScanInt(lines[10], info.tileHeight);
  ScanInt(lines[11], info.depth);
  return info;
}

std::optional<MapInfo> ReadMapInfo(const std::filesystem::path& path) {
  try {
    // A FIFO, a device or a folder of that name is refused before it is
    // opened: it could block the reader or never end.
    return ParseMapInfo(common::InputFile::Open(path).ReadPrefix(kMapInfoBytesNeeded));
  } catch (const common::FileError&) {
    return std::nullopt;
  }
}

}  // namespace gleanor
