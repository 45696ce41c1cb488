#include "tessel/map/tile_drawer.h"

#include <algorithm>
#include <string>
#include <utility>

#include "common/parallel.h"

namespace tessel {
namespace {

using imaging::ClampToInt;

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

bool TileDrawer::Draw(imaging::Canvas& canvas, const imaging::Rect& area, imaging::Point device, DrawReport& report,
                      const imaging::Rgb* background) {
  bool failed = false;
  std::vector<Placement> plan;
  if (!PlanTiles(area, device, plan) || !DrawSideBySide(canvas, plan, report, background, failed)) {
    DrawOneByOne(canvas, area, device, report, background, failed);
  }
  return !failed;
}

template <typename Visit>
void TileDrawer::WalkTiles(const imaging::Rect& area, imaging::Point device, Visit visit) const {
  const std::int64_t tileWidth = source_.tileWidth_;
  const std::int64_t tileHeight = source_.tileHeight_;
  std::int64_t y = area.top;
  std::int64_t dy = device.y;
  while (y < area.bottom) {
    std::int64_t x = area.left;
    std::int64_t dx = device.x;
    while (x < area.right) {
      TileHit hit;
      if (!source_.PixelToTile(static_cast<int>(x), static_cast<int>(y), hit)) break;
      if (!visit(Placement{hit.index, dx - hit.offsetX, dy - hit.offsetY})) return;
      const std::int64_t step = tileWidth - hit.offsetX;
      x += step;
      dx += step;
    }
    const std::int64_t step = tileHeight - (y % tileHeight);
    y += step;
    dy += step;
  }
}

bool TileDrawer::PlanTiles(const imaging::Rect& area, imaging::Point device, std::vector<Placement>& plan) const {
  plan.clear();
  bool whole = true;
  WalkTiles(area, device, [&](const Placement& p) {
    if (plan.size() == kMaxPlannedTiles) return whole = false;
    plan.push_back(p);
    return true;
  });
  return whole;
}

void TileDrawer::DrawTile(imaging::Canvas& canvas, const Placement& place, TileLoad& load,
                          const imaging::Rgb* background) const {
  FillUncovered(canvas, place.x, place.y, load.bitmap, background);
  if (!load.bitmap) return;
  try {
    canvas.DrawBitmap(*load.bitmap, {ClampToInt(place.x), ClampToInt(place.y)});
  } catch (const std::exception& e) {
    load.bitmap = nullptr;
    load.failure = source_.Failure(place.index, std::string("the tile cannot be drawn: ") + e.what(),
                                   common::FileErrorKind::kDamaged);
    FillUncovered(canvas, place.x, place.y, nullptr, background);
  }
}

bool TileDrawer::DrawSideBySide(imaging::Canvas& canvas, const std::vector<Placement>& plan, DrawReport& report,
                                const imaging::Rgb* background, bool& failed) {
  TileCache& cache = source_.cache_;
  // The tiles missing from the cache, in drawing order; the grid gives each
  // tile one place, so none is listed twice.
  std::vector<int> missing;
  std::vector<TileDecodeJob> jobs;
  // Per place: the tile found in the cache, or which job decodes it.
  std::vector<const imaging::Bitmap*> cached(plan.size(), nullptr);
  std::vector<std::size_t> jobOf(plan.size(), 0);
  for (std::size_t k = 0; k < plan.size(); ++k) {
    if ((cached[k] = cache.Lookup(plan[k].index))) continue;
    if (missing.size() == kMaxDecodedSideBySide) return false;
    TileDecodeJob job = source_.PrepareTileDecode(plan[k].index);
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
    if (bitmap && (bitmap->Width() > source_.tileWidth_ || bitmap->Height() > source_.tileHeight_)) return;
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
    TileLoad load = source_.StoreDecodedTile(missing[k], std::move(decoded[k]));
    if (!load.bitmap) failedTiles.emplace_back(missing[k], std::move(load));
  }

  // The bitmaps found stay valid while nothing more is kept; a tile that
  // had to be fetched again (pushed out meanwhile) sends the whole drawing
  // the one-by-one way, which draws every place again in order (the same
  // pixels for every tile that decodes as it just did).
  const std::uint64_t insertions = cache.Insertions();
  std::vector<TileLoad> loads(plan.size());
  for (std::size_t k = 0; k < plan.size(); ++k) {
    const auto known = std::find_if(failedTiles.begin(), failedTiles.end(),
                                    [&](const auto& entry) { return entry.first == plan[k].index; });
    loads[k] = known != failedTiles.end() ? known->second : source_.FetchTile(plan[k].index);
  }
  if (cache.Insertions() != insertions) return false;

  // A tile larger than its place overlaps its neighbours: then the order
  // decides, and every place is drawn again in order over what the pass
  // drew, which gives what drawing in order alone gives.
  if (std::find(drawn.begin(), drawn.end(), 0) != drawn.end()) {
    for (std::size_t k = 0; k < loads.size(); ++k) DrawTile(canvas, plan[k], loads[k], background);
  }
  for (TileLoad& load : loads) {
    if (load.bitmap) continue;
    failed = true;
    report.Note(std::move(load.failure));
  }
  return true;
}

void TileDrawer::FillUncovered(imaging::Canvas& canvas, std::int64_t x, std::int64_t y, const imaging::Bitmap* bitmap,
                               const imaging::Rgb* background) const {
  if (!background) return;
  const int tileWidth = source_.tileWidth_;
  const int tileHeight = source_.tileHeight_;
  if (bitmap && bitmap->Width() >= tileWidth && bitmap->Height() >= tileHeight) return;
  canvas.FillRect({ClampToInt(x), ClampToInt(y), ClampToInt(x + tileWidth), ClampToInt(y + tileHeight)}, *background);
}

void TileDrawer::DrawOneByOne(imaging::Canvas& canvas, const imaging::Rect& area, imaging::Point device,
                              DrawReport& report, const imaging::Rgb* background, bool& failed) {
  WalkTiles(area, device, [&](const Placement& place) {
    TileLoad load = source_.FetchTile(place.index);
    DrawTile(canvas, place, load, background);
    if (!load.bitmap) {
      // The tile's part of the canvas stays as it was; the others are
      // still worth drawing.
      failed = true;
      report.Note(std::move(load.failure));
    }
    return true;
  });
}

}  // namespace tessel
