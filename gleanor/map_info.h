#pragma once
// mapinfo.dat of a Garmap CE tile folder, read the converter's lenient way:
// the first three lines (the format name, a comment, the tile type) are not
// checked, and the tiles are always taken to be the BMP files 0.bmp, 1.bmp, ...

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace gleanor {

struct MapInfo {
  int tilesAcross = 0;  // line 4
  int tilesDown = 0;    // line 5
  double north = 0.0;   // line 6, latitude of the top edge
  double west = 0.0;    // line 7, longitude of the left edge
  double south = 0.0;   // line 8
  double east = 0.0;    // line 9
  int tileWidth = 0;    // line 10, pixels
  int tileHeight = 0;   // line 11, pixels
  int depth = 0;        // line 12, bits per pixel as the file states it

  friend bool operator==(const MapInfo&, const MapInfo&) = default;
};

inline constexpr int kMapInfoLines = 12;
// The file was read with a line buffer of 80 bytes: a line of more than 79
// characters (its line feed counted) is read as two or more lines.
inline constexpr std::size_t kMapInfoLineBuffer = 80;
// Twelve lines of at most 79 characters, each of which may have been a
// carriage return and line feed: nothing beyond this prefix can matter.
inline constexpr std::size_t kMapInfoBytesNeeded = kMapInfoLines * (kMapInfoLineBuffer - 1) * 2;

// The bytes of a mapinfo.dat file, read as the original platform's text mode
// did: carriage return and line feed count as one line feed, a Ctrl-Z ends the
// file. Numbers are read from the start of their line like "%d" and "%lf",
// decimal only as the format writes them; a line that does not begin with a
// decimal number gives 0 ("inf", "nan" and "0x10", read as its leading 0,
// included). A real too large for a double gives an infinity of its sign.
// Nothing when the file has fewer than twelve lines.
std::optional<MapInfo> ParseMapInfo(std::span<const std::uint8_t> bytes);

// Nothing when the file cannot be opened or read, is too short, or is no
// regular file (a FIFO, device or folder is not opened at all).
std::optional<MapInfo> ReadMapInfo(const std::filesystem::path& path);

}  // namespace gleanor
