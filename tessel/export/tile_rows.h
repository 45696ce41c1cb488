#pragma once
// Where the export's tiles get their pixels, a row of tiles at a time.

#include <cstdint>
#include <memory>
#include <vector>

#include "tessel/export/tile_pool.h"
#include "tessel/map/draw_report.h"
#include "tessel/map/map_source.h"

namespace tessel {

struct ExportGrid;

class TileRowSource {
 public:
  virtual ~TileRowSource() = default;
  // Draws tile row r (from the top of the grid) into the row's canvases,
  // each cleared to the gray first; the failures of tile c go to
  // failures[c]. Rows are drawn in order, each once.
  virtual void DrawRow(int r, TileRow& row, std::vector<DrawReport>& failures) = 0;
  // Whether DrawRow may run on a thread of its own: it touches nothing the
  // caller's thread may touch meanwhile (the map above all, which the
  // editor may repaint while the export shows its progress).
  virtual bool DrawsApart() const { return false; }
  // Whether DrawRow draws into the row's canvases; a source whose workers
  // paint the tiles themselves needs none.
  virtual bool NeedsCanvases() const { return true; }
  // For a source that draws apart: the bytes it holds for one row of
  // tiles, and how many rows it is asked to hold at once (rows r and
  // r + slots share their memory), before the first row is drawn.
  virtual std::uint64_t RowBytes() const { return 0; }
  virtual void SetSlots(int) {}
  // For a source that draws apart: the row in this slot is written and no
  // later row will use the slot, so its memory may go now rather than at
  // the end.
  virtual void Release(int) {}
};

// Every tile through the map's own Draw: any kind of map.
std::unique_ptr<TileRowSource> MapTileRows(CMapSource& map, const ExportGrid& grid);

// For a combined map whose members are all single images or rasters read
// through GDAL: the images that are not held decoded and the rasters are
// read row by row, keeping only the rows the current row of tiles needs;
// the others are drawn as the map draws them. Null for any other map.
std::unique_ptr<TileRowSource> StreamedTileRows(CMapSource& map, const ExportGrid& grid);

}  // namespace tessel
