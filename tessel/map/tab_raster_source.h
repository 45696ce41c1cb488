#pragma once
// A MapInfo raster registration (.tab) as a map source of one tile: the
// image named in the registration, placed by its control points "Pt 1" (the
// north-west corner) and "Pt 3" (the south-east corner and the pixel size).

#include "tessel/map/map_source.h"

namespace tessel {

class CTabRasterSource : public CMapSource {
 public:
  explicit CTabRasterSource(MapServices services);
  ~CTabRasterSource() override;

  // Refuses a registration the reader refuses and one whose corners are not
  // finite.
  int Open(const std::filesystem::path& path) override;
  // Only tile 0, the image; its result is cached even when there is none.
  TileLoad FetchTile(int index) override;
  bool IsSavable() const override { return false; }
  std::vector<std::filesystem::path> SourceFiles() const override;

  // The image file, resolved against the .tab file's folder; empty when the
  // registration names none.
  const std::filesystem::path& ImagePath() const { return imagePath_; }

 private:
  std::filesystem::path imagePath_;
};

// The image named in a registration, found from the .tab file's folder: the
// name is always relative to it (a leading separator or drive included, as
// the original joined them), '\' and '/' separate folders, letter case is
// matched when the exact name does not exist, and a name in the Windows
// Japanese code page is converted for the file system.
std::filesystem::path ResolveTabImage(const std::filesystem::path& folder, std::string_view name);

}  // namespace tessel
