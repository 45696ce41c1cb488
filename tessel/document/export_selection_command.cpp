#include "tessel/document/export_selection_command.h"

#include <exception>
#include <optional>
#include <stdexcept>

#include "mapdata/tile_bitmap.h"
#include "tessel/res/strings.h"

namespace tessel {

namespace {

// The request from what the dialog stored; nothing when the stored colour
// code or layer names none the writer knows, which the dialog never stores.
std::optional<ExportRequest> StoredRequest(const SettingsStore& settings, const imaging::Rect& selection) {
  const std::optional<mapdata::ColorMode> mode = settings.TileColour();
  if (!mode || settings.mapLayer < 1 || settings.mapLayer > 4) return std::nullopt;
  ExportRequest request;
  request.region = selection;
  request.layer = settings.mapLayer;
  request.mode = *mode;
  request.match = settings.colourMatch;
  request.dither = settings.dither;
  request.form = settings.ExportForm();
  return request;
}

}  // namespace

ExportCommandResult RunExportCommand(CTesselDoc& doc, SettingsStore& settings, const ExportCommandPorts& ports) {
  if (doc.IsBusy() || doc.Map() == nullptr || doc.View() == nullptr) return ExportCommandResult::kNothing;
  const imaging::Rect selection = doc.View()->Selection();
  if (selection.IsEmpty()) {
    ports.prompts->Show(res::text::kSelectRegionFirst, common::PromptIcon::kWarning);
    return ExportCommandResult::kNoSelection;
  }
  // The dialog proposes the layer of the open map.
  if (const int layer = doc.Map()->GetLayer(); layer != 0) settings.mapLayer = layer;
  if (!ports.dialog->RunExportDialog(selection)) {
    return ExportCommandResult::kDialogCancelled;
  }
  const std::optional<ExportRequest> request = StoredRequest(settings, selection);
  if (!request) return ExportCommandResult::kDialogCancelled;

  BusyScope busy(doc);
  SilentProgress silent;
  ExportProgress& progress = ports.progress != nullptr ? *ports.progress : silent;
  try {
    const std::filesystem::path path = ExportFilePath(settings.outputFolder, request->layer, request->form);
    // Every outcome of the writer itself has been told to the user already.
    ExportToPath(*doc.Map(), *request, path, *ports.prompts, progress);
  } catch (const std::exception&) {
    ports.prompts->Show(res::text::kExportWriteError, common::PromptIcon::kError);
    return ExportCommandResult::kWriteError;
  }
  return ExportCommandResult::kExported;
}

void AttachExportCommand(CTesselDoc& doc, SettingsStore& settings, const ExportCommandPorts& ports) {
  if (ports.prompts == nullptr || ports.dialog == nullptr) {
    throw std::invalid_argument("the export command needs its prompts and its dialog");
  }
  doc.SetCommandAction(res::CommandId::kExportSelection,
                       [&doc, &settings, ports] { RunExportCommand(doc, settings, ports); });
}

}  // namespace tessel
