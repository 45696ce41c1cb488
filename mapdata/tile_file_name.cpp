/*
 * Writes and reads the decimal names of tiles; the parser settles the extension from the end of
 * the name first, then accepts only plain digits before its dot.
 */
#include "mapdata/tile_file_name.h"

#include "common/case_insensitive_lookup.h"

namespace mapdata {
namespace {

constexpr std::size_t kMaxDigits = std::numeric_limits<int>::digits10 + 1;  // 2147483647

}  // namespace

std::string TileFileName(std::int64_t index, std::string_view extension) {
  std::string name = std::to_string(index);
  name += '.';
  name += extension;
  return name;
}

std::optional<std::uint32_t> ParseTileFileName(std::string_view name, std::string_view extension) {
  if (name.size() < extension.size() + 1) return std::nullopt;
  const std::size_t dot = name.size() - extension.size() - 1;
  if (name[dot] != '.' || common::FoldAscii(name.substr(dot + 1)) != common::FoldAscii(extension)) return std::nullopt;
  const std::string_view digits = name.substr(0, dot);
  // At most ten digits keep the 64-bit sum from overflowing, so 9999999999 is computed whole and
  // then refused by the comparison with kMaxTileNumber.
  if (digits.empty() || digits.size() > kMaxDigits || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  std::uint64_t index = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    index = index * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (index > kMaxTileNumber) return std::nullopt;
  return static_cast<std::uint32_t>(index);
}

}  // namespace mapdata
