#pragma once
// The export: a region of the open map cut into 240 × 240 tiles, each drawn
// from the map, converted to its colour mode and written as a map container
// file or a Palm map database. The tiles are written first and the headers
// last, into a temporary file beside the target that replaces the target only
// when it is complete, so a cancelled or failed export leaves the previous
// file as it was and the map can still read its tiles from it meanwhile.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "imaging/geometry.h"
#include "mapdata/mapheader.h"
#include "mapdata/output_form.h"
#include "common/prompts.h"
#include "common/safe_output_file.h"
#include "mapdata/tile_bitmap.h"
#include "mapdata/tile_conversion.h"
#include "tessel/export/export_progress.h"
#include "tessel/map/draw_report.h"
#include "tessel/map/map_source.h"

namespace tessel {

using mapdata::OutputForm;

// An export's region is a rectangle of map pixels; all four edges 0 means
// the whole map.
inline constexpr imaging::Rect kWholeMap{};
constexpr bool IsWholeMap(const imaging::Rect& region) { return region == kWholeMap; }

// The region widened to whole tiles. In 64 bits, so that a region or a map
// frame near the range of int widens and counts without overflow; whether the
// header block can describe it is a separate question (ExportGridFits).
struct ExportGrid {
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t right = 0;
  std::int64_t bottom = 0;
  std::int64_t tilesAcross = 0;
  std::int64_t tilesDown = 0;
  std::int64_t TileCount() const { return tilesAcross * tilesDown; }
};

// The header block describes at most this many pixels across and down.
inline constexpr int kMaxExportPixels = mapdata::kMaxMapPixels;

enum class ExportOutcome {
  kWritten,         // the file is complete and in place
  kDeclined,        // the user would not overwrite a file of the open map
  kRefused,         // the region cannot be stored (the reason was shown)
  kCancelled,       // "キャンセルされました"; the previous file is untouched
  kFailed,          // "地図データ出力エラー"; the previous file is untouched
};


ExportGrid ComputeExportGrid(const CMapSource& map, const imaging::Rect& region);

// Whether the header block can describe the grid: at most kMaxExportPixels
// across and down, and the widened region inside the range of map pixels.
bool ExportGridFits(const ExportGrid& grid);

// Size of the file an export of this grid writes.
std::uint64_t ExportFileSize(const ExportGrid& grid, mapdata::ColorMode mode, OutputForm form);

// "mapN.mbp" or "mapN.pdb" in the folder.
std::filesystem::path ExportFilePath(const std::filesystem::path& folder, int layer, OutputForm form);

// Whether the path names a file the open map reads from: the same file on
// disk (device and inode, whatever the spelling), or the very path of a
// source that no longer exists. Letter case matters: MAP1.mbp and map1.mbp
// in one folder are two files.
bool MapReadsFrom(const CMapSource& map, const std::filesystem::path& path);

// How the tiles are made. Every pipeline writes the same bytes; the plain
// one, tile by tile from the map's Draw on one thread, is the reference the
// others are held to.
enum class ExportPipeline {
  kFastest,  // rows of tiles converted on every core, single images streamed
  kPlain,
};

struct ExportRequest {
  imaging::Rect region;  // kWholeMap: the whole map
  int layer = 1;
  mapdata::ColorMode mode = mapdata::ColorMode::kColour;
  OutputForm form = OutputForm::kMapContainer;
  ExportPipeline pipeline = ExportPipeline::kFastest;
  // How the colours are matched and dithered; the defaults are the format's rule.
  mapdata::ColourMatch match = mapdata::ColourMatch::kRgb;
  mapdata::Dither dither = mapdata::Dither::kNone;

  mapdata::TileConversion Conversion() const { return {mode, match, dither}; }
};

// What went wrong in the tile loop, for a caller that words it itself.
// Given a report, the export notes here what it could not draw or write and
// shows none of it; without one it shows "GDIエラー" once for every tile in
// which something could not be drawn, and "地図データ出力エラー" when the
// loop fails. A tile that could not be drawn keeps the gray fill where the
// map failed, and the export goes on: the file is still written.
struct ExportReport {
  std::vector<DrawFailure> drawFailures;  // as the map's Draw noted them, tile by tile
  std::int64_t grayTiles = 0;             // exported tiles in which something could not be drawn
  // Why the loop stopped when the outcome is kFailed: the file and the
  // system's words for a file error, only the words for any other failure.
  std::filesystem::path failedFile;
  std::string failureReason;
  // Of a written file: its size, and where it lies now (another place than
  // the path asked for when its folder was moved during the export).
  std::uint64_t writtenBytes = 0;
  std::filesystem::path writtenTo;
};

// Asks before overwriting a file of the open map, refuses a region the
// header cannot describe, then writes. File errors outside the tile loop
// (the target cannot be created, the headers cannot be written or the file
// cannot be put in place) throw common::FileError.
ExportOutcome ExportToPath(CMapSource& map, const ExportRequest& request, const std::filesystem::path& path,
                           common::Prompts& prompts, ExportProgress& progress, ExportReport* report = nullptr);

// The document's save: the whole map as a container of tiles of the map's
// depth as colour code, 8-bit colour when it has none (a combined map never
// has one).
ExportOutcome SaveWholeMap(CMapSource& map, const std::filesystem::path& path, common::Prompts& prompts,
                           ExportProgress& progress, ExportReport* report = nullptr);
// The same tiles for a region of the map only (the whole map for kWholeMap).
ExportOutcome SaveMapRegion(CMapSource& map, const imaging::Rect& region, const std::filesystem::path& path,
                            common::Prompts& prompts, ExportProgress& progress, ExportReport* report = nullptr);

// The writer itself, into an output that the caller commits when the result
// is kWritten. Refuses (kRefused, after the message) a grid the header
// cannot describe, before anything is written.
ExportOutcome ExportToFile(CMapSource& map, const ExportRequest& request, common::SafeOutputFile& out,
                           common::Prompts& prompts, ExportProgress& progress, ExportReport* report = nullptr);


}  // namespace tessel
