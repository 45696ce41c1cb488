/*
 * Carries the open map through opening, creation, joining, saving and closing, and tells the
 * observers by hints. Commands enter through Execute, which asks IsEnabled first and then runs an
 * installed action or a method here. Opening and adding build a new map aside and move it into
 * map_ only on success, so a half-built map is not shown. A save writes under BusyScope, and the
 * busy flag turns commands away meanwhile. Path, image, modified flag and title must be kept in
 * step with map_, and command states are announced once the map or flag they depend on has
 * changed.
 */
#include "tessel/document/tessel_doc.h"

#include <stdexcept>
#include <system_error>
#include <utility>

#include "common/case_insensitive_lookup.h"
#include "common/file_error.h"
#include "common/input_file.h"
#include "common/text_format.h"
#include "tessel/export/map_export.h"
#include "tessel/res/strings.h"
#include "tessel/tracklog/track_export.h"

namespace tessel {

namespace fs = std::filesystem;
using res::CommandId;

namespace {

std::string Ending(const fs::path& path) { return common::FoldedEnding(path.string()); }

}  // namespace

// The path is made absolute first, so that a bare file name still yields a folder. The error_code
// overload turns a folder that cannot be examined into an empty result instead of an exception.
fs::path ExistingFolderOf(const fs::path& file) {
  if (file.empty()) return {};
  const fs::path folder = common::AbsolutePath(file).parent_path();
  std::error_code error;
  return fs::is_directory(folder, error) ? folder : fs::path();
}

CTesselDoc::CTesselDoc(SettingsStore& settings, DocumentPorts ports) : settings_(&settings), ports_(ports) {
  if (ports_.prompts == nullptr || ports_.saveChanges == nullptr) {
    throw std::invalid_argument("the document needs its prompts and its save question");
  }
}

CTesselDoc::~CTesselDoc() = default;

MapServices CTesselDoc::Services() const { return {ports_.prompts, ports_.decoder}; }

std::string CTesselDoc::DisplayName() const {
  if (path_.empty()) return std::string(res::DocumentTemplateText(res::DocumentTemplateField::kNewDocumentName));
  return path_.string();
}

// Observers hear only real changes of the flag. They must hear those, because the save commands
// are enabled by it.
void CTesselDoc::SetModifiedFlag(bool modified) {
  if (modified_ == modified) return;
  modified_ = modified;
  observers_.NotifyCommandStateChanged();
}

// A plain flag, not a count: the first SetBusy(false) ends the busy state whoever set it, so busy
// scopes must not be nested.
void CTesselDoc::SetBusy(bool busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  observers_.NotifyCommandStateChanged();
}

std::string CTesselDoc::WindowTitleFor(const fs::path& path) {
  return common::FormatText(res::text::kWindowTitleFormat, {path.string()});
}

// The text is kept even without a frame, so WindowTitle() answers either way.
void CTesselDoc::SetTitle(std::string title) {
  windowTitle_ = std::move(title);
  if (ports_.frame != nullptr) ports_.frame->SetTitle(windowTitle_);
}

// A title that names a file no longer shown would mislead: without a map
// the window is called by the program's name, as at start-up.
void CTesselDoc::SetTitleForNoMap() { SetTitle(std::string(res::text::kAppTitle)); }

// Both hints go out while map_ still holds the map, so observers can let go of it before it is
// destroyed. They are sent even when there is no map. The command states follow only after the
// reset, when IsEnabled already sees that the map is gone.
void CTesselDoc::ClearMap() {
  observers_.NotifyUpdate(UpdateHint::kClearSelection);
  observers_.NotifyUpdate(UpdateHint::kMapClosed);
  const bool hadMap = map_ != nullptr;
  map_.reset();
  if (hadMap) observers_.NotifyCommandStateChanged();
}

// The document's own file decides the folder; the image counts only while the map has no file.
fs::path CTesselDoc::MapFolder() const {
  if (map_ == nullptr) return {};
  return ExistingFolderOf(path_.empty() ? newMapImage_ : path_);
}

// Drops the map without asking. Callers that must protect changes call SaveModified first, as
// AddNewMember does.
bool CTesselDoc::OnNewDocument() {
  ClearMap();
  path_.clear();
  newMapImage_.clear();
  SetModifiedFlag(false);
  SetTitleForNoMap();
  return true;
}

void CTesselDoc::OnCloseDocument() { OnNewDocument(); }

// Called after a reader has refused the file. Opening it once more separates trouble with the file
// itself, such as a missing one, from trouble with its content. Only a file that opens reaches the
// endings below: a readable .tab is reported as not being a valid TAB, and an unknown ending as
// unsupported.
std::string CTesselDoc::OpenFailureReason(const fs::path& path) const {
  try {
    common::InputFile::Open(path);
  } catch (const common::FileError& e) {
    switch (e.Kind()) {
      case common::FileErrorKind::kMissing:
        return std::string(res::text::kOpenMissing);
      case common::FileErrorKind::kNotRegular:
        return std::string(res::text::kOpenNotRegular);
      default:
        return std::string(res::text::kOpenUnreadable);
    }
  }
  const std::string ending = Ending(path);
  if (ending == ".mbp") return std::string(res::text::kOpenNotContainer);
  if (ending == ".dat") return std::string(res::text::kOpenNotGarmap);
  if (ending == ".tab") return std::string(res::text::kOpenNotTab);
  return std::string(res::text::kOpenUnsupported);
}

bool CTesselDoc::OnOpenDocument(const fs::path& pathArgument) {
  // A copy: the caller may pass the document's own path, cleared below.
  const fs::path path = pathArgument;
  // A raster's questions come first: cancelled, the open map stays.
  RasterPort::Opened raster;
  const bool isRaster = ports_.rasters != nullptr && ports_.rasters->Handles(path);
  if (isRaster) {
    raster = ports_.rasters->Open(path, Services(), 0, true);
    if (raster.cancelled) return false;
  }
  // From here the old map is gone, even if the new file turns out to be unreadable; a failure
  // below leaves the document empty.
  ClearMap();
  path_.clear();
  newMapImage_.clear();
  SetModifiedFlag(false);
  auto map = std::make_unique<CCombinedMap>(Services());
  // A raster was already opened above, so its member alone decides; other files are read by the
  // combined map itself.
  const bool opened = isRaster ? raster.member != nullptr : map->Open(path) == kSuccess;
  if (!opened) {
    SetTitleForNoMap();
    const std::string reason = isRaster ? raster.reason : OpenFailureReason(path);
    ports_.prompts->Show(common::FormatText(res::text::kOpenFailed, {path.string(), reason}), common::PromptIcon::kError);
    return false;
  }
  if (isRaster) map->AddMember(std::move(raster.member));
  // Map and path are in place before the hint, since observers may ask the document for them while
  // they handle it. Centring comes after the hint, when the view has heard of the new map.
  map_ = std::move(map);
  path_ = common::AbsolutePath(path);
  observers_.NotifyUpdate(UpdateHint::kMapLoaded);
  SetTitle(WindowTitleFor(path));
  if (view_ != nullptr) view_->CenterOnStoredCenter();
  observers_.NotifyCommandStateChanged();
  return true;
}

// With an image path, as after a drop, the wizard starts at the corners page; without one it
// starts at its first page. Image path and layer go into the settings as soon as the wizard
// finishes, even if the map is not made afterwards.
void CTesselDoc::NewMapFromImage(const fs::path& imagePath) {
  if (busy_ || ports_.wizard == nullptr) return;
  const std::optional<NewMapResult> result =
      ports_.wizard->Run(imagePath.empty() ? kWizardFirstPage : kWizardCornersPage, imagePath);
  if (!result) return;
  settings_->bitmapFileName = result->imagePath.string();
  settings_->mapLayer = result->layer;
  // A projected or rotated image is read through GDAL, warped as it is
  // drawn, at the corners the wizard ends with.
  std::unique_ptr<CMapSource> raster;
  if (result->warped) {
    RasterPort::Opened opened;
    if (ports_.rasters != nullptr) {
      // The last argument suppresses the questions about zoom level and area, which an image
      // placed by the wizard does not need.
      opened = ports_.rasters->Open(result->imagePath, Services(), result->layer, false);
    } else {
      opened.reason = std::string(res::text::kOpenUnsupported);
    }
    if (!opened.member) {
      if (!opened.cancelled) {
        ports_.prompts->Show(common::FormatText(res::text::kOpenFailed, {result->imagePath.string(), opened.reason}),
                             common::PromptIcon::kError);
      }
      return;
    }
    opened.member->SetCorners(result->corners);
    raster = std::move(opened.member);
  }
  // The callback moves the raster out, so it can deliver it only once. AddNewMember calls it in
  // just one of its two branches and does not retry.
  AddNewMember(
      [&](CCombinedMap& map) {
        if (raster) {
          map.AddMember(std::move(raster));
        } else {
          map.AddImageSource(result->imagePath, result->corners, result->layer);
        }
      },
      result->imagePath, WindowTitleFor(result->imagePath));
}

// The empty image path leaves a new map without a file to name it after, so save-as proposes the
// default document name.
void CTesselDoc::NewMapFromMember(std::unique_ptr<CMapSource> member, const std::string& title) {
  if (busy_ || member == nullptr) return;
  AddNewMember([&](CCombinedMap& map) { map.AddMember(std::move(member)); }, {},
               common::FormatText(res::text::kWindowTitleFormat, {title}));
}

// The question is asked only when a map is open; without one, or after any answer but Yes, a new
// map is made. A join leaves path_ and newMapImage_ alone, so a later save still concerns the open
// map's file. Both ways end with the document modified, as the new member is not in a saved file
// yet.
void CTesselDoc::AddNewMember(const std::function<void(CCombinedMap&)>& add, const fs::path& imagePath,
                              const std::string& title) {
  const bool join = map_ != nullptr && ports_.prompts->Ask(res::text::kJoinQuestion, common::PromptIcon::kInformation) ==
                                           common::PromptAnswer::kYes;
  if (join) {
    try {
      add(*map_);
    } catch (const ImageSourceError&) {
      // The join added nothing, so the open map is kept as it was rather
      // than thrown away with its changes.
      ports_.prompts->Show(res::text::kGdiError, common::PromptIcon::kError);
      return;
    }
  } else {
    if (map_ != nullptr) {
      // Cancel or a failed save stops here, before the open map is touched.
      if (!SaveModified()) return;
      OnNewDocument();
    }
    auto map = std::make_unique<CCombinedMap>(Services());
    try {
      add(*map);
    } catch (const ImageSourceError&) {
      ports_.prompts->Show(res::text::kGdiError, common::PromptIcon::kError);
      // The windows let go of any map they still hold.
      observers_.NotifyUpdate(UpdateHint::kMapLoaded);
      SetTitleForNoMap();
      observers_.NotifyCommandStateChanged();
      return;
    }
    // Stored only after add has succeeded. The image is remembered so that MapFolder and
    // ProposedSavePath have something to work from until the first save.
    map_ = std::move(map);
    newMapImage_ = imagePath.empty() ? fs::path() : common::AbsolutePath(imagePath);
  }
  observers_.NotifyUpdate(UpdateHint::kMapLoaded);
  SetTitle(title);
  if (view_ != nullptr) view_->CenterOnStoredCenter();
  SetModifiedFlag(true);
  observers_.NotifyCommandStateChanged();
}

// Container members are passed over because a save may replace their file and then read it again.
// Files of other members are still needed as they are: a map joined from an .mbp and a .jpg may be
// saved over the .mbp but not over the .jpg.
bool CTesselDoc::IsProtectedSource(const fs::path& path) const {
  if (map_ == nullptr) return false;
  for (const auto& member : map_->Members()) {
    if (member->GetKind() == MapKind::kContainer) continue;
    for (const fs::path& source : member->SourceFiles()) {
      if (common::SameFileOrPath(source, path)) return true;
    }
  }
  return false;
}

bool CTesselDoc::OnSaveDocument(const fs::path& pathArgument) {
  // A copy: the save may read the map again, which clears the document's
  // own path, and that is what the save command passes.
  const fs::path path = pathArgument;
  if (map_ == nullptr || busy_) return false;
  if (IsProtectedSource(path)) {
    ports_.prompts->Show(common::FormatText(res::text::kSaveOverSource, {path.string()}), common::PromptIcon::kError);
    return false;
  }
  // Settled before the write, while the map still reads from the old file; the answer chooses
  // between reading the map again and merely taking the new path.
  const bool replacesSource = MapReadsFrom(*map_, path);
  ExportOutcome outcome = ExportOutcome::kFailed;
  {
    // The inner block ends the busy state before the map is read again below, and also on the
    // early return from the handler.
    BusyScope busy(*this);
    SilentProgress silent;
    try {
      outcome = SaveWholeMap(*map_, path, *ports_.prompts, ports_.progress != nullptr ? *ports_.progress : silent);
    } catch (const common::FileError& e) {
      ports_.prompts->Show(common::FormatText(res::text::kSaveFailed, {path.string(), e.Reason()}),
                           common::PromptIcon::kError);
      return false;
    }
  }
  // Declined, refused, cancelled or failed: the export has said so, or the
  // user did; the document stays as it was.
  if (outcome != ExportOutcome::kWritten) return false;
  if (replacesSource) {
    // The map's container file was replaced: its tiles now lie where the
    // new file puts them, so the map is read again from what was saved,
    // which shows the same map, with the same pixels where they were. The
    // view stays as the user left it: the selection and the scroll position
    // are those from before the save.
    const imaging::Rect selection = view_ != nullptr ? view_->Selection() : imaging::Rect{};
    const imaging::Point scroll = view_ != nullptr ? view_->ScrollPosition() : imaging::Point{};
    // OnOpenDocument sets the path, title and modified flag itself, so this branch does not repeat
    // them. If it fails it has told the user, and no map is left open.
    if (!OnOpenDocument(path)) return false;
    if (view_ != nullptr) {
      // Must follow the opening, which clears the selection and centres the view on the stored
      // centre.
      view_->SetSelection(selection);
      view_->ScrollToPosition(scroll);
    }
    settings_->RecentFiles().Add(path_.string());
    return true;
  }
  // The map did not read from this file, so it stays open as it is and only the document's name
  // changes.
  path_ = common::AbsolutePath(path);
  newMapImage_.clear();
  SetModifiedFlag(false);
  SetTitle(WindowTitleFor(path));
  // The file just written is the one the user will want again, as one that
  // was opened.
  settings_->RecentFiles().Add(path_.string());
  observers_.NotifyCommandStateChanged();
  return true;
}

// A map that fails any of these conditions goes through the save-as chooser instead, as DoFileSave
// arranges.
bool CTesselDoc::CanSaveToOwnFile() const {
  return map_ != nullptr && map_->IsSavable() && !path_.empty() && !IsProtectedSource(path_);
}

std::string CTesselDoc::ProposedSavePath() const {
  const std::string extension(res::DocumentTemplateText(res::DocumentTemplateField::kFilterExtension));
  // A new map is proposed beside its image, under the image's name.
  const fs::path& named = path_.empty() ? newMapImage_ : path_;
  if (named.empty()) {
    return std::string(res::DocumentTemplateText(res::DocumentTemplateField::kNewDocumentName)) + extension;
  }
  // The ending is compared without regard to case, so a name that already has it keeps its
  // spelling. With the extension .mbp, MAP.MBP stays as it is, while photo.jpg becomes photo.mbp
  // in the same folder.
  if (Ending(named) == extension) return named.string();
  fs::path proposed = named;
  proposed.replace_extension(extension);
  return proposed.string();
}

bool CTesselDoc::DoSaveAs() {
  if (map_ == nullptr || busy_ || ports_.saveChooser == nullptr) return false;
  common::SaveFileRequest request;
  request.initialPath = ProposedSavePath();
  request.defaultExtension = std::string(res::DocumentTemplateText(res::DocumentTemplateField::kFilterExtension));
  // The filter has the form name|*extension| with a closing bar.
  request.filter = std::string(res::DocumentTemplateText(res::DocumentTemplateField::kFilterName)) + "|*" +
                   request.defaultExtension + "|";
  const std::optional<std::string> chosen = ports_.saveChooser->ChooseSaveFile(request);
  if (!chosen) return false;
  return OnSaveDocument(*chosen);
}

bool CTesselDoc::DoFileSave() {
  if (map_ == nullptr || busy_) return false;
  return CanSaveToOwnFile() ? OnSaveDocument(path_) : DoSaveAs();
}

// Yes passes on the result of the save, so a chooser the user cancels counts as a stop: the caller
// must not go on to discard the map.
bool CTesselDoc::SaveModified() {
  // Without a map there is nothing that could be saved.
  if (!modified_ || map_ == nullptr) return true;
  switch (ports_.saveChanges->AskSaveChanges(common::FormatText(res::text::kSaveChangesQuestion, {DisplayName()}))) {
    case SaveChangesAnswer::kYes:
      return DoFileSave();
    case SaveChangesAnswer::kNo:
      return true;
    case SaveChangesAnswer::kCancel:
      break;
  }
  return false;
}

bool CTesselDoc::CanCloseFrame() {
  if (busy_) return false;
  return SaveModified();
}

void CTesselDoc::ShowTrackLog() {
  if (map_ == nullptr || busy_ || ports_.openChooser == nullptr) return;
  common::OpenFileRequest request;
  request.filter = std::string(res::text::kTrackLogFilter);
  request.initialFilter = 1;
  request.mustExist = true;
  // Where the last track log came from; before the first, the map's folder.
  fs::path folder = ExistingFolderOf(lastTrackLog_);
  if (folder.empty()) folder = MapFolder();
  request.initialPath = folder.string();
  const std::optional<common::OpenFileChoice> choice = ports_.openChooser->ChooseOpenFile(request);
  if (!choice) return;
  // Remembered before loading, so the next choice starts in this folder even if the log cannot be
  // read.
  lastTrackLog_ = choice->path;
  // Lives to the end of the method because zone may refer to it.
  const ComputerTimeZone computer;
  const ClockZone& zone = ports_.clockZone != nullptr ? *ports_.clockZone : computer;
  if (trackLog_.LoadTrackLog(choice->path, *ports_.prompts, zone) == kSuccess) {
    observers_.NotifyUpdate(UpdateHint::kTrackLogLoaded);
  }
  // Writing the log out depends on there being one.
  observers_.NotifyCommandStateChanged();
}

// Needs a loaded log but no map. The format is settled after the chooser closes, because both the
// chosen ending and the chosen filter take part in it.
void CTesselDoc::ExportTrackLog() {
  if (busy_ || trackLog_.count() == 0 || ports_.saveChooser == nullptr) return;
  const fs::path& source = trackLog_.SourcePath();
  common::SaveFileRequest request;
  request.defaultExtension = ".gpx";
  request.filter = std::string(res::text::kTrackExportFilter);
  // Beside the log, under its name; never proposed over the GPX file it came from.
  if (!source.empty()) {
    fs::path proposed = source;
    proposed.replace_extension(".gpx");
    // A log read from walk.gpx would be proposed as itself, so only its folder is offered;
    // walk.log is proposed as walk.gpx.
    request.initialPath = proposed == source ? source.parent_path().string() : proposed.string();
  }
  const std::optional<common::SaveFileChoice> choice = ports_.saveChooser->ChooseSaveFileAndFilter(request);
  if (!choice) return;
  const fs::path path = choice->path;
  // The order must match the filters in kTrackExportFilter, whose numbers start at 1.
  constexpr TrackFileFormat kByFilter[] = {TrackFileFormat::kGpx, TrackFileFormat::kKml, TrackFileFormat::kGeoJson};
  TrackExportRequest written;
  // An ending that names a format wins over the filter. Without one, filter 2 picks index 1, KML;
  // a filter outside 1 to 3 falls back to GPX, which also keeps the index within the table.
  written.format = TrackFileFormatFor(path).value_or(
      choice->filter >= 1 && choice->filter <= 3 ? kByFilter[choice->filter - 1] : TrackFileFormat::kGpx);
  written.title = source.empty() ? "track" : source.stem().string();
  written.source = source.filename().string();
  const ComputerTimeZone computer;
  const ClockZone& zone = ports_.clockZone != nullptr ? *ports_.clockZone : computer;
  TrackExportSummary summary;
  try {
    summary = WriteTrackFile(path, trackLog_.points(), zone, written);
  } catch (const common::FileError& e) {
    ports_.prompts->Show(common::FormatText(res::text::kSaveFailed, {path.string(), e.Reason()}),
                         common::PromptIcon::kError);
    return;
  }
  // The file has been written by now; the warning only gives the number left out.
  if (summary.leftOut > 0) {
    ports_.prompts->Show(common::FormatText(res::text::kTrackExportLeftOut, {summary.leftOut}),
                         common::PromptIcon::kWarning);
  }
}

// Only commands listed here accept an action. A new command meant for another part of the editor
// must be added here as well as in Handles and IsEnabled, otherwise it throws or stays disabled.
void CTesselDoc::SetCommandAction(CommandId id, CommandAction action) {
  switch (id) {
    case CommandId::kExportSelection:
    case CommandId::kEditMapInfo:
    case CommandId::kSelectAll:
    case CommandId::kClearSelection:
    case CommandId::kSaveRegion:
    case CommandId::kRecallRegions:
    case CommandId::kNewMapFromTiles:
      break;
    default:
      throw std::invalid_argument("the document runs this command itself");
  }
  // An empty function removes the entry instead of being stored, so that contains() in IsEnabled
  // means there is something to call.
  if (action) {
    actions_[id] = std::move(action);
  } else {
    actions_.erase(id);
  }
  observers_.NotifyCommandStateChanged();
}

// Says only whether the command belongs to the document, whatever its present state; IsEnabled
// decides whether it can run now.
bool CTesselDoc::Handles(CommandId id) const {
  switch (id) {
    case CommandId::kNewMapFromImage:
    case CommandId::kFileSave:
    case CommandId::kFileSaveAs:
    case CommandId::kShowTrackLog:
    case CommandId::kExportTrackLog:
    case CommandId::kExportSelection:
    case CommandId::kNewMapFromTiles:
    case CommandId::kEditMapInfo:
    case CommandId::kSelectAll:
    case CommandId::kClearSelection:
    case CommandId::kSaveRegion:
    case CommandId::kRecallRegions:
      return true;
    default:
      return false;
  }
}

// Computed afresh from the current state, so whatever changes that state has to notify the
// observers, or menus and buttons would show an old answer.
bool CTesselDoc::IsEnabled(CommandId id) const {
  // No command may change, replace or close the map while an export runs.
  if (busy_) return false;
  const bool map = map_ != nullptr;
  const bool selection = view_ != nullptr && !view_->Selection().IsEmpty();
  const bool action = actions_.contains(id);
  switch (id) {
    case CommandId::kNewMapFromImage:
      return ports_.wizard != nullptr;
    case CommandId::kFileSave:
    case CommandId::kFileSaveAs:
      // Both save commands wait for a change: after a successful save they are disabled until the
      // map is modified again.
      return map && map_->IsSavable() && modified_;
    case CommandId::kShowTrackLog:
      return map && ports_.openChooser != nullptr;
    case CommandId::kExportTrackLog:
      // The log outlives the map it was shown over: no map is needed.
      return trackLog_.count() > 0 && ports_.saveChooser != nullptr;
    case CommandId::kSelectAll:
      // No action is required here or for clearing the selection, because Execute falls back to a
      // hint.
      return map;
    case CommandId::kClearSelection:
      return map && selection;
    case CommandId::kExportSelection:
    case CommandId::kSaveRegion:
      return map && selection && action;
    case CommandId::kEditMapInfo:
    case CommandId::kRecallRegions:
      return map && action;
    case CommandId::kNewMapFromTiles:
      return action;
    default:
      return false;
  }
}

// The state is checked again here, so a command sent while it is disabled does nothing. An
// installed action comes before the built-in work.
void CTesselDoc::Execute(CommandId id) {
  if (!Handles(id) || !IsEnabled(id)) return;
  if (const auto found = actions_.find(id); found != actions_.end()) {
    // A copy: the action may replace itself.
    const CommandAction action = found->second;
    action();
    return;
  }
  switch (id) {
    case CommandId::kNewMapFromImage:
      NewMapFromImage();
      break;
    case CommandId::kFileSave:
      DoFileSave();
      break;
    case CommandId::kFileSaveAs:
      DoSaveAs();
      break;
    case CommandId::kShowTrackLog:
      ShowTrackLog();
      break;
    case CommandId::kExportTrackLog:
      ExportTrackLog();
      break;
    case CommandId::kSelectAll:
      // Reached only without an installed action; the views do the selecting when they get the
      // hint.
      observers_.NotifyUpdate(UpdateHint::kSelectAll);
      break;
    case CommandId::kClearSelection:
      observers_.NotifyUpdate(UpdateHint::kClearSelection);
      break;
    default:
      break;
  }
}

}  // namespace tessel
