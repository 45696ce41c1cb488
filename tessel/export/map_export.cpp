#include "tessel/res/strings.h"
#include "tessel/export/map_export.h"

#include <condition_variable>
#include <exception>
#include <algorithm>
#include <mutex>
#include <thread>
#include <limits>
#include <system_error>
#include <vector>

#include "common/file_error.h"
#include "common/input_file.h"
#include "common/parallel.h"
#include "common/stop_request.h"
#include "imaging/canvas.h"
#include "mapdata/container.h"
#include "mapdata/mapheader.h"
#include "mapdata/palm_database.h"
#include "tessel/export/tile_pool.h"
#include "tessel/export/tile_rows.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

constexpr int kTile = mapdata::kTileSize;

// Ends the progress display on every way out of the tile loop.
class ProgressScope {
 public:
  explicit ProgressScope(ExportProgress& progress) : progress_(progress) { progress_.Begin(); }
  ~ProgressScope() { Finish(); }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;
  // The progress display goes away before a closing message is shown.
  void Finish() {
    if (!finished_) progress_.End();
    finished_ = true;
  }

 private:
  ExportProgress& progress_;
  bool finished_ = false;
};

std::vector<std::uint8_t> HeaderBytes(const CMapSource& map, const ExportGrid& grid, const ExportRequest& request,
                                      std::uint32_t recordSize) {
  mapdata::MapHeader h;
  h.tileRecordSize = recordSize;
  // No reader looks at the title; it stays empty.
  // ExportGridFits has held every edge to the range of map pixels.
  h.north = map.YToLatitude(static_cast<int>(grid.top));
  h.west = map.XToLongitude(static_cast<int>(grid.left));
  h.south = map.YToLatitude(static_cast<int>(grid.bottom));
  h.east = map.XToLongitude(static_cast<int>(grid.right));
  h.tilesAcross = static_cast<std::uint8_t>(grid.tilesAcross);
  h.tilesDown = static_cast<std::uint8_t>(grid.tilesDown);
  h.tileWidth = kTile;
  h.tileHeight = kTile;
  h.depth = 8;  // whatever the colour mode: every tile carries its own depth
  h.layer = static_cast<std::uint8_t>(map.GetLayer());
  const auto n = static_cast<std::uint32_t>(grid.TileCount());
  if (request.form == OutputForm::kPalmDatabase) return mapdata::EncodePalmDatabaseHead(request.layer, h, n, recordSize);
  const mapdata::MapHeaderBlock block = mapdata::EncodeMapHeader(h);
  return std::vector<std::uint8_t>(block.begin(), block.end());
}

std::uint64_t HeaderSpace(const ExportGrid& grid, OutputForm form) {
  const auto n = static_cast<std::uint32_t>(grid.TileCount());
  return form == OutputForm::kPalmDatabase ? mapdata::PalmRecordOffset(0, n, 0) : mapdata::kContainerFirstTileOffset;
}

int SaveColourCode(const CMapSource& map) { return map.Depth() == 0 ? mapdata::kColorCodeColour : map.Depth(); }

ExportRequest WholeMapRequest(const CMapSource& map) {
  ExportRequest request;
  request.layer = map.GetLayer();
  // A depth that is no colour code (24 from a mapinfo.dat, say) saves as colour.
  request.mode = mapdata::ColorModeFromCode(SaveColourCode(map)).value_or(mapdata::ColorMode::kColour);
  request.form = OutputForm::kMapContainer;
  return request;
}

}  // namespace

ExportGrid ComputeExportGrid(const CMapSource& map, const imaging::Rect& region) {
  ExportGrid grid;
  // Region values are ints, so every sum and product below stays far inside
  // 64 bits: at most 2^32 pixels a side, 2^25 tiles a side, 2^50 tiles.
  std::int64_t w = std::int64_t{region.right} - region.left;
  std::int64_t h = std::int64_t{region.bottom} - region.top;
  if (IsWholeMap(region)) {
    const PixelSize size = map.GetPixelSize();
    w = size.width;
    h = size.height;
  }
  grid.left = region.left;
  grid.top = region.top;
  grid.tilesAcross = w > 0 ? (w + kTile - 1) / kTile : 0;
  grid.tilesDown = h > 0 ? (h + kTile - 1) / kTile : 0;
  grid.right = grid.left + kTile * grid.tilesAcross;
  grid.bottom = grid.top + kTile * grid.tilesDown;
  return grid;
}

bool ExportGridFits(const ExportGrid& grid) {
  constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
  constexpr std::int64_t kIntMin = std::numeric_limits<int>::min();
  return grid.tilesAcross * kTile <= kMaxExportPixels && grid.tilesDown * kTile <= kMaxExportPixels &&
         grid.left >= kIntMin && grid.top >= kIntMin && grid.right <= kIntMax && grid.bottom <= kIntMax;
}

