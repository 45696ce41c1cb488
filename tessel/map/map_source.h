#pragma once
// The map model: a georeferenced grid of equally sized tiles, decoded on
// demand and drawn whole onto a canvas. CMapSource itself is the source made
// of one image placed by the new-map wizard (one tile = the whole image); the
// file-based kinds and the combined map derive from it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/canvas.h"
#include "tessel/map/draw_report.h"
#include "tessel/map/tile_cache.h"

namespace common {
class Prompts;
}
namespace imaging {
class ImageDecoder;
}

namespace tessel {

// The kind codes of the sources.
enum class MapKind : int {
  kNone = 0,
  kImage = 1,
  kFolder = 2,  // a Garmap CE folder or a TAB registration
  kContainer = 3,
  kCombined = 9,
};

inline constexpr int kSuccess = 0;
inline constexpr int kFailure = -1;

// "GDIエラー": an image could not be decoded or a tile could not be drawn.
inline constexpr const char* kGdiErrorMessage = "GDIエラー";

struct GeoCorners {
  double north = 0.0;
  double west = 0.0;
  double south = 0.0;
  double east = 0.0;
  friend bool operator==(const GeoCorners&, const GeoCorners&) = default;
};

struct PixelSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

struct TileHit {
  int index = 0;
  int offsetX = 0;
  int offsetY = 0;
};

// What every source needs from the program: where to show its messages and
// the one shared image decoder. Both outlive every source.
struct MapServices {
  common::Prompts* prompts = nullptr;             // non-owning
  const imaging::ImageDecoder* decoder = nullptr;  // non-owning
};

class CMapSource {
 public:
  // An empty source: all numbers 0, no path, not open.
  explicit CMapSource(MapServices services);
  // The single-image source: decodes the image once to learn its size.
  // Throws ImageSourceError when it cannot be decoded ("GDIエラー" has been
  // shown).
  CMapSource(MapServices services, const std::filesystem::path& imagePath, const GeoCorners& corners, int layer);
  virtual ~CMapSource();

  CMapSource(const CMapSource&) = delete;
  CMapSource& operator=(const CMapSource&) = delete;

  // The tile's decoded bitmap, kept by the source; null when there is none.
  virtual const imaging::Bitmap* GetTile(int index);
  // A new bitmap of the image at its own depth, or null after "GDIエラー".
  std::unique_ptr<imaging::Bitmap> LoadImageFile(const std::filesystem::path& path);
  // Draws the whole tile so that its pixel (offsetX, offsetY) lands on the
  // device point (dx, dy); fails when the tile cannot be had.
  bool DrawTile(imaging::Canvas& canvas, int dx, int dy, int index, int offsetX, int offsetY);
  // Which tile holds a map pixel, and where in it.
  bool PixelToTile(int x, int y, TileHit& hit) const;

  MapKind GetKind() const { return kind_; }
  GeoCorners GetCorners() const { return {north_, west_, south_, east_}; }
  void SetCorners(const GeoCorners& corners);
  // 0 on success, −1 on failure; the base only remembers the path.
  virtual int Open(const std::filesystem::path& path);

  PixelSize GetPixelSize() const;
  double YToLatitude(int y) const;
  double XToLongitude(int x) const;
  int LatitudeToY(double latitude) const;
  int LongitudeToX(double longitude) const;
  int GetLayer() const { return layer_; }
  virtual void SetLayer(int layer) { layer_ = layer; }

  // Draws the map pixels [left, right) × [top, bottom) so that map pixel
  // (left, top) lands on the device point (dx0, dy0), whole tiles at a time.
  // False when a tile could not be drawn. With a report, what failed is
  // noted there and nothing is shown; without one, "GDIエラー" is shown.
  virtual bool Draw(imaging::Canvas& canvas, int left, int top, int right, int bottom, int dx0, int dy0,
                    DrawReport* report = nullptr);
  virtual int AddImageSource(const std::filesystem::path& imagePath, const GeoCorners& corners, int layer);
  virtual bool IsSavable() const { return true; }
  // Every file the map reads from (an export must not silently replace one).
  virtual std::vector<std::filesystem::path> SourceFiles() const;

  bool IsOpen() const { return open_; }
  const std::filesystem::path& Path() const { return path_; }
  const std::filesystem::path& Folder() const { return folder_; }
  int TileWidth() const { return tileWidth_; }
  int TileHeight() const { return tileHeight_; }
  int TilesAcross() const { return tilesAcross_; }
  int TilesDown() const { return tilesDown_; }
  int Depth() const { return depth_; }
  const TileCache& Cache() const { return cache_; }

 protected:
  // Sets path and folder from a path made absolute.
  void SetPath(const std::filesystem::path& path);
  common::Prompts& Prompts() const { return *services_.prompts; }
  MapServices Services() const { return services_; }

  bool open_ = false;
  std::filesystem::path folder_;
  std::filesystem::path path_;
  double north_ = 0.0;
  double west_ = 0.0;
  double south_ = 0.0;
  double east_ = 0.0;
  int tileWidth_ = 0;
  int tileHeight_ = 0;
  int tilesAcross_ = 0;
  int tilesDown_ = 0;
  int depth_ = 0;
  int layer_ = 0;
  MapKind kind_ = MapKind::kNone;
  TileCache cache_;

 private:
  MapServices services_;
};

// A single-image source whose image could not be decoded.
class ImageSourceError : public std::runtime_error {
 public:
  explicit ImageSourceError(const std::filesystem::path& path)
      : std::runtime_error("cannot decode " + path.string()), path_(path) {}
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace tessel
