#include "tessel/res/strings.h"
#include "tessel/export/map_export.h"

#include <limits>
#include <system_error>
#include <vector>

#include "common/file_error.h"
#include "common/input_file.h"
#include "imaging/canvas.h"
#include "mapdata/container.h"
#include "mapdata/mapheader.h"
#include "mapdata/palm_database.h"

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

ExportGrid ComputeExportGrid(const CMapSource& map, const ExportRegion& region) {
  ExportGrid grid;
  // Region values are ints, so every sum and product below stays far inside
  // 64 bits: at most 2^32 pixels a side, 2^25 tiles a side, 2^50 tiles.
  std::int64_t w = std::int64_t{region.right} - region.left;
  std::int64_t h = std::int64_t{region.bottom} - region.top;
  if (region.IsWholeMap()) {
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
  if (outcome == ExportOutcome::kWritten) out.Commit();  // the previous file is replaced only now
  return outcome;
}

ExportOutcome SaveWholeMap(CMapSource& map, const fs::path& path, common::Prompts& prompts, ExportProgress& progress,
                           ExportReport* report) {
  return SaveMapRegion(map, ExportRegion{}, path, prompts, progress, report);
}

ExportOutcome SaveMapRegion(CMapSource& map, const ExportRegion& region, const fs::path& path, common::Prompts& prompts,
                            ExportProgress& progress, ExportReport* report) {
  ExportRequest request = WholeMapRequest(map);
  request.region = region;
  return ExportToPath(map, request, path, prompts, progress, report);
}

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
  const int left = static_cast<int>(grid.left);
  const int top = static_cast<int>(grid.top);
  std::uint32_t recordSize = 0;
  {
    imaging::Canvas canvas(kTile, kTile);
    std::vector<std::uint8_t> tile;
    DrawReport drawn;
    ProgressScope scope(progress);
    try {
      // room for the headers, written when every tile is in place
      out.Write(std::vector<std::uint8_t>(HeaderSpace(grid, request.form), 0));
      int written = 0;
      for (int r = 0; r < grid.tilesDown; ++r) {
        for (int c = 0; c < grid.tilesAcross; ++c) {
          const int x = left + kTile * c;
          const int y = top + kTile * r;
          canvas.Clear(imaging::kCanvasFill);
          // The map tells what it could not draw instead of showing it, so
          // that one message per tile is shown, or none when the caller
          // words the failures itself.
          drawn.failures.clear();
          map.Draw(canvas, x, y, x + kTile, y + kTile, 0, 0, &drawn);
          if (!drawn.Empty()) {
            if (report) {
              ++report->grayTiles;
              report->drawFailures.insert(report->drawFailures.end(), drawn.failures.begin(), drawn.failures.end());
            } else {
              prompts.Show(res::text::kGdiError, common::PromptIcon::kError);
            }
          }
          mapdata::MakeTileFile(canvas.View(), request.mode, tile);
          out.Write(tile);
          if (written == 0) recordSize = static_cast<std::uint32_t>(tile.size());
          ++written;
          if (!progress.Report(static_cast<int>(std::int64_t{written} * 100 / n))) {
            scope.Finish();
            prompts.Show(res::text::kExportCancelled, common::PromptIcon::kInformation);
            return ExportOutcome::kCancelled;
          }
        }
      }
    } catch (const std::exception& e) {
      scope.Finish();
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
