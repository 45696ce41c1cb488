#pragma once
// The editor's one document: the open map (always a combined map, or none),
// the track log drawn over it and the busy flag that an export holds. It runs
// the life cycle of a map — open, new from an image (alone or joined to the
// open map), save, close — decides which of its commands are enabled, and
// tells its windows what changed through the update hints.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "tessel/res/document_observer.h"
#include "common/open_file_chooser.h"
#include "common/prompts.h"
#include "common/save_file_chooser.h"
#include "tessel/res/command_target.h"
#include "tessel/document/frame_port.h"
#include "tessel/dialogs/new_map_wizard.h"
#include "tessel/document/raster_port.h"
#include "tessel/document/save_changes_prompt.h"
#include "tessel/document/view_port.h"
#include "tessel/export/export_progress.h"
#include "tessel/map/combined_map.h"
#include "tessel/settings/settings_store.h"
#include "tessel/tracklog/track_log.h"
#include "tessel/tracklog/track_time.h"

namespace imaging {
class ImageDecoder;
}

namespace tessel {

// What the document needs of the program; none is owned, all outlive the
// document. prompts and saveChanges are required (std::invalid_argument); a
// missing chooser or wizard disables its command, a missing frame leaves the
// title alone.
struct DocumentPorts {
  common::Prompts* prompts = nullptr;              // messages, Yes/No questions, and the maps' messages
  SaveChangesPrompt* saveChanges = nullptr;        // the save question
  NewMapWizard* wizard = nullptr;
  common::OpenFileChooser* openChooser = nullptr;  // the track log's file
  common::SaveFileChooser* saveChooser = nullptr;  // save-as
  ExportProgress* progress = nullptr;              // shown while a save writes the map; none: silent
  FramePort* frame = nullptr;
  const imaging::ImageDecoder* decoder = nullptr;  // null: the program's shared one
  RasterPort* rasters = nullptr;                   // GIS rasters; none: not opened
  // The zone the handheld's clock is taken to show when a track log is read
  // from or written to the files of other programs; null: the computer's own.
  const ClockZone* clockZone = nullptr;
};

class CTesselDoc : public CommandTarget {
 public:
  // The settings must outlive the document; they give the stored view
  // centre and take the wizard's image path and layer.
  CTesselDoc(SettingsStore& settings, DocumentPorts ports);
  ~CTesselDoc() override;
  CTesselDoc(const CTesselDoc&) = delete;
  CTesselDoc& operator=(const CTesselDoc&) = delete;

  // The windows that hear the hints and the change of command states.
  DocumentObservers& Observers() { return observers_; }
  // The first view, which is centred and whose selection the commands read;
  // null while there is none. Not owned.
  void SetView(ViewPort* view) { view_ = view; }
  ViewPort* View() const { return view_; }

  // Not owned by the caller; valid until the next hint kMapClosed (or
  // kMapLoaded without a map).
  CCombinedMap* Map() const { return map_.get(); }
  const TrackLog& GetTrackLog() const { return trackLog_; }

  // Empty while the document has no file (untitled).
  const std::filesystem::path& PathName() const { return path_; }
  // Where the user's files for this map are: the folder of the document's
  // file, or of the image a new map was made from; empty without a map or
  // when that folder is gone. The file dialogs start there.
  std::filesystem::path MapFolder() const;
  // The name the save question uses: the path, or "無題".
  std::string DisplayName() const;
  // The text last given to the frame.
  const std::string& WindowTitle() const { return windowTitle_; }

  bool IsModified() const { return modified_; }
  void SetModifiedFlag(bool modified = true);
  // Set by the export around its work (and by the save itself while it
  // writes); while set, every command that could change, replace or close
  // the map is disabled or ignored and the main window does not close.
  bool IsBusy() const { return busy_; }
  void SetBusy(bool busy);

