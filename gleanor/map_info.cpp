#include "gleanor/map_info.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/text_mode_lines.h"
#include "mapdata/mapheader.h"

namespace gleanor {
namespace {

// "%d"; a line without a number leaves the value as it was.
void ScanInt(const std::string& line, int& value) {
  if (const std::optional<int> v = common::ScanLeadingInt(line)) value = *v;
}

// "%lf" in the C locale; a line without a number gives 0.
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
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<std::uint8_t> bytes(kMapInfoBytesNeeded);
  std::size_t got = 0;
  bool failed = false;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (failed) return std::nullopt;
  bytes.resize(got);
  return ParseMapInfo(bytes);
}

}  // namespace gleanor
