#include "tessel/document/app_commands.h"

#include <system_error>

#include "common/case_insensitive_lookup.h"
#include "common/input_file.h"
#include "tessel/map/raster_endings.h"
#include "tessel/res/strings.h"

namespace tessel {

namespace fs = std::filesystem;
using res::CommandId;

namespace {

bool IsRecentFileCommand(CommandId id) {
  const int n = res::RecentFileIndex(id);
  return n >= 0 && n < res::kRecentFileCount;
}

}  // namespace

AppCommands::AppCommands(SettingsStore& settings, CTesselDoc& document, common::OpenFileChooser& chooser)
    : settings_(&settings), document_(&document), chooser_(&chooser) {}

int AppCommands::InitialOpenFilter(std::string_view openFileName) {
  const std::string ending = common::FoldedEnding(openFileName);
  if (ending == ".mbp") return 1;
  if (ending == ".dat") return 2;
  // The program's addition: the GIS rasters' filter.
  if (IsRasterName(openFileName)) return 4;
  return 3;
}

OpenResult AppCommands::OpenDocumentFile(const fs::path& path) {
  if (document_->IsBusy()) return OpenResult::kRefused;
  const fs::path absolute = common::AbsolutePath(path);
  const fs::path& current = document_->PathName();
  if (!current.empty() && document_->Map() != nullptr) {
    if (common::SameFile(current, absolute) || current.lexically_normal() == absolute) return OpenResult::kAlreadyOpen;
  }
  if (!document_->SaveModified()) return OpenResult::kCancelled;
  if (!document_->OnOpenDocument(absolute)) return OpenResult::kFailed;
  settings_->RecentFiles().Add(absolute.string());
  return OpenResult::kOpened;
}

void AppCommands::OnFileOpen() {
  // An export draws from the open map while it runs.
  if (document_->IsBusy()) return;
  common::OpenFileRequest request;
  request.filter = std::string(res::TableString(res::StringId::kOpenFilter));
  request.initialFilter = InitialOpenFilter(settings_->openFileName);
  request.mustExist = true;
  // In the open map's folder; without a map, in the folder last opened from.
  fs::path folder = document_->MapFolder();
  if (folder.empty()) folder = ExistingFolderOf(settings_->openFileName);
  request.initialPath = folder.string();
  const std::optional<common::OpenFileChoice> choice = chooser_->ChooseOpenFile(request);
  if (!choice) return;
  settings_->openFileName = choice->path;
  OpenDocumentFile(choice->path);
}

void AppCommands::OnOpenRecentFile(int index) {
  if (document_->IsBusy()) return;
  const std::vector<std::string>& entries = settings_->RecentFiles().Entries();
  if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) return;
  const std::string path = entries[static_cast<std::size_t>(index)];
  if (OpenDocumentFile(path) == OpenResult::kFailed) settings_->RecentFiles().Remove(path);
}

OpenResult AppCommands::OpenCommandLineFile(const fs::path& path) { return OpenDocumentFile(path); }

bool AppCommands::CanExit() { return document_->CanCloseFrame(); }

bool AppCommands::Handles(CommandId id) const { return id == CommandId::kFileOpen || IsRecentFileCommand(id); }

bool AppCommands::IsEnabled(CommandId id) const {
  // The open command stays enabled and does nothing while an export runs, as
  // its toolbar button always did; a recent file would replace the map the
  // export is drawing, so it is disabled meanwhile.
  if (id == CommandId::kFileOpen) return true;
  if (!IsRecentFileCommand(id) || document_->IsBusy()) return false;
  const int index = res::RecentFileIndex(id);
  return static_cast<std::size_t>(index) < settings_->RecentFiles().Entries().size();
}

void AppCommands::Execute(CommandId id) {
  if (id == CommandId::kFileOpen) {
    OnFileOpen();
  } else if (IsRecentFileCommand(id)) {
    OnOpenRecentFile(res::RecentFileIndex(id));
  }
}

}  // namespace tessel
