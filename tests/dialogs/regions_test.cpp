/*
 * Checks the rules for saved regions: when two names are the same, which entry a new region takes,
 * how the list form deletes, recalls and packs, and how pixels turn into degrees and back.
 * ChooseRegionEntry looks for an equal name first, then for a free entry, and asks or refuses
 * through the prompts. The list form edits a working copy, and both Cancel and a successful Recall
 * write it back to the settings. The conversion tests use maps without tiles, since only size and
 * corners count.
 */
#include <gtest/gtest.h>

#include "common/profile.h"
#include "tessel/dialogs/regions.h"
#include "tessel/res/strings.h"
#include "tests/support/recording_prompts.h"
#include "frame_map.h"

namespace tessel {
namespace {

using common::PromptAnswer;
using testsupport::RecordingPrompts;
namespace text = res::text;

struct NameCase {
  const char* a;
  const char* b;
  bool same;
};

// Inside tessel the plain name testing means tessel::testing from frame_map.h, so the one of
// GoogleTest needs the leading colons.
class RegionNames : public ::testing::TestWithParam<NameCase> {};

// Compared in both directions, because the order of the two names must not matter.
TEST_P(RegionNames, IgnoreTheCaseOfLatinLettersOnly) {
  EXPECT_EQ(SameRegionName(GetParam().a, GetParam().b), GetParam().same);
  EXPECT_EQ(SameRegionName(GetParam().b, GetParam().a), GetParam().same);
}

// Full-width letters match their own other case but not the ordinary letters, and "Ä" is not
// folded. "[" and "{" are as far apart as "A" and "a", so they catch a comparison that shifts
// characters beyond Z.
INSTANTIATE_TEST_SUITE_P(Table, RegionNames,
                         ::testing::Values(NameCase{"Tokyo", "TOKYO", true}, NameCase{"tokyo", "tokyo", true},
                                           NameCase{"ｔｏｋｙｏ", "ＴＯＫＹＯ", true}, NameCase{"東京", "東京", true},
                                           NameCase{"東京", "京都", false}, NameCase{"Tokyo", "Tokyo ", false},
                                           NameCase{"Tokyo", "Tokyo2", false}, NameCase{"Ｔokyo", "tokyo", false},
                                           NameCase{"Ä", "ä", false}, NameCase{"[", "{", false},
                                           NameCase{"", "", true}));

class RegionStore : public ::testing::Test {
 protected:
  // Replaces the whole entry. The latitude serves as a mark that shows whether the data moved
  // along with the name.
  void Name(int entry, const char* name, double latitude1 = 0.0) {
    SavedRegion region;
    region.name = name;
    region.latitude1 = latitude1;
    settings_.ReplaceRegion(entry, region);
  }
  void FillAll() {
    for (int i = 0; i < SettingsStore::kRegionCount; ++i) Name(i, ("R" + std::to_string(i)).c_str());
  }
  std::string NameOf(int entry) const { return settings_.GetRegion(entry)->name; }

