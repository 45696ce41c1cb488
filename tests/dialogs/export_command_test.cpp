/*
 * Runs the export command from selection to written file against a real document, settings store
 * and export form, with doubles for the window, the prompts, the dialog and the progress display.
 * A run checks the document, its view and the selection, opens the dialog, lets the form store its
 * choices in the settings, then writes tiles and reports after each. The fixture's members share
 * one settings store, so a test can prepare it before the run and read the choices back
 * afterwards. The map has to be opened before a run can get as far as the selection.
 */
#include "tessel/document/export_selection_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/profile.h"
#include "tessel/dialogs/export_form.h"
#include "tessel/document/app_commands.h"
#include "tessel/res/strings.h"
#include "tests/support/document_fixture.h"
#include "tests/support/recording_prompts.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using namespace testsupport;
using common::PromptIcon;
using res::CommandId;
using testsupport::RecordingPrompts;

// A container of one tile of 20 × 10 pixels over 36 N to 35 N, 139 E to
// 140 E, of layer 2.
std::vector<std::uint8_t> ContainerBytes() {
  // The tile is made first because the header needs its size in bytes.
  const std::vector<std::uint8_t> tile = Bmp8(20, 10, [](int x, int y) { return static_cast<std::uint8_t>(x + y); });
  std::vector<std::uint8_t> file =
      ContainerHeader(static_cast<std::uint32_t>(tile.size()), "36.0", "139.0", "35.0", "140.0", 1, 1, 20, 10, 8, 2);
  file.insert(file.end(), tile.begin(), tile.end());
  return file;
}

// The dialog as the user works it: the real form, a script of choices,
// then OK or Cancel.
class ScriptedDialog : public ExportDialogPort {
 public:
  explicit ScriptedDialog(SettingsStore& settings) : settings_(settings) {}
  bool RunExportDialog(const imaging::Rect& selection) override {
    selections.push_back(selection);
    CExportForm form(settings_, selection);
    // Items count from zero and layers from one, so item 1 is noted as layer 2 and no item as 0.
    // This is read before the script can change it.
    proposedLayers.push_back(form.LayerItem().value_or(-1) + 1);
    if (script) script(form);
    // When ok is false, Confirm is not called, so the choices of the script stay out of the
    // settings.
    return ok && form.Confirm();
  }
  std::function<void(CExportForm&)> script;
  bool ok = true;
  std::vector<imaging::Rect> selections;
  std::vector<int> proposedLayers;

 private:
  SettingsStore& settings_;
};

// Looks at the document while the export runs, after every tile, and stops
// after a given tile when asked to.
class WatchingProgress : public ExportProgress {
 public:
  void Begin() override {
    ++begins;
    Look();
  }
  bool Report(int percent) override {
    percents.push_back(percent);
    Look();
    // The percentage is stored before the count is compared: with stopAfter at 1 the first report
    // gives 1 < 1, which is false and asks the export to stop. Without a value it goes on to the
    // end.
    return !stopAfter || static_cast<int>(percents.size()) < *stopAfter;
  }
  void End() override { ++ends; }

  std::function<void()> look;
  std::optional<int> stopAfter;
  std::vector<int> percents;
  int begins = 0;
  int ends = 0;

 private:
  void Look() {
    if (look) look();
  }
};

class ExportCommandTest : public ::testing::Test {
 protected:
  ExportCommandTest() {
    doc_.SetView(&window_);
    WriteFile(dir_ / "map.mbp", ContainerBytes());
    fs::create_directory(dir_ / "out");
    settings_.outputFolder = (dir_ / "out").string();
    // Gives the document the same doubles that Run passes directly, so both routes leave their
    // traces in the same place.
    AttachExportCommand(doc_, settings_, {&prompts_, &dialog_, &progress_});
  }

  void Open() {
    ASSERT_TRUE(doc_.OnOpenDocument(dir_ / "map.mbp"));
    // Drops whatever opening the map may have prompted, so that a test sees just the messages of
    // the export.
    prompts_.Clear();
  }

  ExportCommandResult Run() { return RunExportCommand(doc_, settings_, {&prompts_, &dialog_, &progress_}); }

  testsupport::TempFolder dir_;
  testsupport::DocumentFixture fixture_;
  FakeWindow& window_ = fixture_.window;
  RecordingPrompts& prompts_ = fixture_.prompts;
  SettingsStore& settings_ = fixture_.settings;
  CTesselDoc& doc_ = fixture_.doc;
  // Members are built in the order of declaration: the fixture comes before the references into
  // it, and those before the dialog and app_, which use them.
  ScriptedDialog dialog_{settings_};
  WatchingProgress progress_;
  AppCommands app_{settings_, doc_, fixture_.openChooser};
};

