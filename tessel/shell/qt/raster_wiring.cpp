/*
 * Brings raster files and tile-server maps into the editor as map members. Both ways fill a
 * DatasetRequest from the same base, let dialogs narrow it by zoom level or area, and hand it to
 * CDatasetSource::Open, whose DatasetInfo supplies the words for a failure. A file's member is
 * returned to the caller. A tile map's member first fetches its tiles and then goes to the
 * document as a new map.
 */
#include "tessel/shell/qt/raster_wiring.h"

#include <QApplication>
#include <QProgressDialog>

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/qt/dialog_frame.h"
#include "common/qt/qt_text.h"
#include "common/text_format.h"
#include "tessel/georef/dataset_source.h"
#include "tessel/georef/raster_dataset.h"
#include "tessel/map/raster_endings.h"
#include "tessel/res/strings.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

// The common start of file and tile requests, so that both use the same cache folder and user
// agent.
georef::DatasetRequest BaseRequest() {
  georef::DatasetRequest request;
  request.tiles.cacheFolder = georef::DefaultTileCacheFolder();
  request.tiles.userAgent = kEditorUserAgent;
  return request;
}

// Why a raster is no map, in the editor's words, GDAL's own after them.
std::string Reason(const georef::DatasetInfo& info) {
  std::string words;
  switch (info.status) {
    // Returns at once, because this text already gives the size, the limit and the remedy; the
    // other cases go on to have the detail added.
    case georef::Status::kTooLarge:
      return "地図として大きすぎます（" + std::to_string(info.width) + " × " + std::to_string(info.height) +
             " ﾋﾟｸｾﾙ、上限は " + std::to_string(georef::kMaxFramePixels) + " × " +
             std::to_string(georef::kMaxFramePixels) + " ﾋﾟｸｾﾙ）。読み込む範囲を指定してください。";
    case georef::Status::kNone: words = "位置情報がありません。"; break;
    case georef::Status::kNoSystem: words = "位置情報に座標系がありません。"; break;
    case georef::Status::kUnknownSystem: words = "座標系を緯度経度（WGS 84）に変換できません。"; break;
    case georef::Status::kUnsupportedPixels: words = "8ビットの画素でないため変換できません。"; break;
    case georef::Status::kBadSidecar: words = "一緒に読むファイルを読めません。"; break;
    case georef::Status::kOutOfRange: words = "位置情報が地図の範囲を超えています。"; break;
    case georef::Status::kBadZoom: words = "そのズームレベルはありません。"; break;
    case georef::Status::kAreaOutside: words = "指定した範囲に地図がありません。"; break;
    case georef::Status::kFound:
    case georef::Status::kUnreadable: words = "GIS ラスターとして読み込めません。"; break;
  }
  if (!info.detail.empty()) words += "\n（" + info.detail + "）";
  return words;
}

}  // namespace

// Decides by the file's name alone, without its folder; the file is not opened here.
bool QtRasterPort::Handles(const fs::path& file) const { return IsRasterName(file.filename().string()); }

// Asks its questions only when asked is true. A dismissed dialog sets cancelled, while a failed
// open leaves member empty and fills reason, so the caller can tell the two apart.
RasterPort::Opened QtRasterPort::Open(const fs::path& file, MapServices services, int layer, bool asked) {
  Opened result;
  georef::DatasetRequest request = BaseRequest();
  request.file = file;
  georef::OpenedDataset opened = georef::OpenDataset(request);
  // The zoom level first: a finer one may be too large where a coarser one is not.
  if (asked && opened.info.zoomLevels.size() > 1) {
    CZoomLevelDialog zoom(file.filename().string(), opened.info.zoomLevels, parent_);
    if (zoom.exec() != QDialog::Accepted) {
      result.cancelled = true;
      return result;
    }
    // A different level needs a fresh open, because the status tested next still belongs to the
    // level opened before.
    if (zoom.Level() != opened.info.zoom) {
      request.zoom = zoom.Level();
      opened = georef::OpenDataset(request);
    }
  }
  if (asked && opened.info.status == georef::Status::kTooLarge) {
    CRasterAreaDialog area(file.filename().string() + " は" + Reason(opened.info), std::nullopt, parent_);
    if (area.exec() != QDialog::Accepted) {
      result.cancelled = true;
      return result;
    }
    const GeoCorners a = area.Area();
    request.area = georef::Corners{a.north, a.west, a.south, a.east};
  }
  georef::DatasetInfo info;
  // Opens from the finished request, with the chosen zoom and area in it; the earlier opens only
  // served the questions. Without asking, a raster that is too large gets no area and is left to
  // this call to judge.
  result.member = CDatasetSource::Open(services, request, layer, info);
  if (!result.member) result.reason = Reason(info);
  return result;
}