std::uint64_t ExportFileSize(const ExportGrid& grid, mapdata::ColorMode mode, OutputForm form) {
  const std::uint64_t n = grid.TileCount() > 0 ? static_cast<std::uint64_t>(grid.TileCount()) : 0;
  const std::uint32_t s = mapdata::TileFileSize(mode);
  return form == OutputForm::kPalmDatabase ? mapdata::PalmDatabaseFileSize(n, s) : mapdata::ContainerFileSize(n, s);
}

fs::path ExportFilePath(const fs::path& folder, int layer, OutputForm form) {
  return folder / ("map" + std::to_string(layer) + (form == OutputForm::kPalmDatabase ? ".pdb" : ".mbp"));
}

bool MapReadsFrom(const CMapSource& map, const fs::path& path) {
  for (const fs::path& file : map.SourceFiles()) {
    if (common::SameFileOrPath(file, path)) return true;
  }
  return false;
}

ExportOutcome ExportToPath(CMapSource& map, const ExportRequest& request, const fs::path& path,
                           common::Prompts& prompts, ExportProgress& progress, ExportReport* report) {
  if (request.form == OutputForm::kPalmDatabase) mapdata::PalmDatabaseName(request.layer);  // throws for no layer 1 to 4
  if (MapReadsFrom(map, path) &&
      prompts.Ask(res::text::kOverwriteQuestion, common::PromptIcon::kQuestion) != common::PromptAnswer::kYes) {
    return ExportOutcome::kDeclined;
  }
  // The header has one byte per count and the handheld 16-bit pixel
  // positions: a larger region is refused before anything is written.
  const ExportGrid grid = ComputeExportGrid(map, request.region);
  if (grid.TileCount() == 0) {
    prompts.Show(res::text::kRegionEmpty, common::PromptIcon::kWarning);
    return ExportOutcome::kRefused;
  }
  if (!ExportGridFits(grid)) {
    prompts.Show(res::text::kRegionTooLarge, common::PromptIcon::kWarning);
    return ExportOutcome::kRefused;
  }
  common::SafeOutputFile out(path);
  const ExportOutcome outcome = ExportToFile(map, request, out, prompts, progress, report);
  if (outcome == ExportOutcome::kWritten) {
    out.Commit();  // the previous file is replaced only now
    if (report) {
      report->writtenBytes = out.Size();
      report->writtenTo = out.CommittedPath();
    }
  }
  return outcome;
}

ExportOutcome SaveWholeMap(CMapSource& map, const fs::path& path, common::Prompts& prompts, ExportProgress& progress,
                           ExportReport* report) {
  return SaveMapRegion(map, kWholeMap, path, prompts, progress, report);
}

ExportOutcome SaveMapRegion(CMapSource& map, const imaging::Rect& region, const fs::path& path,
                            common::Prompts& prompts, ExportProgress& progress, ExportReport* report) {
  ExportRequest request = WholeMapRequest(map);
  request.region = region;
  return ExportToPath(map, request, path, prompts, progress, report);
}

namespace {

// What happens to each tile once it is drawn and converted, the same in
// every pipeline: its drawing failures are reported or shown, its file is
// written, the progress is told. The pipelines differ only in how the tiles
// are made.
class TileWriter {
 public:
  TileWriter(common::SafeOutputFile& out, common::Prompts& prompts, ExportProgress& progress, ExportReport* report,
             int tiles)
      : out_(out), prompts_(prompts), progress_(progress), report_(report), tiles_(tiles) {}

  // False when the user asked to stop after this tile.
  bool Put(const DrawReport& drawn, const std::vector<std::uint8_t>& tile) {
    // The map tells what it could not draw instead of showing it, so that
    // one message per tile is shown, or none when the caller words the
    // failures itself.
    // What a stop request cut short is no failure of the map: the export ends
    // as cancelled with this tile.
    if (!drawn.Empty() && !common::StopRequested()) {
      if (report_) {
        ++report_->grayTiles;
        report_->drawFailures.insert(report_->drawFailures.end(), drawn.failures.begin(), drawn.failures.end());
      } else {
        prompts_.Show(res::text::kGdiError, common::PromptIcon::kError);
      }
    }
    out_.Write(tile);
    if (written_ == 0) recordSize_ = static_cast<std::uint32_t>(tile.size());
    ++written_;
    // The last tile: the disk starts on the file while the export's threads
    // and memory are put away and the headers are made.
    if (written_ == tiles_) out_.StartWritingOut();
    return progress_.Report(static_cast<int>(std::int64_t{written_} * 100 / tiles_)) && !common::StopRequested();
  }
  std::uint32_t RecordSize() const { return recordSize_; }

