#pragma once
// The files of a tile folder, known from one listing of the folder. A
// mapinfo.dat may claim any number of tiles; whether they are there is
// answered from the listing, so that a claim of millions costs nothing and no
// tile is opened before the checks that could refuse the claim. Names are
// matched as Windows matches them: the exact name wins, otherwise the
// smallest name that differs from it only in the case of ASCII letters (a
// folder copied from Windows may hold 0.BMP and MAPINFO.DAT).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/case_insensitive_lookup.h"

namespace gleanor {

class TileFolder {
 public:
  // The most tiles a header block can describe: 255 across, 255 down.
  static constexpr std::uint32_t kMaxTiles = 255 * 255;

  // Lists the folder, as the user gave it, once. Only mapinfo.dat and the
  // tile names 0.bmp to 65024.bmp are kept, so the cost in memory is bounded
  // by the tiles a map can have, whatever else the folder holds. A folder
  // that may be entered but not listed is looked into name by name instead.
  explicit TileFolder(std::string_view folder);

  // "<folder>/mapinfo.dat" and "<folder>/<index>.bmp" with the names as they
  // are on disk; the name as asked for when the folder holds none.
  std::string MapInfoPath() const;
  std::string TilePath(std::uint32_t index) const;

  // Whether the tile is in the folder as a regular file (or a symbolic link
  // to one), without opening it: a FIFO, a device or a folder of that name
  // does not count.
  bool HasTile(std::uint32_t index) const;

  // The first of the tiles 0 … count − 1 (count at most kMaxTiles) that
  // HasTile denies; nothing when all are there.
  std::optional<std::uint32_t> FirstAbsentTile(std::uint32_t count) const;

 private:
  std::string folder_;
  common::FolderListing listing_;
};

}  // namespace gleanor
