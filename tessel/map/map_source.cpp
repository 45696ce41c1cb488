#include "tessel/res/strings.h"
#include "tessel/map/map_source.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

#include "common/parallel.h"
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

struct CMapSource::Placement {
  int index = 0;
  std::int64_t x = 0;  // the device point of the tile's top-left corner
  std::int64_t y = 0;
};

namespace {

// A screen of 1920 × 1080 touches about 50 tiles of 240 × 240; an area of
// more tiles than this is drawn tile by tile rather than listed first.
constexpr std::size_t kMaxPlannedTiles = 4096;
// Tiles decoded side by side in one drawing: half of the cache, so that
// keeping them cannot push out one another.
constexpr std::size_t kMaxDecodedSideBySide = TileCache::kSlots / 2;
// Fewer tiles than this are drawn on the drawing thread alone: waking the
// pool would cost more than it saves.
constexpr std::size_t kMinDrawnSideBySide = 4;

}  // namespace

bool CMapSource::Draw(imaging::Canvas& canvas, int left, int top, int right, int bottom, int dx0, int dy0,
                      DrawReport* report, const imaging::Rgb* background) {
  if (right <= left || bottom <= top || tileWidth_ <= 0 || tileHeight_ <= 0) return true;
  struct Scope {
    explicit Scope(CMapSource& s) : source(s) { source.drawSerial_ = ++source.drawsStarted_; }
    ~Scope() { source.drawSerial_ = 0; }
    CMapSource& source;
  } scope(*this);
  bool failed = false;
  bool loaderFailed = false;
  try {
    std::vector<Placement> plan;
    if (!PlanTiles(left, top, right, bottom, dx0, dy0, plan) ||
        !DrawSideBySide(canvas, plan, report, background, failed, loaderFailed)) {
      DrawOneByOne(canvas, left, top, right, bottom, dx0, dy0, report, background, failed, loaderFailed);
    }
  } catch (const std::exception& e) {
    // Nothing of the area can be trusted to be drawn.
    if (background) FillMapPart(canvas, left, top, right, bottom, dx0, dy0, *background);
    if (report) report->Note(Failure(-1, std::string("the map cannot be drawn: ") + e.what(), common::FileErrorKind::kDamaged));
    return false;
  }
  if (failed && !report) {
    if (loaderFailed) Prompts().Show(res::text::kGdiError, common::PromptIcon::kError);
    Prompts().Show(res::text::kGdiError, common::PromptIcon::kError);
  }
  return !failed;
}

template <typename Visit>
void CMapSource::WalkTiles(int left, int top, int right, int bottom, int dx0, int dy0, Visit visit) const {
  std::int64_t y = top;
  std::int64_t dy = dy0;
  while (y < bottom) {
    std::int64_t x = left;
    std::int64_t dx = dx0;
    while (x < right) {
      TileHit hit;
      if (!PixelToTile(static_cast<int>(x), static_cast<int>(y), hit)) break;
      if (!visit(Placement{hit.index, dx - hit.offsetX, dy - hit.offsetY})) return;
      const std::int64_t step = tileWidth_ - hit.offsetX;
      x += step;
      dx += step;
    }
    const std::int64_t step = tileHeight_ - (y % tileHeight_);
    y += step;
    dy += step;
  }
}

bool CMapSource::PlanTiles(int left, int top, int right, int bottom, int dx0, int dy0,
                           std::vector<Placement>& plan) const {
  plan.clear();
  bool whole = true;
  WalkTiles(left, top, right, bottom, dx0, dy0, [&](const Placement& p) {
    if (plan.size() == kMaxPlannedTiles) return whole = false;
    plan.push_back(p);
    return true;
  });
  return whole;
}

void CMapSource::DrawTile(imaging::Canvas& canvas, const Placement& place, TileLoad& load,
                          const imaging::Rgb* background) const {
  FillUncovered(canvas, place.x, place.y, load.bitmap, background);
  if (!load.bitmap) return;
  try {
    canvas.DrawBitmap(*load.bitmap, {ClampToInt(place.x), ClampToInt(place.y)});
  } catch (const std::exception& e) {
    load.bitmap = nullptr;
    load.failure = Failure(place.index, std::string("the tile cannot be drawn: ") + e.what(),
                           common::FileErrorKind::kDamaged);
    FillUncovered(canvas, place.x, place.y, nullptr, background);
  }
}

void CMapSource::FillMapPart(imaging::Canvas& canvas, int left, int top, int right, int bottom, int dx0, int dy0,
                             imaging::Rgb colour) const {
  const PixelSize size = GetPixelSize();
  const std::int64_t x0 = std::max<std::int64_t>(left, 0);
  const std::int64_t y0 = std::max<std::int64_t>(top, 0);
  const std::int64_t x1 = std::min<std::int64_t>(right, size.width);
  const std::int64_t y1 = std::min<std::int64_t>(bottom, size.height);
  if (x0 >= x1 || y0 >= y1) return;
  canvas.FillRect({ClampToInt(dx0 + (x0 - left)), ClampToInt(dy0 + (y0 - top)), ClampToInt(dx0 + (x1 - left)),
                   ClampToInt(dy0 + (y1 - top))},
                  colour);
}

