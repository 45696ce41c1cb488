/*
 * Runs the commands that save a region, recall one and edit the map information on a document
 * whose map is made from a small bitmap. Scripted dialogs answer at once from values set by the
 * test, and a scripted view holds the selection that the commands read and write. A test installs
 * the commands, opens an image, sets the script and executes a command; it then checks the
 * settings, the view and the document. The commands are looked up by id, so they must be installed
 * before they are executed.
 */
#include <gtest/gtest.h>

#include <deque>
#include <optional>

#include "common/profile.h"
#include "tessel/document/map_info_command.h"
#include "tessel/document/region_commands.h"
#include "tessel/document/tessel_doc.h"
#include "tessel/res/strings.h"
#include "tests/support/document_fixture.h"
#include "tests/support/recording_prompts.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace tessel {
namespace {

using common::PromptAnswer;
using res::CommandId;

// The selection is plain state shared by test and command: saving reads it, recalling replaces it.
// Centring moves nothing and is only logged, so a test can tell whether it was asked for.
class ScriptedView : public ViewPort {
 public:
  void CenterOnPixel(imaging::Point pixel) override { centres.push_back(pixel); }
  void CenterOnStoredCenter() override {}
  imaging::Rect Selection() const override { return selection; }
  void SetSelection(const imaging::Rect& rect) override { selection = rect; }
  imaging::Rect selection;
  std::vector<imaging::Point> centres;
};

// An unset name is returned as it is, which means no name was given.
class ScriptedNameDialog : public RegionNameDialogRunner {
 public:
  std::optional<std::string> Run() override {
    ++runs;
    return name;
  }
  std::optional<std::string> name;
  int runs = 0;
};

// Recalls the first item whose name is given, or cancels.
class ScriptedListDialog : public RegionListDialogRunner {
 public:
  bool Run(RegionListForm& form) override {
    // The check box has to be set before Recall, because Recall stores its state in the settings.
    if (scroll) form.scrollToCenter = *scroll;
    for (const RegionListForm::Item& item : form.Items()) {
      if (recall && item.name == *recall) return form.Recall(item.entry);
    }
    // Reached when no name is scripted and also when no item bears it. Cancel is called explicitly
    // because it, too, writes the packed list back.
    form.Cancel();
    return false;
  }
  std::optional<std::string> recall;
  std::optional<bool> scroll;
};

// Keeps the hints in the order they arrive, so a test can check both their kind and their number.
class HintLog : public DocumentObserver {
 public:
  void OnUpdate(UpdateHint hint) override { hints.push_back(hint); }
  void OnCommandStateChanged() override {}
  std::vector<UpdateHint> hints;
};

class ScriptedMapInfo : public MapInfoDialogRunner {
 public:
  bool Run(MapInfoForm& form) override {
    // Without texts the dialog counts as cancelled and the form is never applied.
    if (!texts) return false;
    // Apply gives a refusal or nothing, so its result is negated: true means that the values were
    // taken.
    return !form.Apply(*texts, layerIndex);
  }
  std::optional<CornerTexts> texts;
  int layerIndex = 0;
};

// A document with a map of one image of width × height pixels between 36 N,
// 139 E and 35.5 N, 140 E.
class RegionCommands : public ::testing::Test {
 protected:
  // A changed map is given up without saving when the next one opens.
  RegionCommands() { fixture_.saveChanges.otherwise = SaveChangesAnswer::kNo; }

  void OpenImage(int width, int height) {
    // The file is named after the width alone, so two images of one test need different widths to
    // be separate files.
    const std::filesystem::path image = dir_ / ("map" + std::to_string(width) + ".bmp");
    testsupport::WriteFile(image, testsupport::Bmp24(width, height, 0x336699));
    // The wizard's result is queued before the command that opens the wizard and takes it.
    fixture_.wizard.results.push_back(NewMapResult{image, {36.0, 139.0, 35.5, 140.0}, 1});
    // A new map, not joined to the open one.
    if (document_.Map() != nullptr) prompts_.QueueAnswer(PromptAnswer::kNo);
    document_.NewMapFromImage();
    ASSERT_NE(document_.Map(), nullptr);
    // Prompts and centring caused by the opening itself are dropped, so that a test sees only what
    // its own command does.
    prompts_.Clear();
    view_.centres.clear();
  }

