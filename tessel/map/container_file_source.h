#pragma once
// A map container file (.mbp) as a map source: the header block gives the
// grid and the georeference; tiles are read from the file when first drawn.

#include <cstdint>

#include "tessel/map/map_source.h"

namespace tessel {

// The most pixels a container tile may decode to. Every tile of a container
// has the header's tile size (the writers make them so, and the file's
// arithmetic depends on it), so a tile far beyond it is damage or a trap: a
// record of a few hundred bytes can claim a raster of gigabytes. Four times
// the declared area (twice each side) leaves room for a writer that padded
// its tiles; the floor of 256 × 256, one tile of the largest size the header
// can declare, keeps a header with a tiny or zero tile size from refusing
// sound tiles. A refused tile is missing, like one the file does not hold.
inline constexpr std::uint64_t kContainerTileAreaFactor = 4;
inline constexpr std::uint64_t kContainerTileMinPixels = 256 * 256;
std::uint64_t MaxContainerTilePixels(int tileWidth, int tileHeight);
// The most of a record that is read for a tile: its pixels at 32 bits, the
// deepest a tile decodes to, and room for the headers and a palette. The
// rest of a record claimed larger is never read, nor memory taken for it.
inline constexpr std::uint64_t kContainerTileHeadBytes = 64 * 1024;
std::uint64_t MaxContainerTileBytes(int tileWidth, int tileHeight);

class CContainerFileSource : public CMapSource {
 public:
  explicit CContainerFileSource(MapServices services);
  ~CContainerFileSource() override;

  // Refuses a file that is not a regular file or cannot be read, one
  // shorter than the 174 bytes of the header fields, one whose magic
  // differs, and one whose corners are not finite numbers (no export could
  // write them). No other field is checked.
  int Open(const std::filesystem::path& path) override;
  // Reads the record from the file (opened anew for every tile) as far as
  // its image needs, at most MaxContainerTileBytes, and decodes it at its own
  // depth, at most MaxContainerTilePixels; a record beyond the file's end,
  // one that is no image and one that is too large are missing tiles,
  // silently.
  TileLoad FetchTile(int index) override;

  std::uint32_t TileRecordSize() const { return tileRecordSize_; }

 protected:
  TileDecodeJob PrepareTileDecode(int index) override;

 private:
  std::uint32_t tileRecordSize_ = 0;
};

}  // namespace tessel
