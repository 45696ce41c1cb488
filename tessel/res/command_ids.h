#pragma once
// The commands of the editor's menus, accelerators and toolbar. The numbers
// are those of the program's resources, so a handler, its enabling rule, the
// status prompt and a test all speak of the same command.

#include <array>

namespace tessel::res {

enum class CommandId : int {
  // The editor's own commands.
  kSaveOrvanta2Map = 32771,  // has a string but no handler and no menu item
  kSelectAll = 32772,
  kClearSelection = 32774,
  kSaveRegion = 32776,
  kRecallRegions = 32777,
  kNewMapFromImage = 32778,
  kEditMapInfo = 32779,
  kShowTrackLog = 32782,
  kModeScroll = 32784,
  kModeSelect = 32785,
  kPointInfo = 32786,
  kCreatePoint = 32787,   // in the view's popup menu; nothing handles it
  kExportPoints = 32788,  // in the export submenu; nothing handles it
  kExportSelection = 32789,
  // The program's addition: the track log written as GPX, KML or GeoJSON.
  kExportTrackLog = 32790,
  // The program's addition: a map made from a tile server.
  kNewMapFromTiles = 32791,

  // The framework's standard commands.
  kFileNew = 57600,
  kFileOpen = 57601,
  kFileSave = 57603,
  kFileSaveAs = 57604,
  kRecentFile1 = 57616,  // the recent-file list's entries follow in sequence
  kRecentFile2 = 57617,
  kRecentFile3 = 57618,
  kRecentFile4 = 57619,
  kEditCopy = 57634,
  kEditCut = 57635,    // bound to keys only; does nothing
  kEditPaste = 57637,  // bound to keys only; does nothing
  kEditUndo = 57643,   // bound to keys only; does nothing
  kAppAbout = 57664,
  kAppExit = 57665,
  kNextPane = 57680,      // nothing to switch in a single-pane window
  kPreviousPane = 57681,  // nothing to switch in a single-pane window
};

inline constexpr int kRecentFileCount = 4;

// Every command, in the order of its number.
inline constexpr std::array kAllCommandIds = {
    CommandId::kSaveOrvanta2Map, CommandId::kSelectAll,     CommandId::kClearSelection,
    CommandId::kSaveRegion,      CommandId::kRecallRegions, CommandId::kNewMapFromImage,
    CommandId::kEditMapInfo,     CommandId::kShowTrackLog,  CommandId::kModeScroll,
    CommandId::kModeSelect,      CommandId::kPointInfo,     CommandId::kCreatePoint,
    CommandId::kExportPoints,    CommandId::kExportSelection, CommandId::kExportTrackLog,
    CommandId::kNewMapFromTiles,
    CommandId::kFileNew,
    CommandId::kFileOpen,        CommandId::kFileSave,      CommandId::kFileSaveAs,
    CommandId::kRecentFile1,     CommandId::kRecentFile2,   CommandId::kRecentFile3,
    CommandId::kRecentFile4,     CommandId::kEditCopy,      CommandId::kEditCut,
    CommandId::kEditPaste,       CommandId::kEditUndo,      CommandId::kAppAbout,
    CommandId::kAppExit,         CommandId::kNextPane,      CommandId::kPreviousPane,
};

// Whether a number names one of the commands above (for ids that come back
// from a menu or an action as plain integers).
bool IsCommandId(int value);

// The recent-file entry 0 to kRecentFileCount - 1.
constexpr CommandId RecentFileCommand(int index) {
  return static_cast<CommandId>(static_cast<int>(CommandId::kRecentFile1) + index);
}
// The entry a recent-file command opens; outside 0 to 3 for other commands.
constexpr int RecentFileIndex(CommandId id) {
  return static_cast<int>(id) - static_cast<int>(CommandId::kRecentFile1);
}

}  // namespace tessel::res