  common::MemoryProfile profile_;
  SettingsStore settings_{profile_};
  RecordingPrompts prompts_;
};

// Yes returns the entry that already has the name, 3, although entry 1 is free; No returns nothing
// instead of choosing another entry.
TEST_F(RegionStore, TheSameNameInOtherLettersAsksBeforeOverwriting) {
  Name(0, "Osaka");
  Name(3, "TOKYO");
  prompts_.QueueAnswer(PromptAnswer::kYes);
  EXPECT_EQ(ChooseRegionEntry(RegionsOf(settings_), "Tokyo", prompts_), 3);
  prompts_.QueueAnswer(PromptAnswer::kNo);
  EXPECT_EQ(ChooseRegionEntry(RegionsOf(settings_), "Tokyo", prompts_), std::nullopt);
  EXPECT_EQ(prompts_.Texts(), (std::vector<std::string>{std::string(text::kRegionNameTaken),
                                                        std::string(text::kRegionNameTaken)}));
  EXPECT_EQ(prompts_.Entries()[0].kind, RecordingPrompts::Kind::kAsk);
  EXPECT_EQ(prompts_.Entries()[0].icon, common::PromptIcon::kInformation);
}

// Entry 2 is the gap between B and D, so it is taken before the entries behind D, and no question
// is asked.
TEST_F(RegionStore, ANewNameTakesTheLowestFreeEntry) {
  Name(0, "A");
  Name(1, "B");
  Name(3, "D");
  EXPECT_EQ(ChooseRegionEntry(RegionsOf(settings_), "C", prompts_), 2);
  EXPECT_TRUE(prompts_.Entries().empty());
}

// The search for an equal name comes before the check for room: "r19" matches R19 and can be
// overwritten even in a full list. A new name gets a message without a choice, hence kShow and not
// kAsk.
TEST_F(RegionStore, AFullListRefusesANewNameButOffersAnExistingOne) {
  FillAll();
  EXPECT_EQ(ChooseRegionEntry(RegionsOf(settings_), "New", prompts_), std::nullopt);
  ASSERT_EQ(prompts_.Texts(), std::vector<std::string>{std::string(text::kRegionListFull)});
  EXPECT_EQ(prompts_.Entries()[0].kind, RecordingPrompts::Kind::kShow);
  prompts_.Clear();
  prompts_.QueueAnswer(PromptAnswer::kYes);
  EXPECT_EQ(ChooseRegionEntry(RegionsOf(settings_), "r19", prompts_), 19);
  EXPECT_EQ(prompts_.Texts(), std::vector<std::string>{std::string(text::kRegionNameTaken)});
}

// A single space counts as a name; nothing is trimmed before the check.
TEST(RegionName, OnlyAnEmptyNameIsRefused) {
  EXPECT_EQ(RegionNameRefusal(""), text::kRegionNameEmpty);
  EXPECT_FALSE(RegionNameRefusal(" "));
  EXPECT_FALSE(RegionNameRefusal("東京"));
}

TEST_F(RegionStore, ListShowsTheNamedEntriesInIndexOrder) {
  Name(4, "E");
  Name(1, "B");
  RegionListForm form(settings_, prompts_);
  EXPECT_EQ(form.Items(), (std::vector<RegionListForm::Item>{{"B", 1}, {"E", 4}}));
}

// Delete takes the entry number, not the row in the list. Until the form closes, the numbers stay
// as they are, so B is still 1 after A has gone. Packing happens on writing back: B moves to 0
// with its latitude 11, C to 1, and entry 2 is left blank. Cancel keeps the deletion but not the
// changed check box.
TEST_F(RegionStore, DeletionIsKeptAfterCancelAndTheEntriesArePacked) {
  Name(0, "A", 10.0);
  Name(1, "B", 11.0);
  Name(2, "C", 12.0);
  settings_.scrollToCenter = 1;
  RegionListForm form(settings_, prompts_);
  prompts_.QueueAnswer(PromptAnswer::kYes);
  ASSERT_TRUE(form.Delete(0));
  EXPECT_EQ(prompts_.Texts(), std::vector<std::string>{"選択した領域「A」を削除します"});
  EXPECT_EQ(prompts_.Entries()[0].icon, common::PromptIcon::kInformation);
  // Only the working copy has changed so far.
  EXPECT_EQ(NameOf(0), "A");
  EXPECT_EQ(form.Items(), (std::vector<RegionListForm::Item>{{"B", 1}, {"C", 2}}));
  form.scrollToCenter = false;
  form.Cancel();
  EXPECT_EQ(NameOf(0), "B");
  EXPECT_EQ(settings_.GetRegion(0)->latitude1, 11.0);
  EXPECT_EQ(NameOf(1), "C");
  EXPECT_EQ(*settings_.GetRegion(2), SavedRegion{});
  EXPECT_EQ(settings_.scrollToCenter, 1);
  EXPECT_FALSE(form.Result());
}

TEST_F(RegionStore, DeleteAnsweredNoKeepsTheEntry) {
  Name(0, "A");
  RegionListForm form(settings_, prompts_);
  prompts_.QueueAnswer(PromptAnswer::kNo);
  EXPECT_FALSE(form.Delete(0));
  EXPECT_EQ(form.Items().size(), 1u);
}

// Recall is given the old number 9 and returns J, while the write-back moves F from 5 to 0 and J
// from 9 to 1. Unlike Cancel, it stores the check box.
TEST_F(RegionStore, RecallStoresTheCheckBoxAndPacksToo) {
  Name(5, "F", 15.0);
  Name(9, "J", 19.0);
  settings_.scrollToCenter = 1;
  RegionListForm form(settings_, prompts_);
  EXPECT_TRUE(form.scrollToCenter);
  form.scrollToCenter = false;
  ASSERT_TRUE(form.Recall(9));
  ASSERT_TRUE(form.Result());
  EXPECT_EQ(form.Result()->name, "J");
  EXPECT_EQ(form.Result()->latitude1, 19.0);
  EXPECT_EQ(settings_.scrollToCenter, 0);
  EXPECT_EQ(NameOf(0), "F");
  EXPECT_EQ(NameOf(1), "J");
  EXPECT_EQ(NameOf(5), "");
}

// Free entries and numbers outside the list, -1 and 20, are refused alike, and the form keeps no
// result.
TEST_F(RegionStore, RecallOfAFreeEntryDoesNothing) {
  RegionListForm form(settings_, prompts_);
  EXPECT_FALSE(form.Recall(0));
  EXPECT_FALSE(form.Recall(20));
  EXPECT_FALSE(form.Recall(-1));
  EXPECT_FALSE(form.Result());
}

TEST(RegionPixelsOfMaps, ARegionSelectsTheSameGroundOnAMapOfAnotherScale) {
  // 1000 × 500 pixels and 2000 × 1000 pixels over the same degree or so.
  const testing::FrameMap first(1000, 500, {36.0, 139.0, 35.5, 140.0});
  // A pixel is 0.001° on the first map and 0.0005° here, so left 100 becomes 139.1 and then
  // 0.1/0.0005 = 200.
  const testing::FrameMap second(2000, 1000, {36.0, 139.0, 35.5, 140.0});
  const SavedRegion region = RegionFromPixels(first, {100, 50, 300, 250}, "Here");
  EXPECT_EQ(region.name, "Here");
  EXPECT_DOUBLE_EQ(region.latitude1, 35.95);
  EXPECT_DOUBLE_EQ(region.longitude1, 139.1);
  EXPECT_DOUBLE_EQ(region.latitude2, 35.75);
  EXPECT_DOUBLE_EQ(region.longitude2, 139.3);
  const imaging::Rect back = PixelsOfRegion(second, region);
  EXPECT_NEAR(back.left, 200, 1);
  EXPECT_NEAR(back.top, 100, 1);
  EXPECT_NEAR(back.right, 600, 1);
  EXPECT_NEAR(back.bottom, 500, 1);
  // A map that lies further east: the same ground left of its west edge.
  const testing::FrameMap east(1000, 500, {36.0, 140.0, 35.5, 141.0});
  // The result is not clipped to the map: 139.1 lies 0.9° west of the edge at 140, about pixel
  // -900, and the right side falls near -700.
  const imaging::Rect outside = PixelsOfRegion(east, region);
  EXPECT_LT(outside.left, 0);
  EXPECT_LT(outside.right, 0);
  // The centre is the mean of opposite sides, also for negative ones: (-20 - 10)/2 = -15.
  EXPECT_EQ((imaging::Rect{10, 20, 30, 60}.Centre()), (imaging::Point{20, 40}));
  EXPECT_EQ((imaging::Rect{-30, -20, -10, -10}.Centre()), (imaging::Point{-20, -15}));
}

}  // namespace
}  // namespace tessel
