/*
 * Builds the export windows once, when the command is installed, and hands the document an action
 * that runs the export with them. Each run of the action uses the same set.
 */
#include "tessel/shell/qt/export_wiring.h"

#include <memory>

#include "common/qt/qt_folder_browser.h"
#include "tessel/dialogs/qt/export_dialog.h"
#include "tessel/dialogs/qt/export_progress_dialog.h"
#include "tessel/document/export_selection_command.h"

namespace tessel {

namespace {

// The windows' side of the command, kept alive by the document's action.
struct ExportWindows {
  ExportWindows(SettingsStore& settings, QWidget* mainWindow, const CTesselDoc& doc)
      : browser(mainWindow), dialog(settings, browser, mainWindow, [&doc] { return doc.Map(); }), progress(mainWindow) {}
  // Must stay declared before dialog, which is constructed with a reference to it; members are
  // built in declaration order.
  common::QtFolderBrowser browser;
  QtExportDialogPort dialog;
  QtExportProgress progress;
};

}  // namespace

void InstallExportCommand(CTesselDoc& doc, SettingsStore& settings, QWidget* mainWindow, common::Prompts& prompts) {
  auto windows = std::make_shared<ExportWindows>(settings, mainWindow, doc);
  // These are plain pointers into windows, so the action captures the shared pointer too, to keep
  // them valid.
  const ExportCommandPorts ports{&prompts, &windows->dialog, &windows->progress};
  doc.SetCommandAction(res::CommandId::kExportSelection,
                       [&doc, &settings, ports, windows] { RunExportCommand(doc, settings, ports); });
}

}  // namespace tessel
