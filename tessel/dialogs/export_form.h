#pragma once
// The export dialog without its window: the colour, layer and database
// choices, read from the settings when the dialog opens and stored into them
// only on OK; the output file and its exact size, refreshed on every change;
// the folder button, which always starts from the stored folder.

#include <cstdint>
#include <optional>
#include <string>

#include "common/folder_picker.h"
#include "mapdata/tile_conversion.h"
#include "tessel/export/map_export.h"
#include "tessel/settings/settings_store.h"

namespace tessel {

inline constexpr int kExportColourItemCount = 3;  // the ColorMode order
inline constexpr int kExportLayerItemCount = 4;   // layer = item + 1
inline constexpr int kExportMatchItemCount = 2;   // the ColourMatch order
inline constexpr int kExportDitherItemCount = 3;  // the Dither order

class CExportForm {
 public:
  // Opens on the stored choices; a stored value that names no item selects
  // none. settings is not owned and must outlive the form.
  CExportForm(SettingsStore& settings, const imaging::Rect& selection);

  // Item indexes; nothing when no item is selected. An index outside the
  // list selects none. Each change refreshes the texts.
  std::optional<int> ColourItem() const { return colourItem_; }
  void SetColourItem(std::optional<int> item);
  std::optional<int> LayerItem() const { return layerItem_; }
  void SetLayerItem(std::optional<int> item);
  bool Database() const { return database_; }
  void SetDatabase(bool database);
  // How the tile colours are matched and dithered; the item index of each
  // list is the enumerator's value.
  mapdata::ColourMatch Matching() const { return match_; }
  void SetMatching(mapdata::ColourMatch match) { match_ = match; }
  mapdata::Dither Dithering() const { return dither_; }
  void SetDithering(mapdata::Dither dither) { dither_ = dither; }
  // The tiles' conversion as chosen, for the preview; nothing while no
  // colour is chosen.
  std::optional<mapdata::TileConversion> Conversion() const;

  const imaging::Rect& Selection() const { return selection_; }
  const std::string& OutputFolder() const { return outputFolder_; }
  // The full path of the output file, and "%1!d! bytes" with its size.
  const std::string& OutputPathText() const { return outputPathText_; }
  const std::string& SizeText() const { return sizeText_; }
  // The size of the file the export writes; the tiles count 0 bytes while
  // no colour is chosen.
  std::uint64_t FileSize() const;

  // The folder button: the picker starts at the stored folder, not at the
  // one shown, and a cancelled choice changes nothing. True when the folder
  // was replaced.
  bool ChooseFolder(common::FolderBrowser& browser);

  // An export needs a colour and a layer: without either there is nothing
  // sound to store, so the dialog cannot be confirmed.
  bool CanConfirm() const { return colourItem_.has_value() && layerItem_.has_value(); }
  // OK: stores the six choices and returns true; returns false and stores
  // nothing when CanConfirm is false.
  bool Confirm();

 private:
  void Refresh();

  SettingsStore* settings_;  // not owned
  imaging::Rect selection_;
  std::optional<int> colourItem_;
  std::optional<int> layerItem_;
  bool database_ = false;
  mapdata::ColourMatch match_ = mapdata::ColourMatch::kRgb;
  mapdata::Dither dither_ = mapdata::Dither::kNone;
  std::string outputFolder_;
  std::string outputPathText_;
  std::string sizeText_;
};

// Runs the export dialog modally for the selection. On OK the dialog has
// stored the colour code, the database flag, the layer and the output
// folder in the settings and the result is true; on cancel the settings are
// as they were.
class ExportDialogPort {
 public:
  virtual ~ExportDialogPort() = default;
  virtual bool RunExportDialog(const imaging::Rect& selection) = 0;
};

}  // namespace tessel
