#pragma once
// The GIS rasters as the editor opens them: the raster port of the document
// (the zoom level and area asked in their dialogs), and the tile server
// command, whose tiles are fetched with a progress window before the map
// is made of them.

#include <QWidget>

#include "common/prompts.h"
#include "tessel/document/raster_port.h"
#include "tessel/document/tessel_doc.h"
#include "tessel/dialogs/qt/raster_dialogs.h"
#include "tessel/settings/settings_store.h"

namespace tessel {

// The program's name and version, as a tile server is told it.
inline constexpr const char* kEditorUserAgent = "Tessel/1.0";

class QtRasterPort : public RasterPort {
 public:
  explicit QtRasterPort(QWidget* parent) : parent_(parent) {}
  bool Handles(const std::filesystem::path& file) const override;
  Opened Open(const std::filesystem::path& file, MapServices services, int layer, bool asked) override;

 private:
  QWidget* parent_;  // not owned
};

// Command 32791 runs the tile server dialog from now on.
void InstallTileServerCommand(CTesselDoc& document, SettingsStore& settings, QWidget* parent,
                              common::Prompts& prompts);

}  // namespace tessel
