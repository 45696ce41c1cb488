#pragma once
// The drawing of a source's tile grid: which tiles cover an area and where
// each lands on the canvas, the decode of the missing ones side by side on
// the machine's cores, and the drawing of the tiles, side by side where they
// cannot overlap, with the result of drawing them one by one in order.

#include <cstdint>
#include <vector>

#include "imaging/canvas.h"
#include "imaging/geometry.h"
#include "tessel/map/draw_report.h"
#include "tessel/map/map_source.h"

namespace tessel {

class TileDrawer {
 public:
  // The source outlives the drawer, which is made for one drawing.
  explicit TileDrawer(CMapSource& source) : source_(source) {}

  // CMapSource::Draw for an area that is not empty of a source whose tiles
  // have a size; true when every tile was drawn.
  bool Draw(imaging::Canvas& canvas, const imaging::Rect& area, imaging::Point device, DrawReport& report,
            const imaging::Rgb* background);

 private:
  struct Placement {
    int index = 0;
    std::int64_t x = 0;  // the device point of the tile's top-left corner
    std::int64_t y = 0;
  };

  // The tiles of the area in drawing order with the device point of each
  // tile's top-left corner; false when there are too many to list.
  bool PlanTiles(const imaging::Rect& area, imaging::Point device, std::vector<Placement>& plan) const;
  // Calls visit(placement) for the tiles of the area in drawing order
  // while it returns true.
  template <typename Visit>
  void WalkTiles(const imaging::Rect& area, imaging::Point device, Visit visit) const;
  // Draws a planned area with its missing tiles decoded and its tiles drawn
  // side by side; false when that cannot be done (nothing was drawn then).
  bool DrawSideBySide(imaging::Canvas& canvas, const std::vector<Placement>& plan, DrawReport& report,
                      const imaging::Rgb* background, bool& failed);
  void DrawOneByOne(imaging::Canvas& canvas, const imaging::Rect& area, imaging::Point device, DrawReport& report,
                    const imaging::Rgb* background, bool& failed);
  // Draws one tile at its place, filling what it leaves uncovered; a tile
  // that cannot be drawn gets its failure in the load and loses its bitmap.
  void DrawTile(imaging::Canvas& canvas, const Placement& place, TileLoad& load, const imaging::Rgb* background) const;
  // Fills the place of a tile at the device point (x, y) with the
  // background when there is one and the bitmap does not cover the place.
  void FillUncovered(imaging::Canvas& canvas, std::int64_t x, std::int64_t y, const imaging::Bitmap* bitmap,
                     const imaging::Rgb* background) const;

  CMapSource& source_;
};

}  // namespace tessel
