#pragma once
// Joins the export command of the document to its windows: the export
// dialog, the folder browser owned by the main window, the progress window.

#include <QWidget>

#include "common/folder_picker.h"
#include "common/prompts.h"
#include "tessel/document/export_command.h"
#include "tessel/document/tessel_doc.h"
#include "tessel/settings/settings_store.h"

namespace tessel {

// The export dialog as the command runs it, modally over the main window,
// its preview drawn from the document's map.
class QtExportDialogPort : public ExportDialogPort {
 public:
  // None is owned; settings, browser and document must outlive the port.
  QtExportDialogPort(SettingsStore& settings, common::FolderBrowser& browser, QWidget* mainWindow,
                     const CTesselDoc* doc = nullptr)
      : settings_(&settings), browser_(&browser), mainWindow_(mainWindow), doc_(doc) {}
  bool RunExportDialog(const ExportRegion& selection) override;

 private:
  SettingsStore* settings_;
  common::FolderBrowser* browser_;
  QWidget* mainWindow_;
  const CTesselDoc* doc_;
};

// Gives the document its export action, with the real dialog, the Qt folder
// browser and the progress window over mainWindow; what they need lives as
// long as the action. The document, the settings and the prompts must
// outlive the action; the main window need not.
void InstallExportCommand(CTesselDoc& doc, SettingsStore& settings, QWidget* mainWindow, common::Prompts& prompts);

}  // namespace tessel