void InstallTileServerCommand(CTesselDoc& document, SettingsStore& settings, QWidget* parent,
                              common::Prompts& prompts) {
  // Shared with the command's action, so the last choice outlives this function and fills the
  // dialog again at the next run.
  auto last = std::make_shared<TileServerChoice>();
  last->area = {35.75, 139.65, 35.60, 139.85};
  // The action holds references to document, settings and prompts, and the bare parent pointer, so
  // all of them must stay alive as long as the command can run.
  document.SetCommandAction(res::CommandId::kNewMapFromTiles, [&document, &settings, parent, &prompts, last] {
    // The area may be taken from the open map's selection or a saved region.
    std::vector<NamedArea> areas;
    if (const CCombinedMap* map = document.Map()) {
      if (document.View() != nullptr && !document.View()->Selection().IsEmpty()) {
        const imaging::Rect s = document.View()->Selection();
        areas.push_back({"選択範囲", {map->YToLatitude(s.top), map->XToLongitude(s.left), map->YToLatitude(s.bottom),
                                      map->XToLongitude(s.right)}});
      }
    }
    for (int i = 0; i < SettingsStore::kRegionCount; ++i) {
      const std::optional<SavedRegion> r = settings.GetRegion(i);
      if (!r || r->name.empty()) continue;
      // A region's two corners may be saved in either order, while an area goes north, west,
      // south, east. Latitudes 35.60 and 35.75 give north 35.75 and south 35.60, whichever came
      // first.
      areas.push_back({"保存した範囲: " + r->name, {std::max(r->latitude1, r->latitude2), std::min(r->longitude1, r->longitude2),
                                                 std::min(r->latitude1, r->latitude2), std::max(r->longitude1, r->longitude2)}});
    }
    // A refused address or a failed open comes round to the dialog again with the entries kept.
    // Cancelling, stopping the fetch, a failed fetch and success each leave the command.
    for (;;) {
      CTileServerDialog dialog(*last, areas, parent);
      if (dialog.exec() != QDialog::Accepted) return;
      *last = dialog.Choice();
      if (const std::string problem = georef::TileUrlProblem(last->urlTemplate); !problem.empty()) {
        prompts.Show("タイルのアドレスが使えません。\n（" + problem + "）", common::PromptIcon::kWarning);
        continue;
      }
      georef::DatasetRequest request = BaseRequest();
      request.tiles.urlTemplate = last->urlTemplate;
      request.tiles.offline = last->offline;
      request.zoom = last->zoom;
      request.area = georef::Corners{last->area.north, last->area.west, last->area.south, last->area.east};
      georef::DatasetInfo info;
      std::unique_ptr<CDatasetSource> member = CDatasetSource::Open(MapServices{&prompts, nullptr}, request, 0, info);
      if (!member) {
        prompts.Show(common::FormatText(res::text::kOpenFailed, {last->urlTemplate, Reason(info)}),
                     common::PromptIcon::kError);
        continue;
      }
      // The tiles go to the disk cache first, with a window that tells how
      // far it is and lets the user stop; the map then draws from the cache.
      QProgressDialog progress(QStringLiteral("タイルを取得しています…"), QStringLiteral("中止(&A)"), 0, 1000, parent);
      progress.setWindowTitle(QStringLiteral("タイルサーバーから地図を作成"));
      progress.setWindowModality(Qt::WindowModal);
      // Shows the window at once; by default Qt waits to see whether the work takes long.
      progress.setMinimumDuration(0);
      // Wide enough for its caption beside the title bar's buttons.
      progress.setMinimumWidth(std::max(progress.sizeHint().width(), common::CaptionRoom(progress)));
      progress.setValue(0);
      bool stopped = false;
      // The callback scales the share done to the bar's 1000 steps, so 0.25 becomes 250. Handling
      // events there lets a click on the cancel button arrive during the fetch, and returning
      // false asks for the stop.
      const std::optional<georef::ReadFailure> failed = member->Prefetch(
          [&](double done) {
            progress.setValue(static_cast<int>(std::lround(done * 1000)));
            QApplication::processEvents();
            return !progress.wasCanceled();
          },
          stopped);
      progress.reset();
      // Tested before the failure, so a stop by the user ends without an error message.
      if (stopped) return;
      if (failed) {
        prompts.Show(common::FormatText(res::text::kOpenFailed, {last->urlTemplate, failed->reason}),
                     common::PromptIcon::kError);
        return;
      }
      // Reached only after a complete fetch, so a stopped or failed one leaves the open document
      // as it was.
      document.NewMapFromMember(std::move(member), last->urlTemplate);
      return;
    }
  });
}

}  // namespace tessel