bool CMapSource::DrawSideBySide(imaging::Canvas& canvas, const std::vector<Placement>& plan, DrawReport* report,
                                const imaging::Rgb* background, bool& failed, bool& loaderFailed) {
  // The tiles missing from the cache, in drawing order; the grid gives each
  // tile one place, so none is listed twice.
  std::vector<int> missing;
  std::vector<TileDecodeJob> jobs;
  // Per place: the tile found in the cache, or which job decodes it.
  std::vector<const imaging::Bitmap*> cached(plan.size(), nullptr);
  std::vector<std::size_t> jobOf(plan.size(), 0);
  for (std::size_t k = 0; k < plan.size(); ++k) {
    if ((cached[k] = cache_.Lookup(plan[k].index))) continue;
    if (missing.size() == kMaxDecodedSideBySide) return false;
    TileDecodeJob job = PrepareTileDecode(plan[k].index);
    if (!job) return false;
    jobOf[k] = jobs.size();
    missing.push_back(plan[k].index);
    jobs.push_back(std::move(job));
  }

  // One pass over the places: a missing tile is decoded and, like a kept
  // one, drawn at once while its pixels are still in this core's cache, if
  // it lies within its place in the grid (then it covers pixels of its own
  // and the order of drawing does not matter). Nothing is kept yet.
  std::vector<DecodedTile> decoded(jobs.size());
  std::vector<char> drawn(plan.size(), 0);
  auto decodeAndDraw = [&](std::size_t k) {
    const imaging::Bitmap* bitmap = cached[k];
    if (!bitmap) {
      DecodedTile& tile = decoded[jobOf[k]];
      tile = jobs[jobOf[k]]();
      // Into the form the cache keeps while the pixels are hot, and on
      // this thread rather than on the drawing thread when it is kept.
      tile.bitmap = TileCache::KeptForm(std::move(tile.bitmap));
      bitmap = tile.bitmap.get();
    }
    if (bitmap && (bitmap->Width() > tileWidth_ || bitmap->Height() > tileHeight_)) return;
    TileLoad load;
    load.bitmap = bitmap;
    DrawTile(canvas, plan[k], load, background);
    // A tile that cannot be drawn is left to the drawing in order below,
    // which tells it.
    drawn[k] = (load.bitmap == bitmap);
  };
  if (plan.size() >= kMinDrawnSideBySide || !jobs.empty()) {
    common::ParallelFor(plan.size(), decodeAndDraw);
  } else {
    for (std::size_t k = 0; k < plan.size(); ++k) decodeAndDraw(k);
  }

  // Kept in drawing order, as fetching them one by one keeps them; what
  // failed is remembered for this drawing only, as a fetch would tell it.
  std::vector<std::pair<int, TileLoad>> failedTiles;
  for (std::size_t k = 0; k < missing.size(); ++k) {
    TileLoad load = StoreDecodedTile(missing[k], std::move(decoded[k]));
    if (!load.bitmap) failedTiles.emplace_back(missing[k], std::move(load));
  }

  // The bitmaps found stay valid while nothing more is kept; a tile that
  // had to be fetched again (pushed out meanwhile) sends the whole drawing
  // the one-by-one way, which draws every place again in order (the same
  // pixels for every tile that decodes as it just did).
  const std::uint64_t insertions = cache_.Insertions();
  std::vector<TileLoad> loads(plan.size());
  for (std::size_t k = 0; k < plan.size(); ++k) {
    const auto known = std::find_if(failedTiles.begin(), failedTiles.end(),
                                    [&](const auto& entry) { return entry.first == plan[k].index; });
    loads[k] = known != failedTiles.end() ? known->second : FetchTile(plan[k].index);
  }
  if (cache_.Insertions() != insertions) return false;

  // A tile larger than its place overlaps its neighbours: then the order
  // decides, and every place is drawn again in order over what the pass
  // drew, which gives what drawing in order alone gives.
  if (std::find(drawn.begin(), drawn.end(), 0) != drawn.end()) {
    for (std::size_t k = 0; k < loads.size(); ++k) DrawTile(canvas, plan[k], loads[k], background);
  }
  for (TileLoad& load : loads) {
    if (load.bitmap) continue;
    failed = true;
    loaderFailed = loaderFailed || load.imageFileFailed;
    if (report) report->Note(std::move(load.failure));
  }
  return true;
}

void CMapSource::FillUncovered(imaging::Canvas& canvas, std::int64_t x, std::int64_t y, const imaging::Bitmap* bitmap,
                               const imaging::Rgb* background) const {
  if (!background) return;
  if (bitmap && bitmap->Width() >= tileWidth_ && bitmap->Height() >= tileHeight_) return;
  canvas.FillRect({ClampToInt(x), ClampToInt(y), ClampToInt(x + tileWidth_), ClampToInt(y + tileHeight_)}, *background);
}

void CMapSource::DrawOneByOne(imaging::Canvas& canvas, int left, int top, int right, int bottom, int dx0, int dy0,
                              DrawReport* report, const imaging::Rgb* background, bool& failed, bool& loaderFailed) {
  WalkTiles(left, top, right, bottom, dx0, dy0, [&](const Placement& place) {
    TileLoad load = FetchTile(place.index);
    DrawTile(canvas, place, load, background);
    if (!load.bitmap) {
      // The tile's part of the canvas stays as it was; the others are
      // still worth drawing.
      failed = true;
      loaderFailed = loaderFailed || load.imageFileFailed;
      if (report) report->Note(std::move(load.failure));
    }
    return true;
  });
}

TileDecodeJob CMapSource::PrepareTileDecode(int) { return {}; }

TileLoad CMapSource::StoreDecodedTile(int index, DecodedTile decoded) {
  TileLoad load;
  if (decoded.bitmap) {
    load.bitmap = cache_.Insert(index, std::move(decoded.bitmap));
  } else {
    load.failure = std::move(decoded.failure);
    load.imageFileFailed = decoded.imageFileFailed;
  }
  return load;
}

std::vector<std::filesystem::path> CMapSource::SourceFiles() const {
  if (path_.empty()) return {};
  return {path_};
}

int CMapSource::AddImageSource(const std::filesystem::path&, const GeoCorners&, int) { return kFailure; }

}  // namespace tessel
