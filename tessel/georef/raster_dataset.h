#pragma once
// A raster GDAL opens — a GeoTIFF, an image with a world file, an
// OziExplorer .map, a KML/KMZ overlay, MBTiles, GeoPackage, a GeoPDF, a VRT,
// a tile server — shown as the map model needs it: north up in latitude and
// longitude on WGS 84, at the raster's own resolution at its centre. A raster
// in a projected system, rotated, or placed by control points is warped on
// demand, window by window, as it is read: opening costs milliseconds
// whatever its size, and nothing of it is read until a window is asked for.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tessel/georef/georeference.h"

namespace tessel::georef {

// A map frame holds at most this many pixels across and down: the largest
// raster the program's bitmaps and the view's scrolling handle.
inline constexpr int kMaxFramePixels = 1 << 20;

// Where a tile server's tiles come from and how they are fetched.
struct TileServer {
  // An XYZ template: https://host/path/{z}/{x}/{y}.png ({-y} for a TMS
  // server whose rows count from the south).
  std::string urlTemplate;
  std::filesystem::path cacheFolder;  // the disk cache of fetched tiles
  std::string userAgent;              // "tessel-cli/1.0"
  bool offline = false;               // only what the cache holds
  int maxConnections = 2;
};

struct DatasetRequest {
  std::filesystem::path file;  // a file the user named; empty for a tile server
  TileServer tiles;            // when file is empty
  // A zoom level of a raster that has several (MBTiles, GeoPackage, tile
  // servers); none: the most detailed one.
  std::optional<int> zoom;
  // The part of the raster wanted, in degrees: the frame is cut to it (and
  // to the raster), at the resolution the raster has at its centre.
  std::optional<Corners> area;
};

struct DatasetInfo {
  Status status = Status::kUnreadable;
  std::string detail;   // GDAL's or our words for a refusal
  std::string driver;   // GDAL's name of its driver: "GTiff", "MBTiles", "WMS"
  std::string system;   // as Georeference::system
  bool projected = false;
  bool warped = false;  // warped on demand to latitude/longitude
  // The map frame: its corners and pixel size (for kTooLarge the size it
  // would have had).
  Corners corners;
  int width = 0;
  int height = 0;
  // The raster's own pixel size (at the zoom level opened).
  int sourceWidth = 0;
  int sourceHeight = 0;
  // The zoom levels a raster with several offers, from the least detailed,
  // and the one opened; -1 when it has none.
  std::vector<int> zoomLevels;
  int zoom = -1;
  int bitsPerPixel = 24;  // 24: colour (blue, green, red); 8: gray
  Origin origin = Origin::kNone;
  std::filesystem::path originFile;
};

// What a read was asked to stop for, or why it failed.
struct ReadFailure {
  std::string reason;
  bool stopped = false;  // a stop request ended it
};

// An open raster. Not for two threads at once: each thread that reads opens
// its own with Reopen.
class Dataset {
 public:
  virtual ~Dataset() = default;
  virtual const DatasetInfo& Info() const = 0;
  // The frame's pixels [x, x + w) × [y, y + h), within the frame, into rows
  // stride bytes apart at Info().bitsPerPixel; what the raster does not
  // cover is white. Empty on success.
  virtual std::optional<ReadFailure> Read(int x, int y, int w, int h, std::uint8_t* rows, std::size_t stride) = 0;
  // How a handle reads a warped raster: block by block through GDAL's block
  // cache, which keeps what a view shows again when it scrolls back; or, for
  // an export that walks the frame once from the top, each band warped
  // straight into its rows on all cores.
  enum class Reading { kByBlocks, kByBands };
  // The same raster once more, for another thread; null with the reason.
  virtual std::unique_ptr<Dataset> Reopen(std::string& why, Reading reading = Reading::kByBlocks) const = 0;
  // Reads the raster's own tiles under the frame once, so that a tile
  // server's are in the disk cache before the frame is drawn; progress gets
  // the share done (0 to 1) and returns false to stop there. Empty when
  // done or stopped (stopped tells which).
  virtual std::optional<ReadFailure> Prefetch(const std::function<bool(double done)>& progress, bool& stopped) = 0;
};

// Opens the raster the request names, or says why not (info.status other
// than kFound; the dataset is then null). Loads the GDAL module on first use.
struct OpenedDataset {
  std::unique_ptr<Dataset> dataset;
  DatasetInfo info;
};
OpenedDataset OpenDataset(const DatasetRequest& request);

// Whether the file's ending is one of the GIS rasters' (kRasterEndings), in
// any letter case.
bool IsDatasetFile(const std::filesystem::path& file);

// Why a tile server's URL template cannot be used, or empty: it must be
// http or https, name {z}, {x} and {y} (or {-y}) and hold no spaces,
// controls or placeholders of other kinds.
std::string TileUrlProblem(const std::string& urlTemplate);

// $XDG_CACHE_HOME/Tessel/tiles, or ~/.cache/Tessel/tiles.
std::filesystem::path DefaultTileCacheFolder();

}  // namespace tessel::georef
