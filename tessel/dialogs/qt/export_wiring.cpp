/*
 * Makes the export's windows and gives the document an action that runs the export with them. The
 * action's closure shares ownership of the windows, which keeps the raw pointers in its ports
 * valid. The export dialog itself is built anew for each run and asks the document for its map
 * then.
 */
#include "tessel/dialogs/qt/export_wiring.h"

#include <QPointer>

#include <memory>

#include "common/qt/qt_folder_browser.h"
#include "tessel/dialogs/qt/export_dialog.h"
#include "tessel/dialogs/qt/export_progress_dialog.h"

namespace tessel {

bool QtExportDialogPort::RunExportDialog(const ExportRegion& selection) {
  CExportDialog dialog(*settings_, selection, *browser_, mainWindow_, doc_ ? doc_->Map() : nullptr);
  return dialog.exec() == QDialog::Accepted;
}

namespace {

// The windows' side of the command, kept alive by the document's action.
struct ExportWindows {
  // The dialog port keeps a pointer to browser, so browser is declared first and destroyed last.
  ExportWindows(SettingsStore& settings, QWidget* mainWindow, const CTesselDoc& doc)
      : browser(mainWindow), dialog(settings, browser, mainWindow, &doc), progress(mainWindow) {}
  common::QtFolderBrowser browser;
  QtExportDialogPort dialog;
  QtExportProgress progress;
};

}  // namespace

void InstallExportCommand(CTesselDoc& doc, SettingsStore& settings, QWidget* mainWindow, common::Prompts& prompts) {
  auto windows = std::make_shared<ExportWindows>(settings, mainWindow, doc);
  const ExportCommandPorts ports{&prompts, &windows->dialog, &windows->progress};
  doc.SetCommandAction(res::CommandId::kExportSelection,
                       [&doc, &settings, ports, windows] { RunExportCommand(doc, settings, ports); });
}

}  // namespace tessel
