#include "tessel/res/strings.h"
#include "tessel/map/map_source.h"

#include <cmath>
#include <limits>
#include <new>

#include "common/prompts.h"
#include "imaging/image_decoder.h"
#include "imaging/row_reader.h"

namespace tessel {
namespace {

using imaging::ClampToInt;

// Georeference results outside the map are meaningful only as "far away";
// holding them to ±2^30 keeps every caller's pixel arithmetic in range.
constexpr double kPixelLimit = 1073741824.0;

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
  if (!services_.decoder) services_.decoder = &imaging::ImageDecoder::Shared();
}

CMapSource::CMapSource(MapServices services, const std::filesystem::path& imagePath, const GeoCorners& corners,
                       int layer, ImageOpening opening)
    : CMapSource(services) {
  SetPath(imagePath);
  north_ = corners.north;
  west_ = corners.west;
  south_ = corners.south;
  east_ = corners.east;
  layer_ = layer;
  kind_ = MapKind::kImage;
  depth_ = 8;
  tilesAcross_ = 1;
  tilesDown_ = 1;
  if (opening == ImageOpening::kForExport) {
    // The header, read by the reader the export streams the rows with, is
    // the size of the image that the whole decode delivers too.
    std::unique_ptr<imaging::RowReader> rows;
    try {
      rows = imaging::OpenRowReader(path_);
    } catch (const std::exception&) {
      Prompts().Show(res::text::kGdiError, common::PromptIcon::kError);
      throw ImageSourceError(path_);
    }
    if (rows) {
      tileWidth_ = rows->Width();
      tileHeight_ = rows->Height();
      open_ = true;
      return;
    }
  }
  // The decode that tells the image's size is the one the map draws from: a
  // large image is not decoded a second time at the first draw.
  std::unique_ptr<imaging::Bitmap> image = LoadImageFile(path_);
  if (!image) throw ImageSourceError(path_);
  tileWidth_ = image->Width();
  tileHeight_ = image->Height();
  cache_.Insert(0, std::move(image));
  open_ = true;
}

CMapSource::~CMapSource() = default;

void CMapSource::SetPath(const std::filesystem::path& path) {
  std::error_code ec;
  path_ = std::filesystem::absolute(path, ec);
  if (ec) path_ = path;
  folder_ = path_.parent_path();
}

const imaging::Bitmap* CMapSource::GetTile(int index) {
  const TileLoad load = FetchTile(index);
  if (!load.bitmap && load.imageFileFailed) Prompts().Show(res::text::kGdiError, common::PromptIcon::kError);
  return load.bitmap;
}

TileLoad CMapSource::FetchTile(int index) {
  TileLoad load;
  if (index != 0) {
    load.failure = Failure(index, "the map has no such tile", common::FileErrorKind::kMissing);
    return load;
  }
  if ((load.bitmap = cache_.Lookup(0))) return load;
  ImageLoad image = DecodeImageFile(path_);
  if (!image.bitmap) {
    load.failure = {path_, -1, std::move(image.reason), image.kind};
    load.imageFileFailed = true;
    return load;
  }
  load.bitmap = cache_.Insert(0, std::move(image.bitmap));
  return load;
}

ImageLoad CMapSource::DecodeImageFile(const std::filesystem::path& path) const {
  ImageLoad load;
  try {
    load.bitmap = std::make_unique<imaging::Bitmap>(services_.decoder->DecodeFile(path));
  } catch (const imaging::DecodeError& e) {
    load.reason = e.what();
    load.kind = e.Kind();
  } catch (const std::bad_alloc&) {
    load.reason = "not enough memory to decode the image";
    load.kind = common::FileErrorKind::kTooLarge;
  } catch (const std::length_error& e) {
    load.reason = e.what();
    load.kind = common::FileErrorKind::kTooLarge;
  } catch (const std::exception& e) {
    load.reason = e.what();
    load.kind = common::FileErrorKind::kDamaged;
  }
  return load;
}

std::unique_ptr<imaging::Bitmap> CMapSource::LoadImageFile(const std::filesystem::path& path) {
  ImageLoad load = DecodeImageFile(path);
  if (!load.bitmap) Prompts().Show(res::text::kGdiError, common::PromptIcon::kError);
  return std::move(load.bitmap);
}

bool CMapSource::PixelToTile(int x, int y, TileHit& hit) const {
  if (x < 0 || y < 0 || tileWidth_ <= 0 || tileHeight_ <= 0) return false;
  const int column = x / tileWidth_;
  const int row = y / tileHeight_;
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

bool CMapSource::Draw(imaging::Canvas& canvas, int left, int top, int right, int bottom, int dx0, int dy0,
                      DrawReport* report) {
  if (right <= left || bottom <= top || tileWidth_ <= 0 || tileHeight_ <= 0) return true;
  struct Scope {
    explicit Scope(CMapSource& s) : source(s) { source.drawSerial_ = ++source.drawsStarted_; }
    ~Scope() { source.drawSerial_ = 0; }
    CMapSource& source;
  } scope(*this);
  bool failed = false;
  bool loaderFailed = false;
  try {
    std::int64_t y = top;
    std::int64_t dy = dy0;
    while (y < bottom) {
      std::int64_t x = left;
      std::int64_t dx = dx0;
      while (x < right) {
        TileHit hit;
        if (!PixelToTile(static_cast<int>(x), static_cast<int>(y), hit)) break;
        TileLoad load = FetchTile(hit.index);
        if (load.bitmap) {
          try {
            canvas.DrawBitmap(*load.bitmap, {ClampToInt(dx - hit.offsetX), ClampToInt(dy - hit.offsetY)});
          } catch (const std::exception& e) {
            load.bitmap = nullptr;
            load.failure = Failure(hit.index, std::string("the tile cannot be drawn: ") + e.what(),
                                   common::FileErrorKind::kDamaged);
          }
        }
        if (!load.bitmap) {
          // The tile's part of the canvas stays as it was; the others are
          // still worth drawing.
          failed = true;
          loaderFailed = loaderFailed || load.imageFileFailed;
          if (report) report->Note(std::move(load.failure));
        }
        const std::int64_t step = tileWidth_ - hit.offsetX;
        x += step;
        dx += step;
      }
      const std::int64_t step = tileHeight_ - (y % tileHeight_);
      y += step;
      dy += step;
    }
  } catch (const std::exception& e) {
    if (report) report->Note(Failure(-1, std::string("the map cannot be drawn: ") + e.what(), common::FileErrorKind::kDamaged));
    return false;
  }
  if (failed && !report) {
    if (loaderFailed) Prompts().Show(res::text::kGdiError, common::PromptIcon::kError);
    Prompts().Show(res::text::kGdiError, common::PromptIcon::kError);
  }
  return !failed;
}

std::vector<std::filesystem::path> CMapSource::SourceFiles() const {
  if (path_.empty()) return {};
  return {path_};
}

int CMapSource::AddImageSource(const std::filesystem::path&, const GeoCorners&, int) { return kFailure; }

}  // namespace tessel
