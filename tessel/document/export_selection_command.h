#pragma once
// The export command (32789): the selection of the first view, the export
// dialog, then the writer, with the document busy for the whole export so
// that nothing changes, replaces or closes the map while it is written.

#include "common/prompts.h"
#include "tessel/dialogs/export_form.h"
#include "tessel/document/tessel_doc.h"
#include "tessel/export/export_progress.h"
#include "tessel/export/map_export.h"
#include "tessel/settings/settings_store.h"

namespace tessel {

// None is owned; all must outlive the command.
struct ExportCommandPorts {
  common::Prompts* prompts = nullptr;
  ExportDialogPort* dialog = nullptr;
  ExportProgress* progress = nullptr;  // null: the export shows no progress
};

// What the command came to.
enum class ExportCommandResult {
  kNothing,          // busy, no map or no view: nothing happened
  kNoSelection,      // the user was asked to select a region first
  kDialogCancelled,  // nothing written
  kExported,         // the writer ran; it told the user of a cancel or a failure itself
  kWriteError,       // the file could not be created or its headers not written
};

// The command's steps. The open map keeps the exported layer afterwards;
// that is not a change of the document.
ExportCommandResult RunExportCommand(CTesselDoc& doc, SettingsStore& settings, const ExportCommandPorts& ports);

// Gives the document its export action; prompts and dialog are required
// (std::invalid_argument).
void AttachExportCommand(CTesselDoc& doc, SettingsStore& settings, const ExportCommandPorts& ports);

}  // namespace tessel
