#pragma once
// Joins the export command of the document to its windows: the export
// dialog, the folder browser owned by the main window, the progress window.

#include <QWidget>

#include "common/prompts.h"
#include "tessel/document/tessel_doc.h"
#include "tessel/settings/settings_store.h"

namespace tessel {

// Gives the document its export action, with the real dialog, the Qt folder
// browser and the progress window over mainWindow; what they need lives as
// long as the action. The document, the settings and the prompts must
// outlive the action; the main window need not.
void InstallExportCommand(CTesselDoc& doc, SettingsStore& settings, QWidget* mainWindow, common::Prompts& prompts);

}  // namespace tessel
