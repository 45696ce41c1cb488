#pragma once
// A Garmap CE tile folder as a map source: mapinfo.dat describes the grid,
// tile i is the image file "i.<extension>" beside it.

#include <string>

#include "common/case_insensitive_lookup.h"
#include "tessel/map/garmap_info.h"
#include "tessel/map/map_source.h"

namespace tessel {

class CGarmapFolderSource : public CMapSource {
 public:
  explicit CGarmapFolderSource(MapServices services);
  ~CGarmapFolderSource() override;

  int Open(const std::filesystem::path& path) override;
  // Loads the tile's image file; the result is cached even when there is
  // none, so a missing file is tried again at the next request.
  const imaging::Bitmap* GetTile(int index) override;
  bool IsSavable() const override { return false; }

  const std::string& TileExtension() const { return extension_; }
  // The file of tile i, found case-insensitively when needed.
  std::filesystem::path TilePath(int index);

 private:
  std::string extension_;
  common::CaseInsensitiveLookup lookup_;
};

// Reads at most the first kGarmapInfoReadLimit bytes of a mapinfo.dat;
// nothing when the file cannot be read.
std::optional<GarmapInfoRead> ReadGarmapInfoFile(const std::filesystem::path& path);

}  // namespace tessel
