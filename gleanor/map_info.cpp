#include "gleanor/map_info.h"

#include <limits>
#include <string>
#include <vector>

#include "common/file_error.h"
#include "common/input_file.h"
#include "common/text_mode_lines.h"
#include "mapdata/decimal_text.h"

namespace gleanor {
namespace {

// "%d"; a line without a number leaves the value as it was.
void ScanInt(const std::string& line, int& value) {
  if (const std::optional<int> v = common::ScanLeadingInt(line)) value = *v;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "%lf", decimal only: a line without a decimal number gives 0, as do "inf",
// "nan" and "0x10" (read as its leading 0). A decimal number too large for a
// double gives an infinity of its sign, as "%lf" does, so that it is refused
// where a coordinate is stored rather than taken as 0.
void ScanReal(const std::string& line, double& value) {
  if (const std::optional<double> v = mapdata::ScanLeadingDecimal(line)) {
    value = *v;
    return;
  }
  std::size_t k = 0;
  while (k < line.size() && IsSpace(line[k])) ++k;
  const bool negative = k < line.size() && line[k] == '-';
  if (k < line.size() && (line[k] == '+' || line[k] == '-')) ++k;
  if (k < line.size() && line[k] == '.') ++k;
  const bool isNumber = k < line.size() && IsDigit(line[k]);
  const double huge = std::numeric_limits<double>::infinity();
  value = isNumber ? (negative ? -huge : huge) : 0.0;
}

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
