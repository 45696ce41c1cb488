#include "gleanor/map_info.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "mapdata/mapheader.h"

namespace gleanor {
namespace {

constexpr std::uint8_t kCtrlZ = 0x1A;

// Gives the characters of the file as a text-mode read did.
class TextModeReader {
 public:
  explicit TextModeReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // One line as a read into a buffer of 80 bytes gives it: at most 79
  // characters, ending after the line feed when one comes first. Nothing at
  // the end of the file.
  std::optional<std::string> ReadLine() {
    std::string line;
    while (line.size() < kMapInfoLineBuffer - 1) {
      const int c = Next();
      if (c < 0) break;
      line += static_cast<char>(c);
      if (c == '\n') break;
    }
    if (line.empty()) return std::nullopt;
    return line;
  }

 private:
  int Next() {
    if (at_ >= bytes_.size() || bytes_[at_] == kCtrlZ) return -1;
    if (bytes_[at_] == '\r' && at_ + 1 < bytes_.size() && bytes_[at_ + 1] == '\n') {
      at_ += 2;
      return '\n';
    }
    return bytes_[at_++];
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// "%d": white space skipped, an optional sign, decimal digits; anything after
// them is ignored. No digits leave the value as it was. A number beyond the
// range of int is held at the nearest limit, which every later check refuses.
void ScanInt(const std::string& line, int& value) {
  std::size_t k = 0;
  while (k < line.size() && IsSpace(line[k])) ++k;
  bool negative = false;
  if (k < line.size() && (line[k] == '+' || line[k] == '-')) negative = line[k++] == '-';
  if (k >= line.size() || line[k] < '0' || line[k] > '9') return;
  long long magnitude = 0;
  for (; k < line.size() && line[k] >= '0' && line[k] <= '9'; ++k) {
    if (magnitude <= LLONG_MAX / 10 - 10) magnitude = magnitude * 10 + (line[k] - '0');
  }
  const long long signedValue = negative ? -magnitude : magnitude;
  value = static_cast<int>(signedValue < INT_MIN ? INT_MIN : signedValue > INT_MAX ? INT_MAX : signedValue);
}

// "%lf" in the C locale; a line without a number gives 0.
void ScanReal(const std::string& line, double& value) { value = mapdata::ParseCoordinate(line); }

}  // namespace

std::optional<MapInfo> ParseMapInfo(std::span<const std::uint8_t> bytes) {
  TextModeReader reader(bytes);
  std::vector<std::string> lines;
  for (int i = 0; i < kMapInfoLines; ++i) {
    auto line = reader.ReadLine();
    if (!line) return std::nullopt;
    lines.push_back(std::move(*line));
  }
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