 private:
  common::SafeOutputFile& out_;
  common::Prompts& prompts_;
  ExportProgress& progress_;
  ExportReport* report_;
  int tiles_;
  int written_ = 0;
  std::uint32_t recordSize_ = 0;
};

// The reference: one tile drawn, converted and written after another.
bool WritePlain(CMapSource& map, const ExportGrid& grid, const mapdata::TileConversion& conversion, TileWriter& writer) {
  const int left = static_cast<int>(grid.left);
  const int top = static_cast<int>(grid.top);
  imaging::Canvas canvas(kTile, kTile);
  std::vector<std::uint8_t> tile;
  DrawReport drawn;
  for (int r = 0; r < grid.tilesDown; ++r) {
    for (int c = 0; c < grid.tilesAcross; ++c) {
      const int x = left + kTile * c;
      const int y = top + kTile * r;
      canvas.Clear(imaging::kCanvasFill);
      drawn.failures.clear();
      map.Draw(canvas, {x, y, x + kTile, y + kTile}, {0, 0}, drawn);
      mapdata::MakeTileFile(canvas.View(), conversion, tile);
      if (!writer.Put(drawn, tile)) return false;
    }
  }
  return true;
}

// Rows of tiles: the next row is drawn while the workers convert this one,
// whose files are then written in tile order. Whatever the drawing of the
// next row throws waits until this row is written, as it would have come
// only after it.
bool WriteRows(TileRowSource& source, const ExportGrid& grid, const mapdata::TileConversion& conversion,
               TileWriter& writer) {
  const int across = static_cast<int>(grid.tilesAcross);
  const int down = static_cast<int>(grid.tilesDown);
  TileRow rows[2] = {TileRow(across), TileRow(down > 1 ? across : 0)};
  std::vector<DrawReport> failures[2] = {std::vector<DrawReport>(static_cast<std::size_t>(across)),
                                         std::vector<DrawReport>(static_cast<std::size_t>(across))};
  // Declared after the rows, so that it is gone before them.
  TilePool pool(common::UsableCores(), conversion);
  source.DrawRow(0, rows[0], failures[0]);
  pool.Convert(rows[0]);
  for (int r = 0; r < down; ++r) {
    TileRow& row = rows[r % 2];
    std::exception_ptr drawError;
    if (r + 1 < down) {
      try {
        source.DrawRow(r + 1, rows[(r + 1) % 2], failures[(r + 1) % 2]);
        pool.Convert(rows[(r + 1) % 2]);
      } catch (...) {
        drawError = std::current_exception();
      }
    }
    for (int c = 0; c < across; ++c) {
      if (!writer.Put(failures[r % 2][static_cast<std::size_t>(c)], pool.Take(row, c))) return false;
    }
    if (drawError) std::rethrow_exception(drawError);
  }
  return true;
}

// The same with the rows drawn on a thread of their own, for a source that
// allows it: the decoder then only decodes, while this thread writes the
// files and tells the progress (which the editor answers on this thread).
bool WriteRowsApart(TileRowSource& source, const ExportGrid& grid, const mapdata::TileConversion& conversion,
                    TileWriter& writer) {
  const int across = static_cast<int>(grid.tilesAcross);
  const int down = static_cast<int>(grid.tilesDown);
  // Three rows, or two where three would pass a few dozen MiB: the decoder
  // does not wait for a row whose tiles are still being converted, and the
  // memory stays the same whatever the image's height. More would only be
  // fresh memory for the kernel to clear, and rows that have left the
  // processor's caches by the time they are converted.
  constexpr std::uint64_t kAheadBytes = std::uint64_t{48} << 20;
  const std::uint64_t rowBytes =
      source.RowBytes() + static_cast<std::uint64_t>(across) * mapdata::TileFileSize(conversion.mode) + 1;
  const int slots = static_cast<int>(std::clamp<std::uint64_t>(kAheadBytes / rowBytes, 2, 3));
  source.SetSlots(slots);
  std::vector<TileRow> rows;
  std::vector<std::vector<DrawReport>> failures;
  for (int k = 0; k < slots; ++k) {
    rows.emplace_back(across, false);
    failures.emplace_back(static_cast<std::size_t>(across));
  }
  // One core is the decoder's: workers that outnumber the free cores would
  // take turns with it. Fewer often keep up with it: a worker converts a
  // row of tiles in less time than most images take to decode it, and a
  // burst of conversions on every core slows the decoder's own core. So
  // one starts, and another joins whenever the decoder finds every row
  // ahead still waiting for its files.
  const int mostWorkers = std::max(common::UsableCores() - 1, 1);
  TilePool pool(1, conversion);
  struct Progress {
    std::mutex lock;
    std::condition_variable changed;
    int drawn = 0;    // rows drawn and handed to the pool
    int written = 0;  // rows whose files are written
    int failedRow = -1;
    std::exception_ptr error;
    bool stop = false;
  } shared;
  std::jthread drawer([&] {
    for (int r = 0; r < down; ++r) {
      {
        std::unique_lock<std::mutex> hold(shared.lock);
        if (r - shared.written >= slots) pool.AddWorker(mostWorkers);
        // A row's canvases are drawn again only once its files are written.
        shared.changed.wait(hold, [&] { return shared.stop || r - shared.written < slots; });
        if (shared.stop) return;
      }
      try {
        source.DrawRow(r, rows[static_cast<std::size_t>(r % slots)], failures[static_cast<std::size_t>(r % slots)]);
        pool.Convert(rows[static_cast<std::size_t>(r % slots)]);
        if (r == down - 1) {
          // Nothing is left to decode: this thread converts beside the
          // workers, which end as the queue runs dry.
          pool.Finish();
          pool.Help();
        }
      } catch (...) {
        std::lock_guard<std::mutex> hold(shared.lock);
        shared.error = std::current_exception();
        shared.failedRow = r;
        shared.changed.notify_all();
        return;
      }
      std::lock_guard<std::mutex> hold(shared.lock);
      shared.drawn = r + 1;
      shared.changed.notify_all();
    }
  });
  // On every way out the drawer stops before it is joined.
  struct StopDrawer {
    Progress& shared;
    ~StopDrawer() {
      std::lock_guard<std::mutex> hold(shared.lock);
      shared.stop = true;
      shared.changed.notify_all();
    }
  } stopDrawer{shared};
  for (int r = 0; r < down; ++r) {
    {
      std::unique_lock<std::mutex> hold(shared.lock);
      shared.changed.wait(hold, [&] { return shared.drawn > r || shared.failedRow == r; });
      if (shared.failedRow == r) std::rethrow_exception(shared.error);
    }
    for (int c = 0; c < across; ++c) {
      const auto slot = static_cast<std::size_t>(r % slots);
      if (!writer.Put(failures[slot][static_cast<std::size_t>(c)], pool.Take(rows[slot], c))) return false;
    }
    // The last rows' memory goes while the decoder reads the rows after
    // them, not all of it at the end.
    if (r + slots >= down) source.Release(static_cast<int>(r % slots));
    std::lock_guard<std::mutex> hold(shared.lock);
    shared.written = r + 1;
    shared.changed.notify_all();
  }
  return true;
}

}  // namespace

