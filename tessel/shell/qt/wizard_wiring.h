#pragma once
// The new-map wizard, the map information dialog and the region dialogs as
// the program gives them to its document: the wizard for the document's
// ports, the three commands' dialogs installed once the document exists.

#include <QWidget>

#include "common/open_file_chooser.h"
#include "common/prompts.h"
#include "tessel/dialogs/qt/map_info_dialog.h"
#include "tessel/dialogs/qt/new_map_wizard_pages.h"
#include "tessel/dialogs/qt/region_dialogs.h"
#include "tessel/document/tessel_doc.h"
#include "tessel/shell/qt/gdal_image_placement.h"

namespace tessel {

class MapDialogs {
 public:
  // Everything given outlives this object, which outlives the document's use
  // of it; the dialogs open over mainWindow.
  MapDialogs(SettingsStore& settings, QWidget* mainWindow, common::Prompts& prompts,
             common::OpenFileChooser& imageChooser);

  // For DocumentPorts::wizard, before the document is made.
  NewMapWizard& Wizard() { return wizard_; }
  // Commands 32779, 32776 and 32777 run through these dialogs from now on.
  void Install(CTesselDoc& document);

 private:
  SettingsStore* settings_;   // not owned
  common::Prompts* prompts_;  // not owned
  GdalImagePlacement placement_;  // before the wizard, which asks it
  QtNewMapWizard wizard_;
  QtMapInfoDialogRunner mapInfo_;
  QtRegionNameDialogRunner regionName_;
  QtRegionListDialogRunner regionList_;
};

}  // namespace tessel
