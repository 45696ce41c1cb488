/*
 * Holds the export dialog's choices as working copies and derives the output path and file size
 * from them. The constructor loads the copies from the settings, the setters change only the
 * copies, and Confirm writes them all back together, so a form dropped without it leaves the
 * settings untouched. Refresh rebuilds both texts and has to follow each change of colour, layer,
 * folder or database flag; matching and dithering enter neither text.
 */
#include "tessel/dialogs/export_form.h"

#include <algorithm>

#include "common/text_format.h"
#include "mapdata/container.h"
#include "mapdata/palm_database.h"
#include "mapdata/tile_bitmap.h"
#include "tessel/res/strings.h"

namespace tessel {

namespace {

std::optional<int> ItemIn(std::optional<int> item, int count) {
  if (item && *item >= 0 && *item < count) return item;
  return std::nullopt;
}

// Whole tiles over a length of pixels, in 64 bits so that no selection overflows.
std::uint64_t TilesOver(std::int64_t first, std::int64_t end) {
  // A reversed selection counts as length 0. Rounding up makes one pixel beyond a full tile cost
  // another: kTileSize + 1 gives 2 tiles.
  const std::int64_t length = std::max<std::int64_t>(end - first, 0);
  return static_cast<std::uint64_t>((length + mapdata::kTileSize - 1) / mapdata::kTileSize);
}

}  // namespace

CExportForm::CExportForm(SettingsStore& settings, const imaging::Rect& selection)
    : settings_(&settings), selection_(selection) {
  if (const std::optional<mapdata::ColorMode> mode = settings.TileColour()) colourItem_ = static_cast<int>(*mode);
  database_ = settings.ExportForm() == OutputForm::kPalmDatabase;
  // A stored layer of 0 becomes -1 and so selects nothing.
  layerItem_ = ItemIn(settings.mapLayer - 1, kExportLayerItemCount);
  match_ = settings.colourMatch;
  dither_ = settings.dither;
  outputFolder_ = settings.outputFolder;
  Refresh();
}

std::optional<mapdata::TileConversion> CExportForm::Conversion() const {
  const std::optional<mapdata::ColorMode> mode = colourItem_ ? mapdata::ColorModeFromIndex(*colourItem_) : std::nullopt;
  if (!mode) return std::nullopt;
  return mapdata::TileConversion{*mode, match_, dither_};
}

void CExportForm::SetColourItem(std::optional<int> item) {
  colourItem_ = ItemIn(item, kExportColourItemCount);
  Refresh();
}

void CExportForm::SetLayerItem(std::optional<int> item) {
  layerItem_ = ItemIn(item, kExportLayerItemCount);
  Refresh();
}

void CExportForm::SetDatabase(bool database) {
  database_ = database;
  Refresh();
}

std::uint64_t CExportForm::FileSize() const {
  const std::optional<mapdata::ColorMode> mode =
      colourItem_ ? mapdata::ColorModeFromIndex(*colourItem_) : std::nullopt;
  const std::uint64_t tile = mapdata::TileFileSize(mode);
  const std::uint64_t n = TilesOver(selection_.left, selection_.right) * TilesOver(selection_.top, selection_.bottom);
  // The database spends an index entry on each tile besides a fixed part, the container only a
  // fixed offset before its first tile.
  return database_ ? (tile + mapdata::kPdbRecordEntrySize) * n + mapdata::kPdbFixedSize
                   : tile * n + mapdata::kContainerFirstTileOffset;
}

void CExportForm::Refresh() {
  // With no layer chosen the path names layer 0, as the item index + 1
  // gives; the dialog cannot be confirmed then.
  const int layer = layerItem_.value_or(-1) + 1;
  outputPathText_ =
      ExportFilePath(outputFolder_, layer, database_ ? OutputForm::kPalmDatabase : OutputForm::kMapContainer).string();
  sizeText_ = common::FormatText(res::text::kExportSizeFormat, {FileSize()});
}

bool CExportForm::ChooseFolder(common::FolderBrowser& browser) {
  common::CFolderPicker picker(browser, settings_->outputFolder);
  if (picker.Run() != common::CFolderPicker::kOk) return false;
  // Only the form's copy changes; the settings keep the old folder until Confirm.
  outputFolder_ = picker.GetFolder();
  Refresh();
  return true;
}

bool CExportForm::Confirm() {
  // Must come first: the item values are dereferenced below without a further test.
  if (!CanConfirm()) return false;
  settings_->SetTileColour(mapdata::ColorModeFromIndex(*colourItem_).value_or(mapdata::ColorMode::kColour));
  settings_->SetExportForm(database_ ? OutputForm::kPalmDatabase : OutputForm::kMapContainer);
  settings_->mapLayer = *layerItem_ + 1;
  settings_->colourMatch = match_;
  settings_->dither = dither_;
  settings_->outputFolder = outputFolder_;
  return true;
}

}  // namespace tessel