ExportOutcome ExportToFile(CMapSource& map, const ExportRequest& request, common::SafeOutputFile& out,
                           common::Prompts& prompts, ExportProgress& progress, ExportReport* report) {
  map.SetLayer(request.layer);  // the open map takes the layer of its latest export
  const ExportGrid grid = ComputeExportGrid(map, request.region);
  if (!ExportGridFits(grid)) {
    prompts.Show(res::text::kRegionTooLarge, common::PromptIcon::kWarning);
    return ExportOutcome::kRefused;
  }
  // From here on every count and position fits an int.
  const int n = static_cast<int>(grid.TileCount());
  std::uint32_t recordSize = 0;
  {
    ProgressScope scope(progress);
    try {
      // room for the headers, written when every tile is in place
      out.Write(std::vector<std::uint8_t>(HeaderSpace(grid, request.form), 0));
      TileWriter writer(out, prompts, progress, report, n);
      bool complete = false;
      if (request.pipeline == ExportPipeline::kPlain) {
        complete = WritePlain(map, grid, request.Conversion(), writer);
      } else {
        std::unique_ptr<TileRowSource> source = StreamedTileRows(map, grid);
        if (!source) source = MapTileRows(map, grid);
        complete = source->DrawsApart() ? WriteRowsApart(*source, grid, request.Conversion(), writer)
                                        : WriteRows(*source, grid, request.Conversion(), writer);
      }
      if (!complete) {
        scope.Finish();
        prompts.Show(res::text::kExportCancelled, common::PromptIcon::kInformation);
        return ExportOutcome::kCancelled;
      }
      recordSize = writer.RecordSize();
    } catch (const std::exception& e) {
      scope.Finish();
      // A decode that a stop request ended inside a tile.
      if (common::StopRequested()) {
        prompts.Show(res::text::kExportCancelled, common::PromptIcon::kInformation);
        return ExportOutcome::kCancelled;
      }
      if (report) {
        const auto* fileError = dynamic_cast<const common::FileError*>(&e);
        report->failedFile = fileError ? fileError->Path() : fs::path();
        report->failureReason = fileError ? fileError->Reason() : e.what();
      } else {
        prompts.Show(res::text::kExportTileError, common::PromptIcon::kError);
      }
      return ExportOutcome::kFailed;
    }
  }
  out.WriteAt(0, HeaderBytes(map, grid, request, recordSize));
  return ExportOutcome::kWritten;
}

}  // namespace tessel
