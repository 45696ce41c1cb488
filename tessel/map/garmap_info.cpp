#include "tessel/map/garmap_info.h"

#include <array>
#include <limits>
#include <string_view>
#include <vector>

#include "mapdata/mapheader.h"
#include "tessel/map/file_lookup.h"

namespace tessel {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The lines as a fixed-buffer line reader returns them: each ends with its
// line feed, or is cut after 79 characters, or ends at the end of the file.
std::vector<std::string> ReadLines(std::span<const std::uint8_t> bytes, std::size_t wanted) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size() && lines.size() < wanted; ++i) {
    char c = static_cast<char>(bytes[i]);
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;  // text mode
    line.push_back(c);
    if (c == '\n' || line.size() == kGarmapLineBuffer - 1) {
      lines.push_back(std::move(line));
      line.clear();
    }
  }
  if (!line.empty() && lines.size() < wanted) lines.push_back(std::move(line));
  return lines;
}

bool EqualsFolded(std::string_view a, std::string_view b) { return FoldCase(a) == FoldCase(b); }

}  // namespace

int ParseLeadingInt(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && IsSpace(line[i])) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  std::int64_t value = 0;
  bool any = false;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    any = true;
    if (value <= std::int64_t{std::numeric_limits<int>::max()} + 1) value = value * 10 + (line[i] - '0');
  }
  if (!any) return 0;
  if (negative) value = -value;
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

GarmapInfoRead ParseGarmapInfo(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kLines = 12;
  GarmapInfoRead read;
  const std::vector<std::string> lines = ReadLines(bytes, kLines);
  auto fail = [&](GarmapInfoRead::Status status) {
    read.status = status;
    return read;
  };
  if (lines.empty()) return fail(GarmapInfoRead::Status::kTooFewLines);
  if (!EqualsFolded(lines[0], "Garmap CE\n")) return fail(GarmapInfoRead::Status::kNotGarmap);
  if (lines.size() < 3) return fail(GarmapInfoRead::Status::kTooFewLines);
  // Line 3 without its last character, its line feed.
  const std::string extension = lines[2].substr(0, lines[2].size() - 1);
  read.info.extension = extension;
  static constexpr std::array<std::string_view, 5> kExtensions = {"bmp", "png", "jpg", "gif", "tif"};
  bool known = false;
  for (std::string_view e : kExtensions) known = known || EqualsFolded(extension, e);
  if (!known) return fail(GarmapInfoRead::Status::kBadExtension);
  if (lines.size() < kLines) return fail(GarmapInfoRead::Status::kTooFewLines);
  GarmapInfo& f = read.info;
  f.tilesAcross = ParseLeadingInt(lines[3]);
  f.tilesDown = ParseLeadingInt(lines[4]);
  f.north = mapdata::ParseCoordinate(lines[5]);
  f.west = mapdata::ParseCoordinate(lines[6]);
  f.south = mapdata::ParseCoordinate(lines[7]);
  f.east = mapdata::ParseCoordinate(lines[8]);
  f.tileWidth = ParseLeadingInt(lines[9]);
  f.tileHeight = ParseLeadingInt(lines[10]);
  f.depth = ParseLeadingInt(lines[11]);
  // A grid that cannot be drawn or whose size overflows the pixel
  // coordinates is refused rather than shown wrongly.
  const std::int64_t width = std::int64_t{f.tilesAcross} * f.tileWidth;
  const std::int64_t height = std::int64_t{f.tilesDown} * f.tileHeight;
  if (f.tilesAcross < 0 || f.tilesDown < 0 || f.tileWidth < 0 || f.tileHeight < 0 ||
      width > std::numeric_limits<int>::max() || height > std::numeric_limits<int>::max()) {
    return fail(GarmapInfoRead::Status::kBadGrid);
  }
  read.status = GarmapInfoRead::Status::kOk;
  return read;
}

}  // namespace tessel
