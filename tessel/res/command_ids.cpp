/*
 * Tells command numbers from other integers by matching the enumerators one by one rather than a
 * range, since the numbering has gaps.
 */
#include "tessel/res/command_ids.h"

namespace tessel::res {

// Any int may be passed: CommandId has int as its fixed underlying type, so the cast is defined
// even for a number that names no enumerator.
bool IsCommandId(int value) {
  // Without a default label the compiler names any command left out here.
  switch (static_cast<CommandId>(value)) {
    // These cases are kept by hand apart from kAllCommandIds, so a new command has to be added to
    // both.
    case CommandId::kSaveOrvanta2Map:
    case CommandId::kSelectAll:
    case CommandId::kClearSelection:
    case CommandId::kSaveRegion:
    case CommandId::kRecallRegions:
    case CommandId::kNewMapFromImage:
    case CommandId::kEditMapInfo:
    case CommandId::kShowTrackLog:
    case CommandId::kModeScroll:
    case CommandId::kModeSelect:
    case CommandId::kPointInfo:
    case CommandId::kCreatePoint:
    case CommandId::kExportPoints:
    case CommandId::kExportSelection:
    case CommandId::kExportTrackLog:
    case CommandId::kNewMapFromTiles:
    case CommandId::kFileNew:
    case CommandId::kFileOpen:
    case CommandId::kFileSave:
    case CommandId::kFileSaveAs:
    case CommandId::kRecentFile1:
    case CommandId::kRecentFile2:
    case CommandId::kRecentFile3:
    case CommandId::kRecentFile4:
    case CommandId::kEditCopy:
    case CommandId::kEditCut:
    case CommandId::kEditPaste:
    case CommandId::kEditUndo:
    case CommandId::kAppAbout:
    case CommandId::kAppExit:
    case CommandId::kNextPane:
    case CommandId::kPreviousPane:
      return true;
  }
  // Reached when no case matches, as for 57602, between kFileOpen (57601) and kFileSave (57603).
  return false;
}

}  // namespace tessel::res
