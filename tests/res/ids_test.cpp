/*
 * Pins the numbers behind the command, control and resource enumerations, and the rules that tie
 * the lists of them together. A table compares single enumerators with literals, so a renumbered
 * one shows up here. The command tests check kAllCommandIds for order and repeats, then compare it
 * with IsCommandId in both directions. The dialog tests walk kDialogControls and judge each dialog
 * on its own, since one number may stand for different controls in different dialogs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tessel/res/command_ids.h"
#include "tessel/res/control_ids.h"

namespace tessel::res {
namespace {

// One pinned number: actual comes from the enumerator, expected is a literal, so the two cannot
// change together. name only labels a failure.
struct NumberCase {
  const char* name;
  int actual;
  int expected;
};

// A sample from every group: the editor's commands, the framework's commands,
// a control that two dialogs share, and resources that share a number.
const NumberCase kNumbers[] = {
    {"new map", static_cast<int>(CommandId::kNewMapFromImage), 32778},
    {"export selection", static_cast<int>(CommandId::kExportSelection), 32789},
    {"scroll mode", static_cast<int>(CommandId::kModeScroll), 32784},
    {"select mode", static_cast<int>(CommandId::kModeSelect), 32785},
    {"open", static_cast<int>(CommandId::kFileOpen), 57601},
    {"save", static_cast<int>(CommandId::kFileSave), 57603},
    {"save as", static_cast<int>(CommandId::kFileSaveAs), 57604},
    {"first recent file", static_cast<int>(CommandId::kRecentFile1), 57616},
    {"last recent file", static_cast<int>(RecentFileCommand(kRecentFileCount - 1)), 57619},
    {"copy", static_cast<int>(CommandId::kEditCopy), 57634},
    {"undo", static_cast<int>(CommandId::kEditUndo), 57643},
    {"about", static_cast<int>(CommandId::kAppAbout), 57664},
    {"exit", static_cast<int>(CommandId::kAppExit), 57665},
    {"previous pane", static_cast<int>(CommandId::kPreviousPane), 57681},
    {"export colour list", static_cast<int>(ControlId::kExportColourList), 1004},
    {"wizard colour list", static_cast<int>(ControlId::kWizardColourList), 1004},
    {"map info bottom-right latitude seconds", static_cast<int>(ControlId::kMapInfoBottomRightLatitudeSeconds), 1028},
    {"point speed unit", static_cast<int>(ControlId::kPointSpeedUnit), 1037},
    {"progress abort", static_cast<int>(ControlId::kProgressAbort), 1001},
    {"status bar", static_cast<int>(ControlId::kFrameStatusBar), 59393},
    {"about dialog", static_cast<int>(ResourceId::kDialogAbout), 100},
    {"export dialog", static_cast<int>(ResourceId::kDialogExport), 131},
    {"point info dialog", static_cast<int>(ResourceId::kDialogPointInfo), 159},
    {"toolbar", static_cast<int>(ResourceId::kToolBarMain), 128},
    {"icon", static_cast<int>(ResourceId::kIconApplication), 128},
    {"popup menu", static_cast<int>(ResourceId::kMenuViewPopup), 158},
    {"select cursor", static_cast<int>(ResourceId::kCursorSelect), 157},
};

// EXPECT lets one run report every sample that is off. The two recent-file rows fix both ends of a
// run, 57616 and, three further on, 57619.
TEST(ResourceNumbers, SampleMatchesTheResources) {
  for (const NumberCase& c : kNumbers) EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(CommandIds, ListHoldsEachCommandOnceInAscendingOrder) {
  EXPECT_TRUE(std::is_sorted(kAllCommandIds.begin(), kAllCommandIds.end()));
  // Looking at neighbours finds every repeat only because the list is sorted: in 5, 7, 5 the two
  // fives would go unnoticed.
  EXPECT_EQ(std::adjacent_find(kAllCommandIds.begin(), kAllCommandIds.end()), kAllCommandIds.end());
}

// IsCommandId names every enumerator (the compiler sees to that); the list
// must hold exactly the same commands.
TEST(CommandIds, ListAgreesWithTheRecognisedNumbers) {
  const std::set<int> listed = [] {
    std::set<int> s;
    for (CommandId id : kAllCommandIds) s.insert(static_cast<int>(id));
    return s;
  }();
  // This direction also covers listed commands that lie outside the two windows below.
  for (int value : listed) EXPECT_TRUE(IsCommandId(value)) << value;
  // Inside the windows the comparison works both ways: an unlisted number that IsCommandId accepts
  // fails just like a listed one that it refuses.
  for (int value = 32000; value < 34000; ++value) EXPECT_EQ(IsCommandId(value), listed.contains(value)) << value;
  for (int value = 57000; value < 62000; ++value) EXPECT_EQ(IsCommandId(value), listed.contains(value)) << value;
  EXPECT_FALSE(IsCommandId(0));
  EXPECT_FALSE(IsCommandId(-1));
}

TEST(DialogControls, NoNumberTwiceWithinOneDialog) {
  for (const DialogControls& dialog : kDialogControls) {
    // The set starts empty for each dialog, because the same number in two dialogs is allowed, as
    // with the two colour lists numbered 1004.
    std::set<int> seen;
    for (ControlId control : dialog.controls) {
      EXPECT_TRUE(seen.insert(static_cast<int>(control)).second)
          << "dialog " << static_cast<int>(dialog.dialog) << " control " << static_cast<int>(control);
    }
  }
}

TEST(DialogControls, EachDialogListedOnceWithItsNumberedControlsOnly) {
  std::set<int> dialogs;
  for (const DialogControls& dialog : kDialogControls) {
    EXPECT_TRUE(dialogs.insert(static_cast<int>(dialog.dialog)).second) << static_cast<int>(dialog.dialog);
    EXPECT_FALSE(dialog.controls.empty()) << static_cast<int>(dialog.dialog);
    for (ControlId control : dialog.controls) {
      const int value = static_cast<int>(control);
      // The upper bound is the number of kPointSpeedUnit in the sample table, so a control
      // numbered above it needs this range widened.
      EXPECT_TRUE(value == 1 || value == 2 || (value >= 1000 && value <= 1037))
          << "dialog " << static_cast<int>(dialog.dialog) << " control " << value;
    }
  }
}

// The wizard's corner page and the map information dialog show the same
// fields under the same numbers.
TEST(DialogControls, MapInfoDialogHasTheWizardCornerFields) {
  // The map information dialog has two controls more than the corner page, and they must come
  // after the shared ones because the loop compares position by position. The size check also
  // keeps the index inside both lists.
  ASSERT_EQ(controls::kWizardCorners.size() + 2, controls::kMapInfo.size());
  for (std::size_t i = 0; i < controls::kWizardCorners.size(); ++i) {
    EXPECT_EQ(static_cast<int>(controls::kWizardCorners[i]), static_cast<int>(controls::kMapInfo[i])) << i;
  }
}

}  // namespace
}  // namespace tessel::res
