#include "gleanor/tile_folder.h"

#include "mapdata/tile_file_name.h"

namespace gleanor {
namespace {

constexpr std::string_view kMapInfoName = "mapinfo.dat";
constexpr std::string_view kTileExtension = "bmp";

bool IsKept(std::string_view name) {
  if (common::FoldAscii(name) == kMapInfoName) return true;
  const std::optional<std::uint32_t> index = mapdata::ParseTileFileName(name, kTileExtension);
  return index && *index < TileFolder::kMaxTiles;
}

}  // namespace

// Listed through the folder text with a separator after it, so that a
// symbolic link to a folder is followed and a file of that name is no folder.
TileFolder::TileFolder(std::string_view folder) : folder_(folder), listing_(folder_ + "/", IsKept) {
  listing_.Refresh();
}

std::string TileFolder::MapInfoPath() const {
  const std::optional<common::FolderListing::Match> found = listing_.Find(kMapInfoName);
  return folder_ + "/" + std::string(found ? found->name : kMapInfoName);
}

std::string TileFolder::TilePath(std::uint32_t index) const {
  const std::string name = mapdata::TileFileName(index, kTileExtension);
  const std::optional<common::FolderListing::Match> found = listing_.Find(name);
  return folder_ + "/" + std::string(found ? found->name : name);
}

bool TileFolder::HasTile(std::uint32_t index) const {
  const std::string name = mapdata::TileFileName(index, kTileExtension);
  const std::optional<common::FolderListing::Match> found = listing_.Find(name);
  return found && found->regular;
}

std::optional<std::uint32_t> TileFolder::FirstAbsentTile(std::uint32_t count) const {
  // Unlisted, this looks at one name per tile up to the first one missing,
  // which is bounded by the files the folder really holds.
  for (std::uint32_t i = 0; i < count && i < kMaxTiles; ++i) {
    if (!HasTile(i)) return i;
  }
  return std::nullopt;
}

}  // namespace gleanor
