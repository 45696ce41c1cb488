/*
 * Holds what the map sources share: the path, the conversion between pixels and coordinates, image
 * decoding and drawing. A derived kind sets the grid, the corners and open_; GetPixelSize then
 * gives the size that the conversions and FillMapPart work from, and gives zero while open_ is
 * false. Decoded bitmaps go into cache_, and callers get plain pointers to them. Draw leaves the
 * tiles to TileDrawer, which uses the same cache and decode steps, and turns a standard exception
 * into a noted failure.
 */
#include "tessel/map/map_source.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "imaging/image_decoder.h"
#include "tessel/map/tile_drawer.h"

namespace tessel {
namespace {

using imaging::ClampToInt;

// Georeference results outside the map are meaningful only as "far away";
// holding them to ±2^30 keeps every caller's pixel arithmetic in range.
constexpr double kPixelLimit = 1073741824.0;

// NaN is caught first because it fails both comparisons and its conversion to int is undefined;
// the limits keep the cast in range for the same reason. Truncation takes -0.5 to 0, so a place
// less than a pixel outside the north or west edge lands on pixel 0.
int TruncatePixel(double v) {
  if (std::isnan(v)) return 0;
  if (v >= kPixelLimit) return static_cast<int>(kPixelLimit);
  if (v <= -kPixelLimit) return -static_cast<int>(kPixelLimit);
  return static_cast<int>(v);  // toward zero
}

int ClampPixelCount(std::int64_t v) {
  if (v < 0) return 0;
  return ClampToInt(v);
}

}  // namespace

CMapSource::CMapSource(MapServices services) : services_(services) {
  // Decoder() dereferences this pointer without a test, so it must be set from here on.
  if (!services_.decoder) services_.decoder = &imaging::ImageDecoder::Shared();
}

CMapSource::~CMapSource() = default;

void CMapSource::SetPath(const std::filesystem::path& path) {
  std::error_code ec;
  path_ = std::filesystem::absolute(path, ec);
  // When the path cannot be made absolute it is kept as given. The folder is taken afterwards, so
  // that it belongs to whichever path was kept.
  if (ec) path_ = path;
  folder_ = path_.parent_path();
}

TileLoad CMapSource::FetchTile(int index) {
  TileLoad load;
  load.failure = Failure(index, "the map has no such tile", common::FileErrorKind::kMissing);
  return load;
}

TileLoad CMapSource::FetchImageTile(int index, const std::filesystem::path& image, FailedDecode failed) {
  TileLoad load;
  if (index != 0) {
    load.failure = Failure(index, "the map has no such tile", common::FileErrorKind::kMissing);
    return load;
  }
  if ((load.bitmap = cache_.Lookup(0))) return load;
  ImageLoad decoded = DecodeImageFile(image);
  if (!decoded.bitmap) {
    // Failure() would name path_, but the image may be another file, as with a TAB registration,
    // so the failure is built here with the image's own path.
    load.failure = {image, -1, std::move(decoded.reason), decoded.kind};
    // With kKept the null bitmap goes on into the cache and takes a slot; as Lookup does not find
    // it, the next request decodes the file again.
    if (failed == FailedDecode::kNotKept) return load;
  }
  load.bitmap = cache_.Insert(0, std::move(decoded.bitmap));
  return load;
}

ImageLoad CMapSource::DecodeImageFile(const std::filesystem::path& path) const {
  ImageLoad load;
  try {
    load.bitmap = std::make_unique<imaging::Bitmap>(Decoder().DecodeFile(path));
  } catch (const imaging::DecodeError& e) {
    load.reason = e.what();
    load.kind = e.Kind();
  } catch (const std::bad_alloc&) {
    load.reason = "not enough memory to decode the image";
    load.kind = common::FileErrorKind::kTooLarge;
  } catch (const std::length_error& e) {
    // Like bad_alloc, this must stand before the std::exception handler, which would otherwise
    // take it and report kDamaged instead of kTooLarge.
    load.reason = e.what();
    load.kind = common::FileErrorKind::kTooLarge;
  } catch (const std::exception& e) {
    load.reason = e.what();
    load.kind = common::FileErrorKind::kDamaged;
  }
  return load;
}

bool CMapSource::PixelToTile(int x, int y, TileHit& hit) const {
  if (x < 0 || y < 0 || tileWidth_ <= 0 || tileHeight_ <= 0) return false;
  const int column = x / tileWidth_;
  const int row = y / tileHeight_;
  // Without the column test a pixel beyond the right edge would name a tile of the next row. With
  // 4 tiles across of 256 by 256 pixels, pixel (600, 300) is column 2, row 1: index 6, offset (88,
  // 44). On false, hit is left unchanged.
  if (column >= tilesAcross_ || row >= tilesDown_) return false;
  const std::int64_t index = std::int64_t{column} + std::int64_t{row} * tilesAcross_;
  if (index > std::numeric_limits<int>::max()) return false;
  hit.index = static_cast<int>(index);
  hit.offsetX = x % tileWidth_;
  hit.offsetY = y % tileHeight_;
  return true;
}

void CMapSource::SetCorners(const GeoCorners& corners) {
  north_ = corners.north;
  west_ = corners.west;
  south_ = corners.south;
  east_ = corners.east;
}

int CMapSource::Open(const std::filesystem::path& path) {
  SetPath(path);
  return kSuccess;
}

PixelSize CMapSource::GetPixelSize() const {
  if (!open_) return {};
  return {ClampPixelCount(std::int64_t{tilesAcross_} * tileWidth_),
          ClampPixelCount(std::int64_t{tilesDown_} * tileHeight_)};
}

// A map without height or width has no scale: every row lies on the north
// edge and every column on the west edge, and the reverse gives 0.
double CMapSource::YToLatitude(int y) const {
  const int h = GetPixelSize().height;
  if (h == 0) return north_;
  // Computed in double, so nothing is lost to integer division: north 50, south 40, height 1000
  // and y 250 give 47.5, and LatitudeToY takes 47.5 back to 250. Rows outside the map are
  // extrapolated, not clamped.
  return north_ - (north_ - south_) * y / h;
}

double CMapSource::XToLongitude(int x) const {
  const int w = GetPixelSize().width;
  if (w == 0) return west_;
  return west_ + (east_ - west_) * x / w;
}

int CMapSource::LatitudeToY(double latitude) const {
  if (north_ == south_) return 0;
  return TruncatePixel(GetPixelSize().height * (north_ - latitude) / (north_ - south_));
}

int CMapSource::LongitudeToX(double longitude) const {
  if (east_ == west_) return 0;
  return TruncatePixel(GetPixelSize().width * (longitude - west_) / (east_ - west_));
}

bool CMapSource::Draw(imaging::Canvas& canvas, const imaging::Rect& area, imaging::Point device, DrawReport& report,
                      const imaging::Rgb* background) {
  if (area.IsEmpty() || tileWidth_ <= 0 || tileHeight_ <= 0) return true;
  struct Scope {
    // The serial comes from a counter that is not reset, so two drawings do not share one. The
    // destructor sets it back to 0 on every way out; otherwise a folder source would take later
    // calls for the same drawing and not refresh its listing.
    explicit Scope(CMapSource& s) : source(s) { source.drawSerial_ = ++source.drawsStarted_; }
    ~Scope() { source.drawSerial_ = 0; }
    CMapSource& source;
  } scope(*this);
  try {
    return TileDrawer(*this).Draw(canvas, area, device, report, background);
  } catch (const std::exception& e) {
    // Nothing of the area can be trusted to be drawn.
    if (background) FillMapPart(canvas, area, device, *background);
    report.Note(Failure(-1, std::string("the map cannot be drawn: ") + e.what(), common::FileErrorKind::kDamaged));
    return false;
  }
}

void CMapSource::FillMapPart(imaging::Canvas& canvas, const imaging::Rect& area, imaging::Point device,
                             imaging::Rgb colour) const {
  const PixelSize size = GetPixelSize();
  const std::int64_t x0 = std::max<std::int64_t>(area.left, 0);
  const std::int64_t y0 = std::max<std::int64_t>(area.top, 0);
  const std::int64_t x1 = std::min<std::int64_t>(area.right, size.width);
  const std::int64_t y1 = std::min<std::int64_t>(area.bottom, size.height);
  if (x0 >= x1 || y0 >= y1) return;
  // The device point moves by as much as was clipped off: an area from -10 to 50 drawn at device x
  // 5 fills from 15 to 65 on a map at least 50 wide. The sums are 64-bit until they are clamped.
  canvas.FillRect({ClampToInt(device.x + (x0 - area.left)), ClampToInt(device.y + (y0 - area.top)),
                   ClampToInt(device.x + (x1 - area.left)), ClampToInt(device.y + (y1 - area.top))},
                  colour);
}

TileDecodeJob CMapSource::PrepareTileDecode(int) { return {}; }

TileLoad CMapSource::StoreDecodedTile(int index, DecodedTile decoded) {
  TileLoad load;
  if (decoded.bitmap) {
    load.bitmap = cache_.Insert(index, std::move(decoded.bitmap));
  } else {
    // A failed decode takes no cache slot here. A kind whose FetchTile does keep failures must
    // override this, as CGarmapFolderSource does, or the cache would depend on how a tile was
    // loaded.
    load.failure = std::move(decoded.failure);
  }
  return load;
}

std::vector<std::filesystem::path> CMapSource::SourceFiles() const {
  if (path_.empty()) return {};
  return {path_};
}

int CMapSource::AddImageSource(const std::filesystem::path&, const GeoCorners&, int) { return kFailure; }

}  // namespace tessel
