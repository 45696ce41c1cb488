#include "tessel/dialogs/export_preview.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "imaging/image_decoder.h"

namespace tessel {

namespace {

constexpr int kTile = mapdata::kTileSize;

int ClampToInt(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

CExportPreview::CExportPreview(CMapSource& map, const imaging::Rect& selection) : map_(&map) {
  const ExportGrid grid = ComputeExportGrid(map, selection);
  left_ = ClampToInt(grid.left);
  top_ = ClampToInt(grid.top);
  // A grid the export refuses is still shown as far as a window can be wide.
  constexpr std::int64_t kMostTiles = std::numeric_limits<int>::max() / kTile;
  across_ = static_cast<int>(std::min(grid.tilesAcross, kMostTiles));
  down_ = static_cast<int>(std::min(grid.tilesDown, kMostTiles));
}

void CExportPreview::SetConversion(const std::optional<mapdata::TileConversion>& conversion) {
  if (conversion == conversion_) return;
  conversion_ = conversion;
  Forget(Shown::kTiles);
}

void CExportPreview::Forget(Shown shown) {
  for (auto it = kept_.begin(); it != kept_.end();) {
    if (std::get<0>(it->first) == shown) {
      uses_.erase(it->second.use);
      it = kept_.erase(it);
    } else {
      ++it;
    }
  }
}

// The tile as the export draws it: the gray fill, then the map over it.
// What the map cannot draw stays gray, as in the export; the export itself
// tells of it.
imaging::Canvas CExportPreview::Draw(int c, int r) {
  imaging::Canvas canvas(kTile, kTile, imaging::kCanvasFill);
  const std::int64_t x = std::int64_t{left_} + std::int64_t{kTile} * c;
  const std::int64_t y = std::int64_t{top_} + std::int64_t{kTile} * r;
  if (x + kTile <= std::numeric_limits<int>::max() && y + kTile <= std::numeric_limits<int>::max()) {
    DrawReport failures;
    map_->Draw(canvas, {static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + kTile), static_cast<int>(y + kTile)},
               {0, 0}, failures);
  }
  return canvas;
}

const imaging::Canvas& CExportPreview::Tile(int c, int r, Shown shown) {
  if (!conversion_) shown = Shown::kMap;
  const Key key{shown, c, r};
  if (auto it = kept_.find(key); it != kept_.end()) {
    uses_.splice(uses_.begin(), uses_, it->second.use);
    return it->second.canvas;
  }
  imaging::Canvas canvas = Draw(c, r);
  if (shown == Shown::kTiles) {
    // Converted and decoded from the file's own bytes, with the image
    // reader every other picture of a tile goes through.
    std::vector<std::uint8_t> file;
    mapdata::MakeTileFile(canvas.View(), *conversion_, file);
    const imaging::Bitmap decoded = imaging::ImageDecoder::Shared().Decode(file);
    canvas.DrawBitmap(decoded, {0, 0});
  }
  auto ofKind = [&](const Key& k) { return std::get<0>(k) == shown; };
  while (std::count_if(uses_.begin(), uses_.end(), ofKind) >= static_cast<std::ptrdiff_t>(kKeptTiles)) {
    // The least recently used tile of the same kind goes.
    auto last = std::find_if(uses_.rbegin(), uses_.rend(), ofKind);
    kept_.erase(*last);
    uses_.erase(std::next(last).base());
  }
  uses_.push_front(key);
  Kept& kept = kept_[key];
  kept.canvas = std::move(canvas);
  kept.use = uses_.begin();
  return kept.canvas;
}

}  // namespace tessel
