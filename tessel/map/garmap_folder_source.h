#pragma once
// A Garmap CE tile folder as a map source: mapinfo.dat describes the grid,
// tile i is the image file "i.<extension>" beside it.

#include <optional>
#include <string>

#include "common/case_insensitive_lookup.h"
#include "tessel/map/garmap_info.h"
#include "tessel/map/map_source.h"

namespace tessel {

class CGarmapFolderSource : public CMapSource {
 public:
  explicit CGarmapFolderSource(MapServices services);
  ~CGarmapFolderSource() override;

  // Reads mapinfo.dat (a regular file only); refuses one the reader refuses
  // and one whose corners are not finite numbers. The tiles are not looked
  // at: the folder is listed when the first tile is needed.
  int Open(const std::filesystem::path& path) override;
  // Loads the tile's image file; the result is cached even when there is
  // none, so a missing file is tried again at the next request. Whether the
  // file is there is answered from the folder's listing, which is checked
  // for changes once per drawing (at every call outside one).
  TileLoad FetchTile(int index) override;
  bool IsSavable() const override { return false; }

  const std::string& TileExtension() const { return extension_; }
  // The file of tile i, found case-insensitively when needed; the name as
  // written when the folder holds no such file.
  std::filesystem::path TilePath(int index);
  // Whether the folder holds the file of tile i (from its listing).
  bool HasTileFile(int index);

 protected:
  TileDecodeJob PrepareTileDecode(int index) override;
  TileLoad StoreDecodedTile(int index, DecodedTile decoded) override;

 private:
  std::string TileName(int index) const;
  void CheckListing();

  std::string extension_;
  common::FolderListing listing_;
  std::uint64_t listingCheckedInDraw_ = 0;
};

// Reads at most the first kGarmapInfoReadLimit bytes of a mapinfo.dat;
// nothing when it is not a regular file or cannot be read.
std::optional<GarmapInfoRead> ReadGarmapInfoFile(const std::filesystem::path& path);

}  // namespace tessel