TEST_F(ExportCommandTest, EmptySelectionAsksForOneAndOpensNoDialog) {
  Open();
  // One rectangle is all zero, one has no width, and one is inverted, with its bottom at 5 above
  // its top at 10.
  for (const imaging::Rect empty : {imaging::Rect{}, imaging::Rect{10, 10, 10, 50}, imaging::Rect{10, 10, 50, 5}}) {
    window_.selection = empty;
    prompts_.Clear();
    EXPECT_EQ(Run(), ExportCommandResult::kNoSelection);
    ASSERT_EQ(prompts_.Entries().size(), 1u);
    EXPECT_EQ(prompts_.Entries()[0].text, res::text::kSelectRegionFirst);
  }
  EXPECT_TRUE(dialog_.selections.empty());
  EXPECT_FALSE(doc_.IsBusy());
}

TEST_F(ExportCommandTest, WithoutMapOrViewNothingHappens) {
  window_.selection = {0, 0, 10, 10};
  EXPECT_EQ(Run(), ExportCommandResult::kNothing);
  Open();
  doc_.SetView(nullptr);
  EXPECT_EQ(Run(), ExportCommandResult::kNothing);
  EXPECT_TRUE(prompts_.Entries().empty());
  EXPECT_TRUE(dialog_.selections.empty());
}

TEST_F(ExportCommandTest, CancelledDialogLeavesTheMapsLayerProposedAndWritesNothing) {
  Open();
  // Differs from the layer 2 of the map, which shows that the command puts the map's layer into
  // the settings before the dialog opens. It stays there after Cancel.
  settings_.mapLayer = 4;
  window_.selection = {1, 2, 15, 9};
  dialog_.ok = false;
  EXPECT_EQ(Run(), ExportCommandResult::kDialogCancelled);
  EXPECT_EQ(dialog_.proposedLayers, std::vector<int>{2});
  ASSERT_EQ(dialog_.selections.size(), 1u);
  EXPECT_EQ(dialog_.selections[0].left, 1);
  EXPECT_EQ(dialog_.selections[0].bottom, 9);
  EXPECT_EQ(settings_.mapLayer, 2);
  EXPECT_EQ(progress_.begins, 0);
  EXPECT_TRUE(testsupport::TempFolder::Entries(dir_ / "out").empty());
}

// How the export ends, and what the user sees of it; the flag is down
// afterwards in every case and was up from the first tile to the last.
struct EndingCase {
  const char* name;
  std::optional<int> stopAfter;  // the abort button, after this many tiles
  bool folderMissing;            // the file cannot be created
  ExportCommandResult result;
  std::vector<std::string> messages;
  bool written;
};

class ExportCommandEnding : public ExportCommandTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(ExportCommandEnding, BusyOnlyWhileTheExportRuns) {
  const EndingCase& c = GetParam();
  Open();
  // Tiles are 240 pixels wide, so 481 makes 240 + 240 + 1.
  window_.selection = {0, 0, 481, 10};  // three tiles
  dialog_.script = [](CExportForm& form) {
    form.SetColourItem(0);
    form.SetLayerItem(2);
  };
  // Must be set before the run, since the form takes its folder from the settings when it is
  // built.
  if (c.folderMissing) settings_.outputFolder = (dir_ / "gone").string();
  progress_.stopAfter = c.stopAfter;
  std::vector<bool> busy, closable, exportEnabled, saveAsEnabled;
  std::vector<OpenResult> opens;
  // Called at the start and after each report, it adds one entry to each list, so the same index
  // in all of them means the same moment.
  progress_.look = [&] {
    busy.push_back(doc_.IsBusy());
    // Joined with "or" so that a single true from either side fails the check below; the next but
    // one line does the same.
    closable.push_back(doc_.CanCloseFrame() || app_.CanExit());
    exportEnabled.push_back(doc_.IsEnabled(CommandId::kExportSelection));
    saveAsEnabled.push_back(doc_.IsEnabled(CommandId::kFileSaveAs) || doc_.IsEnabled(CommandId::kSelectAll));
    opens.push_back(app_.OpenDocumentFile(dir_ / "map.mbp"));
  };

  EXPECT_EQ(Run(), c.result);
  EXPECT_FALSE(doc_.IsBusy());
  EXPECT_EQ(prompts_.Texts(), c.messages);
  if (c.result == ExportCommandResult::kWriteError) {
    EXPECT_EQ(prompts_.Entries().back().icon, PromptIcon::kError);
  }
  // A file that cannot be created fails before the first tile.
  EXPECT_EQ(busy.empty(), c.folderMissing);
  for (std::size_t i = 0; i < busy.size(); ++i) {
    EXPECT_TRUE(busy[i]);
    EXPECT_FALSE(closable[i]);
    EXPECT_FALSE(exportEnabled[i]);
    EXPECT_FALSE(saveAsEnabled[i]);
    EXPECT_EQ(opens[i], OpenResult::kRefused);
  }
  EXPECT_EQ(progress_.begins, progress_.ends);
  // Layer item 2 is layer 3, hence map3. An aborted export must leave no partial file under that
  // name.
  EXPECT_EQ(fs::exists(dir_ / "out" / "map3.mbp"), c.written);
  // The command is ready again, and the document unchanged.
  EXPECT_TRUE(doc_.IsEnabled(CommandId::kExportSelection));
  EXPECT_FALSE(doc_.IsModified());
}