  // Hints kClearSelection and kMapClosed, then the map is gone. The track
  // log stays.
  void ClearMap();
  // No map, no file, not modified.
  bool OnNewDocument();
  // Opens a map file by its ending (.mbp, .dat, .tab in any letter case, or
  // a GIS raster the raster port takes). On failure the user is told which
  // file and why, and there is no map; a raster whose question the user
  // cancelled leaves the map as it was.
  bool OnOpenDocument(const std::filesystem::path& path);
  // Writes the whole map to path as a container file. A file the map reads
  // from is replaced only after the question, and only when it is a map
  // container; the map is then read again from the new file. On success the
  // path becomes the document's and the flag is cleared.
  bool OnSaveDocument(const std::filesystem::path& path);
  // No map, no file, not modified; asks nothing.
  void OnCloseDocument();
  // False while busy; otherwise the save question for a changed map.
  bool CanCloseFrame();
  // The save question, when the map has changed: true when the operation
  // that asked may go on (saved, or No), false after Cancel or a failed save.
  // A map that cannot be saved to its own file (a Garmap CE folder or a TAB
  // registration among its members, or no file yet) is saved under a new
  // name chosen in the save-as chooser.
  bool SaveModified();
  // The save command: to the document's file, or through the chooser.
  bool DoFileSave();
  // The save-as command.
  bool DoSaveAs();

  // The new-map command (no path) and the drop of an image on the view.
  void NewMapFromImage(const std::filesystem::path& imagePath = {});
  // A map made from a raster member the program opened (a tile server):
  // joined to the open map or replacing it, as NewMapFromImage asks.
  void NewMapFromMember(std::unique_ptr<CMapSource> member, const std::string& title);
  // The track log command: choose a file, load it, hint kTrackLogLoaded.
  void ShowTrackLog();
  // Writes the loaded track log as GPX, KML or GeoJSON, to a file chosen in
  // the save chooser; the format follows the file's ending, or the filter
  // shown when the ending names none.
  void ExportTrackLog();

  // The map commands whose work belongs to other parts of the editor
  // (export 32789, map information 32779, select all 32772, clear the
  // selection 32774, save the region 32776, recall regions 32777, a map from
  // a tile server 32791, enabled with or without a map): the
  // document decides their enabling, the action given here does the work.
  // 32772 and 32774 send their hints when no action is given; the others are
  // disabled until they have one. An empty action takes it away again. Any
  // other command throws std::invalid_argument: the document's own commands
  // are not replaced.
  using CommandAction = std::function<void()>;
  void SetCommandAction(res::CommandId id, CommandAction action);

  bool Handles(res::CommandId id) const override;
  bool IsEnabled(res::CommandId id) const override;
  void Execute(res::CommandId id) override;

  // "%1!s! - Tessel" from the path as the file system spells it: its names
  // tell capital from small letters, so a path in small letters could name
  // a file that does not exist.
  static std::string WindowTitleFor(const std::filesystem::path& path);

 private:
  MapServices Services() const;
  // Adds a new member through add, joined to the open map after the
  // question or as a new map, and tells the windows.
  void AddNewMember(const std::function<void(CCombinedMap&)>& add, const std::filesystem::path& imagePath,
                    const std::string& title);
  void SetTitle(std::string title);
  void SetTitleForNoMap();
  // Why the readers refused the file, in the user's words.
  std::string OpenFailureReason(const std::filesystem::path& path) const;
  // Whether path is a file of the map that a save must never replace.
  bool IsProtectedSource(const std::filesystem::path& path) const;
  // Where the save-as chooser starts.
  std::string ProposedSavePath() const;
  bool CanSaveToOwnFile() const;

  SettingsStore* settings_;  // not owned
  DocumentPorts ports_;
  DocumentObservers observers_;
  ViewPort* view_ = nullptr;  // not owned

  std::unique_ptr<CCombinedMap> map_;
  TrackLog trackLog_;
  bool busy_ = false;
  bool modified_ = false;
  std::filesystem::path path_;
  // The image a new map was made from, while the map has no file of its
  // own: save-as proposes its name.
  std::filesystem::path newMapImage_;
  // The track log chosen last, whose folder the next choice starts in.
  std::filesystem::path lastTrackLog_;
  std::string windowTitle_;
  std::map<res::CommandId, CommandAction> actions_;
};

// The folder of a file, made absolute, while that folder exists; empty
// otherwise and for an empty path.
std::filesystem::path ExistingFolderOf(const std::filesystem::path& file);

// Sets the document's busy flag for as long as it lives: the flag goes down
// on every way out of an export or a save, an exception included.
class BusyScope {
 public:
  explicit BusyScope(CTesselDoc& doc) : doc_(doc) { doc_.SetBusy(true); }
  ~BusyScope() { doc_.SetBusy(false); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  CTesselDoc& doc_;
};

}  // namespace tessel
