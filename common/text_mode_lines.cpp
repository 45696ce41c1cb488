/*
 * Splits bytes into lines as a C text-mode read into a fixed buffer would, ending at the first
 * Ctrl-Z, and reads a number from the start of a line.
 */
#include "common/text_mode_lines.h"

#include <limits>

namespace common {
namespace {

constexpr std::uint8_t kCtrlZ = 0x1A;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

std::vector<std::string> ReadTextModeLines(std::span<const std::uint8_t> bytes, std::size_t lineBuffer,
                                           std::size_t maxLines) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size() && bytes[i] != kCtrlZ && lines.size() < maxLines; ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;  // the LF follows
    line.push_back(static_cast<char>(bytes[i]));
    // A line keeps its LF, and a long one is cut: with lineBuffer 4, "abcdef\n" gives "abc", "def"
    // and "\n".
    if (bytes[i] == '\n' || line.size() == lineBuffer - 1) {
      lines.push_back(std::move(line));
      line.clear();
    }
  }
  if (!line.empty() && lines.size() < maxLines) lines.push_back(std::move(line));
  return lines;
}

std::optional<int> ScanLeadingInt(std::string_view line) {
  std::size_t k = 0;
  while (k < line.size() && IsSpace(line[k])) ++k;
  bool negative = false;
  if (k < line.size() && (line[k] == '+' || line[k] == '-')) negative = line[k++] == '-';
  if (k >= line.size() || line[k] < '0' || line[k] > '9') return std::nullopt;
  // One past the magnitude of the lowest int. Digits stop adding up once it is reached, so the
  // int64 cannot overflow, yet the value is still out of range on either side and gets clamped.
  constexpr std::int64_t kBeyond = std::int64_t{std::numeric_limits<int>::max()} + 2;
  std::int64_t magnitude = 0;
  for (; k < line.size() && line[k] >= '0' && line[k] <= '9'; ++k) {
    if (magnitude < kBeyond) magnitude = magnitude * 10 + (line[k] - '0');
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

}  // namespace common
