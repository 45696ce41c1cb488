#pragma once
// The export dialog's preview ("プレビュー"): the tiles the export will write
// for the selection, at one screen pixel per tile pixel, each converted with
// the dialog's current choices and decoded back from its tile file, so that
// it shows what the handheld will show; or, to compare, the map itself over
// the same tiles. Tiles are made when they are first asked for and a few
// dozen are kept, so that a large selection costs only what is looked at.

#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <tuple>

#include "imaging/canvas.h"
#include "mapdata/tile_conversion.h"
#include "tessel/export/map_export.h"
#include "tessel/map/map_source.h"

namespace tessel {

class CExportPreview {
 public:
  enum class Shown { kTiles, kMap };
  // At most this many tiles of each kind are kept (about 11 MiB).
  static constexpr std::size_t kKeptTiles = 48;

  // The map is not owned and must outlive the preview; it is only drawn.
  CExportPreview(CMapSource& map, const imaging::Rect& selection);

  // The tiles of the selection widened to whole tiles, as the export cuts them.
  int TilesAcross() const { return across_; }
  int TilesDown() const { return down_; }
  int Width() const { return across_ * mapdata::kTileSize; }
  int Height() const { return down_ * mapdata::kTileSize; }

  // The choices the tiles are converted with; nothing while no colour is
  // chosen, when the tiles show the map as it is. A change drops the
  // converted tiles kept.
  void SetConversion(const std::optional<mapdata::TileConversion>& conversion);
  const std::optional<mapdata::TileConversion>& Conversion() const { return conversion_; }

  // Tile (c, r) from the top left, 240 × 240; valid until the next call.
  const imaging::Canvas& Tile(int c, int r, Shown shown);

 private:
  using Key = std::tuple<Shown, int, int>;
  struct Kept {
    imaging::Canvas canvas;
    std::list<Key>::iterator use;
  };
  imaging::Canvas Draw(int c, int r);
  void Forget(Shown shown);

  CMapSource* map_;  // not owned
  int left_ = 0;
  int top_ = 0;
  int across_ = 0;
  int down_ = 0;
  std::optional<mapdata::TileConversion> conversion_;
  std::map<Key, Kept> kept_;
  std::list<Key> uses_;  // the most recent first
};

}  // namespace tessel
