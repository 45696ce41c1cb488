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

#include "common/prompts.h"
#include "common/safe_output_file.h"
#include "mapdata/tile_bitmap.h"
#include "tessel/export/export_progress.h"
#include "tessel/map/map_source.h"

namespace tessel {

enum class OutputForm { MapContainer, PalmDatabase };

// A region in map pixels, right and bottom exclusive; all four 0 means the
// whole map.
struct ExportRegion {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool IsWholeMap() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
};

// The region widened to whole tiles.
struct ExportGrid {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int tilesAcross = 0;
  int tilesDown = 0;
  int TileCount() const { return tilesAcross * tilesDown; }
};

// The header block describes at most this many pixels across and down.
inline constexpr int kMaxExportPixels = 32767;
inline constexpr int kMaxExportTiles = 255;

// The program's own texts of the export.
inline constexpr const char* kOverwriteQuestion = "現在開いている地図データを上書き保存します。よろしいですか？";
inline constexpr const char* kCancelledMessage = "キャンセルされました";
inline constexpr const char* kExportErrorMessage = "地図データ出力エラー";
inline constexpr const char* kRegionTooLargeMessage =
    "選択範囲が大きすぎます。書き出せる地図データは幅、高さとも32767ﾋﾟｸｾﾙ（136ﾀｲﾙ）までです。";
inline constexpr const char* kRegionEmptyMessage = "書き出す地図の範囲がありません。";

enum class ExportOutcome {
  kWritten,         // the file is complete and in place
  kDeclined,        // the user would not overwrite a file of the open map
  kRefused,         // the region cannot be stored (the reason was shown)
  kCancelled,       // "キャンセルされました"; the previous file is untouched
  kFailed,          // "地図データ出力エラー"; the previous file is untouched
};

// 0 for every outcome but a declined overwrite, as the export commands
// expect; what was wrong has already been shown.
int ExportResultCode(ExportOutcome outcome);

ExportGrid ComputeExportGrid(const CMapSource& map, const ExportRegion& region);

// Size of the file an export of this grid writes.
std::uint64_t ExportFileSize(const ExportGrid& grid, mapdata::ColorMode mode, OutputForm form);

// "mapN.mbp" or "mapN.pdb" in the folder.
std::filesystem::path ExportFilePath(const std::filesystem::path& folder, int layer, OutputForm form);

// Whether the path names a file the open map reads from (compared without
// regard to letter case, or as the same file on disk).
bool MapReadsFrom(const CMapSource& map, const std::filesystem::path& path);

struct ExportRequest {
  ExportRegion region;
  int layer = 1;
  mapdata::ColorMode mode = mapdata::ColorMode::Colour;
  OutputForm form = OutputForm::MapContainer;
};

// Asks before overwriting a file of the open map, refuses a region the
// header cannot describe, then writes. File errors outside the tile loop
// (the target cannot be created, the headers cannot be written or the file
// cannot be put in place) throw common::FileError.
ExportOutcome ExportToPath(CMapSource& map, const ExportRequest& request, const std::filesystem::path& path,
                           common::Prompts& prompts, ExportProgress& progress);

// The document's save: the whole map as a container of tiles of the map's
// depth as colour code, 8-bit colour when it has none (a combined map never
// has one).
ExportOutcome SaveWholeMap(CMapSource& map, const std::filesystem::path& path, common::Prompts& prompts,
                           ExportProgress& progress);

// The writer itself, into an output that the caller commits when the result
// is kWritten.
ExportOutcome ExportToFile(CMapSource& map, const ExportRequest& request, common::SafeOutputFile& out,
                           common::Prompts& prompts, ExportProgress& progress);

// WriteWholeMap: the whole map, as SaveWholeMap chooses, into an output.
ExportOutcome WriteWholeMap(CMapSource& map, common::SafeOutputFile& out, common::Prompts& prompts,
                            ExportProgress& progress);

}  // namespace tessel
