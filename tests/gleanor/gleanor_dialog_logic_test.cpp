/*
 * Drives the dialog logic without a window. The fixture owns the settings, a fake view, scripted
 * pickers and recorded prompts, and the logic works on these same objects, so a test can edit
 * fields as a user would and read the effects afterwards. OnInitDialog runs first because it fills
 * the view from the settings; edits made before it would be overwritten.
 */
#include "gleanor/gleanor_dialog_logic.h"

#include <gtest/gtest.h>

#include <vector>

#include "gleanor/messages.h"
#include "tests/support/recording_prompts.h"

namespace gleanor {
namespace {

// Records what the logic does to the window.
class FakeView : public GleanorDialogView {
 public:
  DialogFields GetFields() override { return fields; }
  void SetFields(const DialogFields& f) override {
    fields = f;
    ++shows;
  }
  void EnableControl(ControlId id, bool enable) override { calls.push_back({id, enable}); }
  // Logged in the same list as the enable calls, so a single comparison also checks where the
  // repaint falls among them.
  void RepaintNow() override { calls.push_back({ControlId{0}, true}); }

  struct Call {
    ControlId id;
    bool enable;
    friend bool operator==(const Call&, const Call&) = default;
  };
  DialogFields fields;
  int shows = 0;
  std::vector<Call> calls;  // id 0: a repaint
};

class ScriptedFolders : public common::FolderBrowser {
 public:
  std::optional<std::string> Browse(std::string_view, std::string_view initial) override {
    // Copied into a string, because the view passed in need not outlive the call.
    asked = initial;
    return answer;
  }
  // Empty until a test sets it, which plays the user pressing Cancel.
  std::optional<std::string> answer;
  std::string asked;
};

class ScriptedFiles : public common::SaveFileChooser {
 public:
  std::optional<std::string> ChooseSaveFile(const common::SaveFileRequest& r) override {
    request = r;
    return answer;
  }
  std::optional<std::string> answer;
  common::SaveFileRequest request;
};

class DialogLogicTest : public ::testing::Test {
 protected:
  // The logic works on the fixture's members, so a test can change them after this call and still
  // be heard. Tests that never reach OnConvert pass nullptr.
  GleanorDialogLogic MakeLogic(ConvertFunction convert) {
    return GleanorDialogLogic(settings, view, prompts, folders, files, std::move(convert));
  }
  // The last value is the check box as a number: 0 shows it clear, 1 ticked.
  GleanorSettings settings{"/maps/area", "/maps/out.mbp", 0};
  FakeView view;
  testsupport::RecordingPrompts prompts;
  ScriptedFolders folders;
  ScriptedFiles files;
};

TEST_F(DialogLogicTest, InitShowsTheSettings) {
  settings.createPdbFile = 1;
  auto logic = MakeLogic(nullptr);
  logic.OnInitDialog();
  EXPECT_EQ(view.fields, (DialogFields{"/maps/area", "/maps/out.mbp", true}));
}

TEST_F(DialogLogicTest, ConvertDisablesInOrderStoresTheFieldsThenEnablesInOrder) {
  std::vector<FakeView::Call> callsDuringConversion;
  GleanorSettings seen;
  OutputForm form = OutputForm::kMapContainer;
  auto logic = MakeLogic([&](std::string_view, std::string_view, OutputForm f) {
    // Taken inside the conversion, this copy holds just the calls made before it, which separates
    // disabling from enabling. Copying the settings here likewise shows that they were stored
    // before the conversion began.
    callsDuringConversion = view.calls;
    seen = settings;
    form = f;
    return ConversionResult{true, "", 100};
  });
  logic.OnInitDialog();
  // All three fields differ from the fixture's settings, so the values seen during the conversion
  // can only have come from the view.
  view.fields = {"/maps/typed", "/maps/map1.pdb", true};  // edited, not yet taken

  EXPECT_TRUE(logic.OnConvert());

  using C = FakeView::Call;
  const ControlId repaint{0};
  const std::vector<C> disabled = {{ControlId::BrowseFolder, false}, {ControlId::BrowseOutput, false},
                                   {ControlId::Convert, false},      {ControlId::Close, false},
                                   {ControlId::CreatePdb, false},    {ControlId::MapFolder, false},
                                   {ControlId::OutputFile, false},   {repaint, true}};
  EXPECT_EQ(callsDuringConversion, disabled);
  std::vector<C> all = disabled;
  // Enabling is not the disabling order reversed: Convert and Close come first, and BrowseOutput
  // comes before BrowseFolder.
  for (C c : std::vector<C>{{ControlId::Convert, true},      {ControlId::Close, true},
                            {ControlId::CreatePdb, true},    {ControlId::BrowseOutput, true},
                            {ControlId::BrowseFolder, true}, {ControlId::MapFolder, true},
                            {ControlId::OutputFile, true},   {repaint, true}}) {
    all.push_back(c);
  }
  EXPECT_EQ(view.calls, all);
  EXPECT_EQ(seen, (GleanorSettings{"/maps/typed", "/maps/map1.pdb", 1}));
  EXPECT_EQ(form, OutputForm::kPalmDatabase);
  EXPECT_TRUE(prompts.Entries().empty());  // success is silent
}

TEST_F(DialogLogicTest, FailedConversionShowsItsMessageOnceKeepsTheFieldsAndEnablesAgain) {
  auto logic = MakeLogic([](std::string_view, std::string_view, OutputForm) {
    return ConversionResult{false, std::string(text::kMapInfoUnreadable), 0};
  });
  logic.OnInitDialog();
  view.fields.outputFile = "/maps/other.mbp";
  EXPECT_FALSE(logic.OnConvert());
  // Comparing with a one-element list also fails if the message is shown twice.
  EXPECT_EQ(prompts.Texts(), std::vector<std::string>{std::string(text::kMapInfoUnreadable)});
  EXPECT_EQ(settings.outputFile, "/maps/other.mbp");  // kept although the conversion failed
  EXPECT_EQ(view.fields.outputFile, "/maps/other.mbp");
  // Must stop the test here: with fewer than two calls, the unsigned size() - 2 below would wrap
  // round to a huge index.
  ASSERT_GE(view.calls.size(), 2u);
  // The repaint is the last entry, so the one before it is the last control enabled.
  EXPECT_EQ(view.calls[view.calls.size() - 2], (FakeView::Call{ControlId::OutputFile, true}));
}

TEST_F(DialogLogicTest, FolderPickerOpensOnTheTypedFolderAndCancelKeepsIt) {
  auto logic = MakeLogic(nullptr);
  logic.OnInitDialog();
  view.fields.mapFolder = "/maps/typed";
  logic.OnBrowseFolder();
  EXPECT_EQ(folders.asked, "/maps/typed");
  EXPECT_EQ(view.fields.mapFolder, "/maps/typed");

  folders.answer = "/maps/chosen";
  logic.OnBrowseFolder();
  EXPECT_EQ(view.fields.mapFolder, "/maps/chosen");
  EXPECT_EQ(settings.mapFolder, "/maps/area");  // the settings change only on convert or close
}

TEST_F(DialogLogicTest, SaveDialogFollowsTheCheckBoxAsItIsNow) {
  auto logic = MakeLogic(nullptr);
  logic.OnInitDialog();
  // The stored setting is still 0, so the .pdb request below can only come from the check box.
  view.fields.createPdb = true;
  files.answer = "/maps/map2.pdb";
  logic.OnBrowseOutput();
  EXPECT_EQ(files.request.initialPath, "/maps/out.mbp");
  EXPECT_EQ(files.request.defaultExtension, ".pdb");
  EXPECT_EQ(files.request.filter, "pdbﾌｧｲﾙ(*.pdb)|*.pdb|");
  EXPECT_EQ(view.fields.outputFile, "/maps/map2.pdb");

  // The output path now ends in .pdb, yet .mbp is expected: the check box decides the extension,
  // not the path.
  view.fields.createPdb = false;
  files.answer.reset();
  logic.OnBrowseOutput();
  EXPECT_EQ(files.request.defaultExtension, ".mbp");
  EXPECT_EQ(files.request.filter, "Orvanta2ﾏｯﾌﾟﾌｧｲﾙ(*.mbp)|*.mbp|");
  EXPECT_EQ(view.fields.outputFile, "/maps/map2.pdb");  // Cancel leaves it
}

TEST_F(DialogLogicTest, CloseTakesTheFieldsIntoTheSettings) {
  auto logic = MakeLogic(nullptr);
  logic.OnInitDialog();
  view.fields = {"/a", "/b/map4.pdb", true};
  logic.OnClose();
  EXPECT_EQ(settings, (GleanorSettings{"/a", "/b/map4.pdb", 1}));
}

}  // namespace
}  // namespace gleanor