// An aborted run also returns kExported; the message and the absent file are what tell it from a
// finished one.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportCommandEnding,
    ::testing::Values(EndingCase{"Written", std::nullopt, false, ExportCommandResult::kExported, {}, true},
                      EndingCase{"Aborted", 1, false, ExportCommandResult::kExported,
                                 {std::string(res::text::kExportCancelled)}, false},
                      EndingCase{"CannotCreate", std::nullopt, true, ExportCommandResult::kWriteError,
                                 {std::string(res::text::kExportWriteError)}, false}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return info.param.name; });

TEST_F(ExportCommandTest, WritesTheChosenFileAndTheMapKeepsItsLayer) {
  Open();
  ASSERT_EQ(doc_.Map()->GetLayer(), 2);
  // One pixel past the first tile makes two tiles, hence the reports of 50 and 100 percent.
  window_.selection = {0, 0, 241, 1};
  dialog_.script = [](CExportForm& form) {
    form.SetColourItem(0);
    form.SetLayerItem(2);
    form.SetDatabase(true);
  };
  EXPECT_EQ(Run(), ExportCommandResult::kExported);
  EXPECT_TRUE(prompts_.Entries().empty());
  EXPECT_EQ(progress_.percents, (std::vector<int>{50, 100}));
  const std::vector<std::uint8_t> bytes = ReadFile(dir_ / "out" / "map3.pdb");
  ASSERT_EQ(bytes.size(), 15834u);  // (7742 + 8) × 2 + 334, as the dialog said
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "map3");
  // 78 bytes of database header and 8 for each of two records come first, then the 256-byte header
  // block; the layer is at offset 173 in that block, counted from zero.
  EXPECT_EQ(bytes[78 + 16 + 173], 3);  // the layer byte of the header block after the record list
  // The chosen layer has passed to the open map, which was 2 before the run, without marking the
  // document as modified.
  EXPECT_EQ(doc_.Map()->GetLayer(), 3);
  EXPECT_FALSE(doc_.IsModified());
  EXPECT_EQ(settings_.TileColour(), mapdata::ColorMode::kMonochrome);
  EXPECT_EQ(settings_.ExportForm(), OutputForm::kPalmDatabase);
  EXPECT_EQ(settings_.mapLayer, 3);
}

// The matching and the dithering chosen in the dialog make the tiles.
TEST_F(ExportCommandTest, TheChosenMatchingAndDitheringMakeTheTiles) {
  Open();
  window_.selection = {0, 0, 20, 10};
  dialog_.script = [](CExportForm& form) {
    form.SetColourItem(1);
    form.SetLayerItem(0);
    form.SetMatching(mapdata::ColourMatch::kLab);
    form.SetDithering(mapdata::Dither::kEdge);
  };
  EXPECT_EQ(Run(), ExportCommandResult::kExported);
  EXPECT_EQ(settings_.colourMatch, mapdata::ColourMatch::kLab);
  EXPECT_EQ(settings_.dither, mapdata::Dither::kEdge);
  // Builds the expected tile apart from the command: the map is drawn on a filled canvas of a full
  // tile, though the selection covers just 20 × 10 of it, and converted with the choices of the
  // script.
  imaging::Canvas canvas(240, 240, imaging::kCanvasFill);
  DrawReport drawn;
  ASSERT_TRUE(doc_.Map()->Draw(canvas, {0, 0, 240, 240}, {0, 0}, drawn));
  std::vector<std::uint8_t> tile;
  mapdata::MakeTileFile(canvas.View(), {mapdata::ColorMode::kColour, mapdata::ColourMatch::kLab, mapdata::Dither::kEdge},
                        tile);
  const std::vector<std::uint8_t> bytes = ReadFile(dir_ / "out" / "map1.mbp");
  // A container holds 256 bytes of header and then, here, its one tile.
  ASSERT_EQ(bytes.size(), 256 + tile.size());
  EXPECT_TRUE(std::equal(tile.begin(), tile.end(), bytes.begin() + 256));
  // Not the format's rule's tile: the choice made a difference.
  EXPECT_NE(tile, mapdata::MakeTileFile(canvas.View(), mapdata::ColorMode::kColour));
}

TEST_F(ExportCommandTest, TheDocumentRunsTheCommandOnlyWhenItIsEnabled) {
  Open();
  window_.selection = {0, 0, 20, 10};
  dialog_.ok = false;
  // While busy, both routes must stop before the dialog: Execute on the document and the direct
  // call.
  doc_.SetBusy(true);
  EXPECT_FALSE(doc_.IsEnabled(CommandId::kExportSelection));
  doc_.Execute(CommandId::kExportSelection);
  EXPECT_EQ(Run(), ExportCommandResult::kNothing);
  EXPECT_TRUE(dialog_.selections.empty());
  doc_.SetBusy(false);
  ASSERT_TRUE(doc_.IsEnabled(CommandId::kExportSelection));
  // Reaches the dialog through the command attached in the fixture's constructor; ok is false, so
  // nothing gets written.
  doc_.Execute(CommandId::kExportSelection);
  EXPECT_EQ(dialog_.selections.size(), 1u);
}

}  // namespace
}  // namespace tessel
