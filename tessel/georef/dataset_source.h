#pragma once
// A raster read through GDAL as a member of the map (kind 4): a GeoTIFF, an
// Ozi .map, a KMZ overlay, MBTiles, a GeoPackage, a GeoPDF, a VRT or a tile
// server, shown north up in latitude and longitude. It is one tile of the
// raster's whole size, like the single image, but drawn window by window:
// a drawing reads only the blocks of 256 × 256 pixels it shows (kept for
// the next drawing), and an export reads the rows of its region band by
// band through a handle of its own.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "tessel/georef/raster_dataset.h"
#include "tessel/map/map_source.h"

namespace tessel {

class CDatasetSource : public CMapSource {
 public:
  // The raster as a member of layer layer, or null with info saying why.
  static std::unique_ptr<CDatasetSource> Open(MapServices services, const georef::DatasetRequest& request, int layer,
                                              georef::DatasetInfo& info);
  ~CDatasetSource() override;

  bool Draw(imaging::Canvas& canvas, const imaging::Rect& area, imaging::Point device, DrawReport& report,
            const imaging::Rgb* background = nullptr) override;
  // The raster has no tiles of its own to fetch: it is drawn by windows.
  TileLoad FetchTile(int index) override;
  std::vector<std::filesystem::path> SourceFiles() const override;
  std::unique_ptr<imaging::RowReader> ExportRows(int firstColumn, int columns) const override;

  const georef::DatasetInfo& Info() const { return info_; }
  const georef::DatasetRequest& Request() const { return request_; }
  // What the source is called in messages: its file, or its tile server's address.
  std::filesystem::path Name() const;
  // Fetches a tile server's tiles under the frame into its disk cache.
  std::optional<georef::ReadFailure> Prefetch(const std::function<bool(double done)>& progress, bool& stopped);

  // Blocks kept between drawings: 25 MiB of colour blocks.
  static constexpr int kBlock = 256;
  static constexpr std::size_t kKeptBlocks = 128;

 private:
  CDatasetSource(MapServices services, georef::DatasetRequest request, std::unique_ptr<georef::Dataset> dataset,
                 int layer);

  struct Block {
    std::unique_ptr<imaging::Bitmap> bitmap;
    std::list<std::int64_t>::iterator use;
  };
  // The block at (bx, by), kept or read; null with the reason.
  const imaging::Bitmap* GetBlock(int bx, int by, std::string& why);

  georef::DatasetRequest request_;
  georef::DatasetInfo info_;
  std::unique_ptr<georef::Dataset> dataset_;
  std::mutex readLock_;  // the dataset is read by one thread at a time
  std::unordered_map<std::int64_t, Block> blocks_;
  std::list<std::int64_t> uses_;  // most recent first
};

}  // namespace tessel
