/*
 * Turns the first bytes of a mapinfo.dat into a grid description, or a status telling why there is
 * none. ParseGarmapInfo checks the signature, then the extension, then the line count, so a short
 * file with a wrong first line is reported as kNotGarmap. Only then are the numbers read, and the
 * grid's size is tested last.
 */
#include "tessel/map/garmap_info.h"

#include <array>
#include <limits>
#include <string_view>
#include <vector>

#include "common/case_insensitive_lookup.h"
#include "common/text_mode_lines.h"
#include "mapdata/mapheader.h"

namespace tessel {
namespace {

bool EqualsFolded(std::string_view a, std::string_view b) { return common::FoldAscii(a) == common::FoldAscii(b); }

}  // namespace

int ParseLeadingInt(std::string_view line) { return common::ScanLeadingInt(line).value_or(0); }

GarmapInfoRead ParseGarmapInfo(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kLines = 12;
  GarmapInfoRead read;
  const std::vector<std::string> lines = common::ReadTextModeLines(bytes, kGarmapLineBuffer, kLines);
  auto fail = [&](GarmapInfoRead::Status status) {
    read.status = status;
    return read;
  };
  if (lines.empty()) return fail(GarmapInfoRead::Status::kTooFewLines);
  // The line feed is part of the comparison: a first line with anything after "Garmap CE", even a
  // blank, is refused.
  if (!EqualsFolded(lines[0], "Garmap CE\n")) return fail(GarmapInfoRead::Status::kNotGarmap);
  if (lines.size() < 3) return fail(GarmapInfoRead::Status::kTooFewLines);
  // Line 3 without its last character, its line feed.
  const std::string extension = lines[2].substr(0, lines[2].size() - 1);
  // Stored before the check, so a read refused with kBadExtension still carries the extension as
  // written.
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
  // Multiplied in 64 bits, since 65536 tiles of 32768 pixels make 2147483648, one more than int
  // holds.
  const std::int64_t height = std::int64_t{f.tilesDown} * f.tileHeight;
  // The signs are tested one by one because two negatives would pass as a product: -2 tiles of
  // -256 pixels give 512. Zero is accepted.
  if (f.tilesAcross < 0 || f.tilesDown < 0 || f.tileWidth < 0 || f.tileHeight < 0 ||
      width > std::numeric_limits<int>::max() || height > std::numeric_limits<int>::max()) {
    return fail(GarmapInfoRead::Status::kBadGrid);
  }
  read.status = GarmapInfoRead::Status::kOk;
  return read;
}

}  // namespace tessel