  testsupport::TempFolder dir_;
  // Declared before the references below, which bind to its members.
  testsupport::DocumentFixture fixture_;
  SettingsStore& settings_ = fixture_.settings;
  testsupport::RecordingPrompts& prompts_ = fixture_.prompts;
  ScriptedView view_;
  ScriptedNameDialog nameDialog_;
  ScriptedListDialog listDialog_;
  ScriptedMapInfo mapInfo_;
  CTesselDoc& document_ = fixture_.doc;
};

// The conditions are added one at a time. Recall and map information need only a map, while saving
// also needs a view and a selection in it. The busy flag turns all three off even when everything
// else is met.
TEST_F(RegionCommands, EnablingFollowsTheMapTheSelectionAndTheBusyFlag) {
  InstallRegionCommands(document_, settings_, nameDialog_, listDialog_, prompts_);
  InstallMapInfoCommand(document_, mapInfo_);
  EXPECT_FALSE(document_.IsEnabled(CommandId::kRecallRegions));
  EXPECT_FALSE(document_.IsEnabled(CommandId::kEditMapInfo));
  OpenImage(100, 50);
  EXPECT_TRUE(document_.IsEnabled(CommandId::kRecallRegions));
  EXPECT_TRUE(document_.IsEnabled(CommandId::kEditMapInfo));
  EXPECT_FALSE(document_.IsEnabled(CommandId::kSaveRegion));  // no view
  document_.SetView(&view_);
  EXPECT_FALSE(document_.IsEnabled(CommandId::kSaveRegion));  // nothing selected
  view_.selection = {10, 10, 20, 20};
  EXPECT_TRUE(document_.IsEnabled(CommandId::kSaveRegion));
  document_.SetBusy(true);
  EXPECT_FALSE(document_.IsEnabled(CommandId::kSaveRegion));
  EXPECT_FALSE(document_.IsEnabled(CommandId::kRecallRegions));
  EXPECT_FALSE(document_.IsEnabled(CommandId::kEditMapInfo));
}

TEST_F(RegionCommands, ARegionSavedOnOneMapSelectsTheSameGroundOnAnother) {
  InstallRegionCommands(document_, settings_, nameDialog_, listDialog_, prompts_);
  document_.SetView(&view_);
  OpenImage(200, 100);
  view_.selection = {20, 10, 60, 30};
  nameDialog_.name = "Kanto";
  document_.Execute(CommandId::kSaveRegion);
  const SavedRegion saved = *settings_.GetRegion(0);
  EXPECT_EQ(saved.name, "Kanto");
  EXPECT_DOUBLE_EQ(saved.latitude1, 35.95);
  EXPECT_DOUBLE_EQ(saved.longitude1, 139.1);
  EXPECT_DOUBLE_EQ(saved.latitude2, 35.85);
  EXPECT_DOUBLE_EQ(saved.longitude2, 139.3);

  OpenImage(400, 200);  // twice the scale
  // Emptied so that the selection left from saving cannot be mistaken for the recalled one.
  view_.selection = {};
  listDialog_.recall = "Kanto";
  document_.Execute(CommandId::kRecallRegions);
  EXPECT_NEAR(view_.selection.left, 40, 1);
  EXPECT_NEAR(view_.selection.top, 20, 1);
  EXPECT_NEAR(view_.selection.right, 120, 1);
  EXPECT_NEAR(view_.selection.bottom, 60, 1);
  ASSERT_EQ(view_.centres.size(), 1u);
  EXPECT_NEAR(view_.centres[0].x, 80, 1);
  EXPECT_NEAR(view_.centres[0].y, 40, 1);
}

// The region has the corners of the whole map, so it selects all 200 × 100 pixels. The cleared
// check box prevents the centring and is stored as 0.
TEST_F(RegionCommands, WithoutScrollToCenterRecallOnlySelects) {
  InstallRegionCommands(document_, settings_, nameDialog_, listDialog_, prompts_);
  document_.SetView(&view_);
  OpenImage(200, 100);
  settings_.ReplaceRegion(0, {"A", 36.0, 139.0, 35.5, 140.0});
  listDialog_.recall = "A";
  listDialog_.scroll = false;
  document_.Execute(CommandId::kRecallRegions);
  EXPECT_EQ(view_.selection, (imaging::Rect{0, 0, 200, 100}));
  EXPECT_TRUE(view_.centres.empty());
  EXPECT_EQ(settings_.scrollToCenter, 0);
}

// Cancelling leaves the selection alone but still writes the list back, which moves the region
// from entry 3 to entry 0.
TEST_F(RegionCommands, CancelledListSetsNoSelection) {
  InstallRegionCommands(document_, settings_, nameDialog_, listDialog_, prompts_);
  document_.SetView(&view_);
  OpenImage(200, 100);
  settings_.ReplaceRegion(3, {"A", 36.0, 139.0, 35.5, 140.0});
  view_.selection = {1, 2, 3, 4};
  document_.Execute(CommandId::kRecallRegions);
  EXPECT_EQ(view_.selection, (imaging::Rect{1, 2, 3, 4}));
  EXPECT_EQ(settings_.GetRegion(0)->name, "A");  // written back packed
}

// The names differ only in letter case, so saving has to ask first. After No the old entry is
// unchanged and entry 1 is still free, so the region was not put elsewhere either. After Yes the
// entry takes the new spelling and the new corners; pixel row 0 lies at 36.0.
TEST_F(RegionCommands, NoOverwriteSavesNothing) {
  InstallRegionCommands(document_, settings_, nameDialog_, listDialog_, prompts_);
  document_.SetView(&view_);
  OpenImage(200, 100);
  settings_.ReplaceRegion(0, {"TOKYO", 1.0, 2.0, 3.0, 4.0});
  view_.selection = {0, 0, 10, 10};
  nameDialog_.name = "Tokyo";
  prompts_.QueueAnswer(PromptAnswer::kNo);
  document_.Execute(CommandId::kSaveRegion);
  EXPECT_EQ(*settings_.GetRegion(0), (SavedRegion{"TOKYO", 1.0, 2.0, 3.0, 4.0}));
  EXPECT_EQ(settings_.GetRegion(1)->name, "");
  prompts_.QueueAnswer(PromptAnswer::kYes);
  document_.Execute(CommandId::kSaveRegion);
  EXPECT_EQ(settings_.GetRegion(0)->name, "Tokyo");
  EXPECT_DOUBLE_EQ(settings_.GetRegion(0)->latitude1, 36.0);
}

// The flag is cleared first because opening the image may leave the document modified.
TEST_F(RegionCommands, MapInformationMarksTheDocumentModifiedOnlyAfterOk) {
  InstallMapInfoCommand(document_, mapInfo_);
  OpenImage(200, 100);
  document_.SetModifiedFlag(false);
  // The views hear of the new corners: they must draw the markers anew.
  HintLog hints;
  document_.Observers().Add(&hints);
  document_.Execute(CommandId::kEditMapInfo);  // cancelled
  EXPECT_FALSE(document_.IsModified());
  EXPECT_TRUE(hints.hints.empty());
  EXPECT_EQ(document_.Map()->GetCorners(), (GeoCorners{36.0, 139.0, 35.5, 140.0}));
  // Corners turned into field texts, the form in which the dialog hands them to Apply.
  CornerTexts texts = CornerTextsFor({-33.5, 151.0, -34.0, 151.5});
  mapInfo_.texts = texts;
  mapInfo_.layerIndex = 3;
  document_.Execute(CommandId::kEditMapInfo);
  // Exactly one hint for corners and layer together; the cancelled run before added none.
  EXPECT_EQ(hints.hints, std::vector<UpdateHint>{UpdateHint::kMapChanged});
  // The log is a local object, so it must leave the observers before the test ends.
  document_.Observers().Remove(&hints);
  EXPECT_TRUE(document_.IsModified());
  EXPECT_EQ(document_.Map()->GetCorners(), (GeoCorners{-33.5, 151.0, -34.0, 151.5}));
  // Layer index 3 stands for layer 4, as the index counts from 0.
  EXPECT_EQ(document_.Map()->GetLayer(), 4);
}

}  // namespace
}  // namespace tessel
