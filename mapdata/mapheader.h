#pragma once
// The 256-byte map header block that opens a map container file and forms the
// application-info block of a Palm map database.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mapdata {

inline constexpr std::size_t kMapHeaderSize = 256;
// A reader needs only the fields up to and including the layer byte.
inline constexpr std::size_t kMapHeaderBytesNeeded = 174;
// What the one-byte fields and the handheld allow: tiles across and down
// and the tile sides are one byte each, and a map is at most 32767 pixels
// wide and high (the handheld's coordinates are 16-bit).
inline constexpr int kMaxTilesPerSide = 255;
inline constexpr int kMaxTileSide = 255;
inline constexpr int kMaxMapPixels = 32767;
inline constexpr std::array<std::uint8_t, 4> kMapHeaderMagic = {0x19, 0x64, 0x05, 0x12};

// Offsets of the fields inside the block.
namespace header_offset {
inline constexpr std::size_t kMagic = 0;
inline constexpr std::size_t kTileRecordSize = 4;
inline constexpr std::size_t kTitle = 8;
inline constexpr std::size_t kNorth = 40;
inline constexpr std::size_t kWest = 72;
inline constexpr std::size_t kSouth = 104;
inline constexpr std::size_t kEast = 136;
inline constexpr std::size_t kTilesAcross = 168;
inline constexpr std::size_t kTilesDown = 169;
inline constexpr std::size_t kTileWidth = 170;
inline constexpr std::size_t kTileHeight = 171;
inline constexpr std::size_t kDepth = 172;
inline constexpr std::size_t kLayer = 173;
}  // namespace header_offset

inline constexpr std::size_t kTitleFieldSize = 32;
inline constexpr std::size_t kCoordinateFieldSize = 32;

struct MapHeader {
  std::uint32_t tileRecordSize = 0;  // byte size of every stored tile
  std::string title;                 // bytes in the handheld's code page; at most 31 to be stored
  double north = 0.0;
  double west = 0.0;
  double south = 0.0;
  double east = 0.0;
  std::uint8_t tilesAcross = 0;
  std::uint8_t tilesDown = 0;
  std::uint8_t tileWidth = 0;
  std::uint8_t tileHeight = 0;
  std::uint8_t depth = 0;  // as the writer declares it; tiles carry their own depth
  std::uint8_t layer = 0;  // 1 to 4, or 0 when none is set

  std::uint32_t TileCount() const { return std::uint32_t{tilesAcross} * tilesDown; }
  std::uint32_t GridPixelWidth() const { return std::uint32_t{tilesAcross} * tileWidth; }
  std::uint32_t GridPixelHeight() const { return std::uint32_t{tilesDown} * tileHeight; }

  friend bool operator==(const MapHeader&, const MapHeader&) = default;
};

using MapHeaderBlock = std::array<std::uint8_t, kMapHeaderSize>;

// Encodes the block. A coordinate whose "%.12lf" text would not leave a zero
// byte in its 32-byte field (|value| of 10^18 or more, or not finite) cannot
// be stored: std::invalid_argument. A title of 32 bytes or more leaves the
// title field zero, as the file-title function of the original platform did.
MapHeaderBlock EncodeMapHeader(const MapHeader& header);

// Decodes the first 174 bytes of a block. Fails when fewer bytes are given or
// the magic differs. The title is not read; counts, sizes and coordinates are
// taken as stored, without any plausibility check (a coordinate may thus be
// infinite, see ParseCoordinate).
std::optional<MapHeader> DecodeMapHeader(std::span<const std::uint8_t> bytes);

// "%.12lf" in the C locale, whatever the user's locale is.
std::string FormatCoordinate(double value);

// Parses a number the way "%lf" does in the C locale, decimal only: leading
// white space is skipped, parsing stops at the first character that cannot
// continue a decimal number (or at a zero byte). A field that holds no number
// gives 0; "0x10" is the number 0, "inf" and "nan" are no numbers. Decimal
// digits beyond the range of a double give an infinity of their sign, which
// every reader of a georeference refuses.
double ParseCoordinate(std::string_view text);

// Tile numbering: row by row from the top row, left to right within a row.
struct TilePosition {
  std::uint32_t column = 0;
  std::uint32_t row = 0;
  friend bool operator==(const TilePosition&, const TilePosition&) = default;
};
// tilesAcross must not be 0.
TilePosition TileIndexToPosition(std::uint32_t index, std::uint32_t tilesAcross);
std::uint32_t TilePositionToIndex(TilePosition position, std::uint32_t tilesAcross);

}  // namespace mapdata
