#pragma once
// The names of the tiles in a tile folder: tile i is the file "<i>.<extension>",
// the index in decimal as "%d" writes it (no sign, no leading zeros), so the
// largest index a name can carry is that of an int. Both the editor's folder
// source and the converter name their tiles this way.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace mapdata {

inline constexpr std::uint32_t kMaxTileNumber = std::numeric_limits<int>::max();

// "12.bmp" for tile 12 and the extension "bmp"; the extension as written.
std::string TileFileName(std::int64_t index, std::string_view extension);

// The index that names the file, when it is "<index>.<extension>" with the
// index written as TileFileName writes it, at most kMaxTileNumber, and the
// extension equal to the given one but for the case of ASCII letters (a
// folder copied from Windows may hold 12.BMP); nothing for any other name.
std::optional<std::uint32_t> ParseTileFileName(std::string_view name, std::string_view extension);

}  // namespace mapdata
