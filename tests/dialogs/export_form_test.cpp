#include "tessel/dialogs/export_form.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "common/profile.h"

namespace tessel {
namespace {

// Answers from a queue (nothing: the user cancelled) and notes where each
// browse started.
class FakeBrowser : public common::FolderBrowser {
 public:
  std::optional<std::string> Browse(std::string_view title, std::string_view initialFolder) override {
    titles.emplace_back(title);
    starts.emplace_back(initialFolder);
    if (answers.empty()) return std::nullopt;
    std::optional<std::string> answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> titles;
  std::vector<std::string> starts;
};

using mapdata::ColorMode;

// The colour code the store writes to the profile.
int StoredColourCode(SettingsStore& settings, common::MemoryProfile& profile) {
  settings.Save();
  return profile.GetInt("Default Settings", "Bits per pixel", 0);
}

class ExportFormTest : public ::testing::Test {
 protected:
  common::MemoryProfile profile_;
  SettingsStore settings_{profile_};
};

struct SizeCase {
  imaging::Rect selection;
  std::optional<int> colourItem;
  bool database;
  std::string sizeText;
};

class ExportFormSize : public ExportFormTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ExportFormSize, SizeTextIsTheExactFileSize) {
  const SizeCase& c = GetParam();
  CExportForm form(settings_, c.selection);
  form.SetColourItem(c.colourItem);
  form.SetDatabase(c.database);
  EXPECT_EQ(form.SizeText(), c.sizeText);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportFormSize,
    ::testing::Values(
        // 58678 × 2 + 256 and (58678 + 8) × 2 + 334
        SizeCase{{0, 0, 480, 240}, 1, false, "117612 bytes"}, SizeCase{{0, 0, 480, 240}, 1, true, "117706 bytes"},
        // grayscale tiles are 8-bit tiles too
        SizeCase{{0, 0, 480, 240}, 2, false, "117612 bytes"},
        // one pixel past a tile starts another: 7742 × 2 + 256, (7742 + 8) × 2 + 334
        SizeCase{{0, 0, 241, 1}, 0, false, "15740 bytes"}, SizeCase{{0, 0, 241, 1}, 0, true, "15834 bytes"},
        // an offset selection of exactly one tile
        SizeCase{{10, 20, 250, 260}, 0, false, "7998 bytes"},
        // no colour chosen: the tiles count nothing, the record list still does
        SizeCase{{0, 0, 480, 240}, std::nullopt, false, "256 bytes"},
        SizeCase{{0, 0, 480, 240}, std::nullopt, true, "350 bytes"},
        // beyond the range of an int: the text still tells the truth (255 × 255 tiles of 8 bits)
        SizeCase{{0, 0, 61200, 61200}, 1, false, "3815537206 bytes"}));

struct StoredChoiceCase {
  int colorCode;
  int mapLayer;
  std::optional<int> colourItem;
  std::optional<int> layerItem;
};

class ExportFormStored : public ExportFormTest, public ::testing::WithParamInterface<StoredChoiceCase> {};

TEST_P(ExportFormStored, OpensOnTheStoredItemsOrNone) {
  const StoredChoiceCase& c = GetParam();
  profile_.WriteInt("Default Settings", "Bits per pixel", c.colorCode);
  SettingsStore settings(profile_);
  settings.mapLayer = c.mapLayer;
  const CExportForm form(settings, {0, 0, 1, 1});
  EXPECT_EQ(form.ColourItem(), c.colourItem);
  EXPECT_EQ(form.LayerItem(), c.layerItem);
  EXPECT_EQ(form.CanConfirm(), c.colourItem && c.layerItem);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportFormStored,
                         ::testing::Values(StoredChoiceCase{-8, 1, 2, 0}, StoredChoiceCase{1, 4, 0, 3},
                                           StoredChoiceCase{8, 2, 1, 1}, StoredChoiceCase{4, 0, std::nullopt, std::nullopt},
                                           StoredChoiceCase{0, 5, std::nullopt, std::nullopt},
                                           StoredChoiceCase{-1, -3, std::nullopt, std::nullopt}));

TEST_F(ExportFormTest, PathFollowsTheCheckBoxAtOnce) {
  settings_.outputFolder = "/maps";
  settings_.mapLayer = 3;
  settings_.SetExportForm(OutputForm::kPalmDatabase);
  CExportForm form(settings_, {0, 0, 100, 100});
  EXPECT_TRUE(form.Database());
  EXPECT_EQ(form.OutputPathText(), "/maps/map3.pdb");
  form.SetDatabase(false);
  EXPECT_EQ(form.OutputPathText(), "/maps/map3.mbp");
  form.SetLayerItem(0);
  EXPECT_EQ(form.OutputPathText(), "/maps/map1.mbp");
}

TEST_F(ExportFormTest, GrayscaleStoredThenMonochromeChosenStoresOne) {
  settings_.SetTileColour(ColorMode::kGrayscale);
  CExportForm form(settings_, {0, 0, 480, 240});
  ASSERT_EQ(form.ColourItem(), 2);
  form.SetColourItem(0);
  EXPECT_EQ(form.SizeText(), "15740 bytes");
  ASSERT_TRUE(form.Confirm());
  EXPECT_EQ(StoredColourCode(settings_, profile_), 1);
}

TEST_F(ExportFormTest, ConfirmStoresTheFourChoices) {
  settings_.outputFolder = "/maps";
  CExportForm form(settings_, {0, 0, 480, 240});
  form.SetColourItem(2);
  form.SetLayerItem(3);
  form.SetDatabase(true);
  FakeBrowser browser;
  browser.answers.push_back("/elsewhere");
  ASSERT_TRUE(form.ChooseFolder(browser));
  // nothing reaches the settings before OK
  EXPECT_EQ(settings_.TileColour(), ColorMode::kColour);
  EXPECT_EQ(settings_.mapLayer, 1);
  EXPECT_EQ(settings_.ExportForm(), OutputForm::kMapContainer);
  EXPECT_EQ(settings_.outputFolder, "/maps");
  ASSERT_TRUE(form.Confirm());
  EXPECT_EQ(settings_.TileColour(), ColorMode::kGrayscale);
  EXPECT_EQ(settings_.mapLayer, 4);
  EXPECT_EQ(settings_.ExportForm(), OutputForm::kPalmDatabase);
  EXPECT_EQ(settings_.outputFolder, "/elsewhere");
}

// The matching and the dithering open as stored, reach the settings only on
// OK, and give the preview its conversion as soon as they are chosen.
TEST_F(ExportFormTest, MatchingAndDitheringAreStoredOnlyOnOk) {
  settings_.SetTileColour(mapdata::ColorMode::kMonochrome);
  settings_.colourMatch = mapdata::ColourMatch::kLab;
  settings_.dither = mapdata::Dither::kDiffuse;
  {
    CExportForm form(settings_, {0, 0, 480, 240});
    EXPECT_EQ(form.Matching(), mapdata::ColourMatch::kLab);
    EXPECT_EQ(form.Dithering(), mapdata::Dither::kDiffuse);
    EXPECT_EQ(form.Conversion(),
              (mapdata::TileConversion{mapdata::ColorMode::kMonochrome, mapdata::ColourMatch::kLab, mapdata::Dither::kDiffuse}));
    form.SetMatching(mapdata::ColourMatch::kRgb);
    form.SetDithering(mapdata::Dither::kEdge);
    form.SetColourItem(1);
    EXPECT_EQ(form.Conversion(),
              (mapdata::TileConversion{mapdata::ColorMode::kColour, mapdata::ColourMatch::kRgb, mapdata::Dither::kEdge}));
    form.SetColourItem(std::nullopt);
    EXPECT_EQ(form.Conversion(), std::nullopt);
    // Cancel: the form goes without Confirm.
  }
  EXPECT_EQ(settings_.colourMatch, mapdata::ColourMatch::kLab);
  EXPECT_EQ(settings_.dither, mapdata::Dither::kDiffuse);
  CExportForm form(settings_, {0, 0, 480, 240});
  form.SetMatching(mapdata::ColourMatch::kRgb);
  form.SetDithering(mapdata::Dither::kEdge);
  // The size does not depend on them.
  EXPECT_EQ(form.SizeText(), "15740 bytes");
  ASSERT_TRUE(form.Confirm());
  EXPECT_EQ(settings_.colourMatch, mapdata::ColourMatch::kRgb);
  EXPECT_EQ(settings_.dither, mapdata::Dither::kEdge);
}

// The old dialog stored layer 0 (no item + 1) and left an unknown colour
// code in place, and the export then wrote map0 with a colour it has no
// tiles for: such a form cannot be confirmed.
TEST_F(ExportFormTest, NoLayerOrNoColourCannotBeConfirmed) {
  profile_.WriteInt("Default Settings", "Bits per pixel", 4);
  SettingsStore settings(profile_);
  settings.mapLayer = 7;
  CExportForm form(settings, {0, 0, 480, 240});
  EXPECT_EQ(form.OutputPathText(), "./map0.mbp");
  EXPECT_FALSE(form.Confirm());
  form.SetColourItem(1);
  EXPECT_FALSE(form.Confirm());
  EXPECT_EQ(StoredColourCode(settings, profile_), 4);
  EXPECT_EQ(settings.mapLayer, 7);
  form.SetLayerItem(1);
  EXPECT_TRUE(form.Confirm());
  EXPECT_EQ(StoredColourCode(settings, profile_), 8);
  EXPECT_EQ(settings.mapLayer, 2);
}

TEST_F(ExportFormTest, FolderButtonStartsFromTheStoredFolderEveryTime) {
  settings_.outputFolder = "/maps";
  CExportForm form(settings_, {0, 0, 480, 240});
  FakeBrowser browser;
  browser.answers = {std::string("/first"), std::nullopt, std::string("/second")};
  ASSERT_TRUE(form.ChooseFolder(browser));
  EXPECT_EQ(form.OutputFolder(), "/first");
  EXPECT_EQ(form.OutputPathText(), "/first/map1.mbp");
  // Cancel in the picker keeps the folder shown.
  EXPECT_FALSE(form.ChooseFolder(browser));
  EXPECT_EQ(form.OutputFolder(), "/first");
  ASSERT_TRUE(form.ChooseFolder(browser));
  EXPECT_EQ(form.OutputFolder(), "/second");
  EXPECT_EQ(browser.starts, (std::vector<std::string>{"/maps", "/maps", "/maps"}));
  EXPECT_EQ(browser.titles.front(), common::kFolderPickerTitle);
  // The dialog is cancelled: the form is dropped and nothing was stored.
  EXPECT_EQ(settings_.outputFolder, "/maps");
}

}  // namespace
}  // namespace tessel
