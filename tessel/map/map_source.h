#pragma once
// The map model: a georeferenced grid of equally sized tiles, decoded on
// demand and drawn whole onto a canvas. CMapSource is what every kind shares;
// the single image placed by the new-map wizard (image_source.h), the
// file-based kinds and the combined map derive from it, and the tile drawer
// (tile_drawer.h) draws the grid of any of them.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/canvas.h"
#include "imaging/geometry.h"
#include "imaging/row_reader.h"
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
  kDataset = 4,  // a raster read through GDAL (tessel/georef)
  kCombined = 9,
};

inline constexpr int kSuccess = 0;
inline constexpr int kFailure = -1;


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

// What fetching a tile gave: its bitmap, kept by the source, or what failed.
struct TileLoad {
  const imaging::Bitmap* bitmap = nullptr;
  DrawFailure failure;  // when there is no bitmap
};

// What a tile's decode gave, before the source keeps it: a new bitmap, or
// what failed.
struct DecodedTile {
  std::unique_ptr<imaging::Bitmap> bitmap;
  DrawFailure failure;  // when there is no bitmap
};

// A tile's decode made ready on the drawing thread so that it can run on
// another one: it reads only what it captured and changes nothing of the
// source.
using TileDecodeJob = std::function<DecodedTile()>;

// What decoding an image file gave: a new bitmap for the caller, or why not.
struct ImageLoad {
  std::unique_ptr<imaging::Bitmap> bitmap;
  std::string reason;  // the decoder's or the system's words
  common::FileErrorKind kind = common::FileErrorKind::kDamaged;
};

// What every source needs from the program: where the combined map shows
// its warning about a joined image's scale, and the one shared image
// decoder. Both outlive every source. Drawing and loading never show
// anything: they report.
struct MapServices {
  common::Prompts* prompts = nullptr;             // non-owning
  const imaging::ImageDecoder* decoder = nullptr;  // non-owning
};

class CMapSource {
 public:
  // An empty source: all numbers 0, no path, not open.
  explicit CMapSource(MapServices services);
  virtual ~CMapSource();

  CMapSource(const CMapSource&) = delete;
  CMapSource& operator=(const CMapSource&) = delete;

  // The tile's decoded bitmap, kept by the source; null when there is none
  // (FetchTile tells why).
  const imaging::Bitmap* GetTile(int index) { return FetchTile(index).bitmap; }
  // The tile from the cache or its file, kept by the source, or what
  // failed. The kinds differ mostly here; a source without tiles of its own
  // has none.
  virtual TileLoad FetchTile(int index);
  // A new bitmap of the image at its own depth, or the reason there is none
  // (the decoder's or the system's words).
  ImageLoad DecodeImageFile(const std::filesystem::path& path) const;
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

  // Draws the map pixels of area so that its top-left map pixel lands on
  // the device point device, whole tiles at a time. A tile that cannot be
  // had leaves its part of the canvas as it was and the drawing goes on with
  // the next one; every failed tile is noted in the report, nothing is
  // shown, and the result is false when any tile failed. The caller decides
  // when and how to tell the user.
  //
  // The tiles that are not in the cache are decoded side by side on the
  // machine's cores, and tiles no larger than their place in the grid are
  // drawn side by side, since they cannot overlap; what lands on the canvas,
  // what is kept and what is reported are those of drawing tile by tile.
  //
  // With a background colour, the map pixels of the area that no tile
  // covers (a tile that failed, or one smaller than its place) are filled
  // with it, so that a caller need not clear the map's part of the canvas
  // before drawing: a frame is then written once.
  virtual bool Draw(imaging::Canvas& canvas, const imaging::Rect& area, imaging::Point device, DrawReport& report,
                    const imaging::Rgb* background = nullptr);
  virtual int AddImageSource(const std::filesystem::path& imagePath, const GeoCorners& corners, int layer);
  virtual bool IsSavable() const { return true; }
  // Every file the map reads from (an export must not silently replace one).
  virtual std::vector<std::filesystem::path> SourceFiles() const;
  // For an export that walks the source once from the top: a reader of its
  // own rows (the columns [firstColumn, firstColumn + columns) at least),
  // or null when the export is to draw it. The single image's rows are its
  // file's, which the export reads itself; this is for the other kinds.
  virtual std::unique_ptr<imaging::RowReader> ExportRows(int firstColumn, int columns) const {
    (void)firstColumn;
    (void)columns;
    return nullptr;
  }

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
  // The decode of a tile that is not in the cache, for the kinds whose
  // tiles can be decoded side by side; an empty job for the others, whose
  // tiles Draw fetches one by one.
  virtual TileDecodeJob PrepareTileDecode(int index);
  // Keeps a decoded tile as FetchTile keeps one, and gives what FetchTile
  // would have given.
  virtual TileLoad StoreDecodedTile(int index, DecodedTile decoded);

  // Fills the map's pixels within area, drawn with its top-left map pixel
  // on the device point device.
  void FillMapPart(imaging::Canvas& canvas, const imaging::Rect& area, imaging::Point device,
                   imaging::Rgb colour) const;

  // Whether a kind of one image tile keeps a failed decode in the cache as
  // an empty entry (which takes a slot but is never found).
  enum class FailedDecode { kKept, kNotKept };
  // Tile 0 of a kind whose one tile is a whole image file: from the cache,
  // or decoded from image and kept; any other index has no tile.
  TileLoad FetchImageTile(int index, const std::filesystem::path& image, FailedDecode failed);

  // Sets path and folder from a path made absolute.
  void SetPath(const std::filesystem::path& path);
  const imaging::ImageDecoder& Decoder() const { return *services_.decoder; }
  MapServices Services() const { return services_; }
  // Nonzero, and different for every call, while a Draw of this source runs;
  // 0 outside one. A kind may check what it found on disk once per drawing
  // instead of once per tile.
  std::uint64_t DrawSerial() const { return drawSerial_; }
  // The failure of a tile of this source's own file.
  DrawFailure Failure(int tile, std::string reason, common::FileErrorKind kind) const {
    return {path_, tile, std::move(reason), kind};
  }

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
  // The drawer reaches the cache and the decode steps of the source it draws.
  friend class TileDrawer;

  MapServices services_;
  std::uint64_t drawSerial_ = 0;
  std::uint64_t drawsStarted_ = 0;
};

}  // namespace tessel
