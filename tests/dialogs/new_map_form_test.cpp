/*
 * Exercises the new-map form without a dialog: twelve corner texts, a layer index and a colour
 * index go into Finish, and either a field refusal, a corner message or a finished form comes out.
 * The fixture keeps the settings in a memory profile, so a test can plant a raw colour code, build
 * a store over it and see which code is written back. The later tests cover what the form shows at
 * the start, the buttons of each page, and the file filter and browse request derived from an
 * image path.
 */
#include <gtest/gtest.h>

#include <optional>

#include "common/profile.h"
#include "tessel/dialogs/new_map_form.h"
#include "tessel/res/strings.h"

namespace tessel {
namespace {

using F = CornerField;
namespace text = res::text;

// Fills the fields from index 0 in the order of the list, so a list must hold no more values than
// CornerTexts has places.
CornerTexts Texts(std::initializer_list<const char*> values) {
  CornerTexts texts;
  std::size_t i = 0;
  for (const char* value : values) texts[i++] = value;
  return texts;
}

// Top-left latitude, top-left longitude, bottom-right latitude,
// bottom-right longitude, each as degrees, minutes, seconds.
const CornerTexts kTokyo = Texts({"35", "30", "0", "139", "45", "36", "35", "0", "0", "140", "0", "0"});

// Members are destroyed in reverse order, so the profile declared first outlives both stores built
// over it.
class NewMapFinish : public ::testing::Test {
 protected:
  // A store over a profile that holds the colour code.
  SettingsStore& WithColourCode(int code) {
    // The code goes into the profile before the second store is built. settings_ was built when
    // the profile was still empty, which is why these tests need a store of their own.
    profile_.WriteInt("Default Settings", "Bits per pixel", code);
    coded_.emplace(profile_);
    return *coded_;
  }
  // The colour code the store writes back.
  int StoredColourCode(SettingsStore& settings) {
    // The value is read from the profile, not from the store, so the store has to save first. The
    // fallback 0 is no expected result in these tests, so a missing entry cannot pass for a kept
    // code.
    settings.Save();
    return profile_.GetInt("Default Settings", "Bits per pixel", 0);
  }

  common::MemoryProfile profile_;
  SettingsStore settings_{profile_};
  std::optional<SettingsStore> coded_;
};

// One row of corner texts with the message Finish must give; what only labels the row and is not
// checked.
struct CornerCase {
  const char* what;
  CornerTexts texts;
  std::string_view message;  // empty: finished
};

// The fixture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class WizardCornerChecks : public NewMapFinish, public ::testing::WithParamInterface<CornerCase> {};

// Success and a corner message exclude each other, and no row may end in a field refusal: each
// text is acceptable by itself, and only the corners they form can be wrong.
TEST_P(WizardCornerChecks, ReportOnlyTheFirstFailure) {
  NewMapForm form(settings_);
  const FinishOutcome outcome = form.Finish(GetParam().texts, 0, 1);
  EXPECT_FALSE(outcome.fieldRefusal);
  if (GetParam().message.empty()) {
    EXPECT_TRUE(outcome.finished);
    EXPECT_FALSE(outcome.cornerMessage);
  } else {
    EXPECT_FALSE(outcome.finished);
    ASSERT_TRUE(outcome.cornerMessage);
    EXPECT_EQ(*outcome.cornerMessage, GetParam().message);
  }
}

// The refused rows miss their limit narrowly: 90° 30′ is 90.5, and 180° 0′ 0.5″ is about
// 180.00014. The third row breaks two rules, a north of 90.5 and a south above it, and must still
// report the latitude limit alone. In "just south and west" the sign of "-0" carries over to the
// minutes: north is about -0.167 and south about -0.333, so their order is right.
INSTANTIATE_TEST_SUITE_P(
    Table, WizardCornerChecks,
    ::testing::Values(
        CornerCase{"tokyo", kTokyo, {}},
        CornerCase{"north 90 30", Texts({"90", "30", "0", "139", "0", "0", "35", "0", "0", "140", "0", "0"}),
                   text::kTopLeftLatitudeInvalid},
        CornerCase{"north 90 30 and south above it",
                   Texts({"90", "30", "0", "139", "0", "0", "90", "40", "0", "140", "0", "0"}),
                   text::kTopLeftLatitudeInvalid},
        CornerCase{"west 180 0 0.5", Texts({"36", "0", "0", "180", "0", "0.5", "35", "0", "0", "140", "0", "0"}),
                   text::kTopLeftLongitudeInvalid},
        CornerCase{"south -90 1", Texts({"36", "0", "0", "139", "0", "0", "-90", "1", "0", "140", "0", "0"}),
                   text::kBottomRightLatitudeInvalid},
        CornerCase{"east -180 0 1", Texts({"36", "0", "0", "139", "0", "0", "35", "0", "0", "-180", "0", "1"}),
                   text::kBottomRightLongitudeInvalid},
        CornerCase{"equal latitudes", Texts({"35", "0", "0", "139", "0", "0", "35", "0", "0", "140", "0", "0"}),
                   text::kLatitudeOrderInvalid},
        CornerCase{"equal longitudes", Texts({"36", "0", "0", "139", "0", "0", "35", "0", "0", "139", "0", "0"}),
                   text::kLongitudeOrderInvalid},
        CornerCase{"sydney", Texts({"-33", "51", "0", "151", "12", "0", "-34", "0", "0", "151", "18", "0"}), {}},
        CornerCase{"new york", Texts({"40", "55", "0", "-74", "15", "0", "40", "30", "0", "-73", "45", "0"}), {}},
        CornerCase{"just south and west", Texts({"-0", "10", "0", "-0", "30", "0", "-0", "20", "0", "0", "10", "0"}),
                   {}},
        // -0° 30′ lies west of 0° 10′: the minus sign of "-0" counts
        CornerCase{"-0 west of 0", Texts({"1", "0", "0", "0", "10", "0", "0", "0", "0", "-0", "30", "0"}),
                   text::kLongitudeOrderInvalid}));

// A field refusal ends the check early, so cornerMessage stays empty although the top latitude of
// 35° lies below the bottom one of 36°.
TEST_F(NewMapFinish, FieldChecksComeBeforeTheCornerMessages) {
  NewMapForm form(settings_);
  // Seconds of 60 and a latitude order the corner checks would refuse.
  const FinishOutcome outcome =
      form.Finish(Texts({"35", "0", "60", "139", "0", "0", "36", "0", "0", "140", "0", "0"}), 0, 1);
  // An assertion rather than an expectation, because the next line reads through the optional.
  ASSERT_TRUE(outcome.fieldRefusal);
  EXPECT_EQ(outcome.fieldRefusal->field, F::kTopLeftLatitudeSeconds);
  EXPECT_FALSE(outcome.cornerMessage);
  EXPECT_FALSE(outcome.finished);
}

// The layer index counts from 0 and the layer from 1, so index 2 gives layer 3. West is 139 +
// 45/60 + 36/3600 = 139.76.
TEST_F(NewMapFinish, GivesTheCornersAndTheLayer) {
  NewMapForm form(settings_);
  form.imagePath = "/maps/Tokyo.PNG";
  ASSERT_TRUE(form.Finish(kTokyo, 2, 1).finished);
  EXPECT_EQ(form.Corners().north, 35.5);
  EXPECT_DOUBLE_EQ(form.Corners().west, 139.76);
  EXPECT_EQ(form.Layer(), 3);
}

// The code planted in the profile and the one found there after Finish and a save.
struct ColourCase {
  int before;
  int after;
};

class WizardColourSetting : public NewMapFinish, public ::testing::WithParamInterface<ColourCase> {};

// The code travels to an index on the form and back through Finish. The codes 1, 8 and -8 survive
// the trip, while 4 and 0 come back as 8.
TEST_P(WizardColourSetting, KeepsOnlyTheThreeCodes) {
  SettingsStore& settings = WithColourCode(GetParam().before);
  NewMapForm form(settings);
  ASSERT_TRUE(form.Finish(kTokyo, form.InitialLayerIndex(), form.InitialColourIndex()).finished);
  EXPECT_EQ(StoredColourCode(settings), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Table, WizardColourSetting,
                         ::testing::Values(ColourCase{1, 1}, ColourCase{8, 8}, ColourCase{-8, -8}, ColourCase{4, 8},
                                           ColourCase{0, 8}));

// A code of 4 would become 8 on a finished run, so finding 4 afterwards shows that nothing was
// stored.
TEST_F(NewMapFinish, ARefusedOrCancelledRunKeepsTheColourSetting) {
  SettingsStore& settings = WithColourCode(4);
  {
    // Built and destroyed without a call to Finish, as when the user cancels.
    NewMapForm cancelled(settings);
  }
  EXPECT_EQ(StoredColourCode(settings), 4);
  NewMapForm refused(settings);
  // Refused for its equal latitudes, both 35°, although the colour index itself is usable.
  EXPECT_FALSE(refused.Finish(Texts({"35", "0", "0", "139", "0", "0", "35", "0", "0", "140", "0", "0"}), 0,
                              refused.InitialColourIndex())
                   .finished);
  EXPECT_EQ(StoredColourCode(settings), 4);
}

// The index is the layer setting minus 1, so a setting of 0 gives -1, no selection, and Finish
// turns -1 back into layer 0. A setting of 4 gives index 3.
TEST_F(NewMapFinish, ALayerSettingOutsideTheListGivesNoSelectionAndLayer0) {
  settings_.mapLayer = 0;
  NewMapForm form(settings_);
  EXPECT_EQ(form.InitialLayerIndex(), -1);
  ASSERT_TRUE(form.Finish(kTokyo, form.InitialLayerIndex(), 1).finished);
  EXPECT_EQ(form.Layer(), 0);
  settings_.mapLayer = 4;
  EXPECT_EQ(NewMapForm(settings_).InitialLayerIndex(), 3);
}

// A preset path takes precedence over the last image in the settings, and it also becomes
// imagePath at once.
TEST_F(NewMapFinish, TheImagePageStartsWithTheDroppedImageOrTheLastOne) {
  settings_.bitmapFileName = "/maps/last.bmp";
  EXPECT_EQ(NewMapForm(settings_).InitialImagePath(), "/maps/last.bmp");
  NewMapForm dropped(settings_);
  dropped.PresetImagePath("/drop/Sheet.TIF");
  EXPECT_EQ(dropped.InitialImagePath(), "/drop/Sheet.TIF");
  EXPECT_EQ(dropped.imagePath, "/drop/Sheet.TIF");
}

// A missing image is no reason for Finish to refuse; the path simply stays empty.
TEST_F(NewMapFinish, AnEmptyPathDoesNotStopFinish) {
  NewMapForm form(settings_);
  EXPECT_TRUE(form.Finish(kTokyo, 0, 1).finished);
  EXPECT_EQ(form.imagePath, "");
}

// The first flag is off only on the intro page. The corners page alone sets the third flag and
// clears the second.
TEST(WizardButtons, PerPage) {
  EXPECT_EQ(ButtonsForWizardPage(kNewMapIntroPage), (WizardButtons{false, true, false}));
  EXPECT_EQ(ButtonsForWizardPage(kNewMapImagePage), (WizardButtons{true, true, false}));
  EXPECT_EQ(ButtonsForWizardPage(kNewMapCornersPage), (WizardButtons{true, false, true}));
}

struct FilterCase {
  const char* path;
  int filter;
};

class ImageFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(ImageFilter, FollowsTheLastFourCharacters) {
  EXPECT_EQ(ImageFilterForPath(GetParam().path), GetParam().filter);
}

// The dot belongs to the four characters compared: "x.jpeg" ends in "jpeg" and "x.tiff" in "tiff",
// so both fall to 6, as do the empty path and "bmp", which is shorter than four. Letter case does
// not matter.
INSTANTIATE_TEST_SUITE_P(Table, ImageFilter,
                         ::testing::Values(FilterCase{"/maps/a.bmp", 1}, FilterCase{"/maps/A.BMP", 1},
                                           FilterCase{"x.Jpg", 2}, FilterCase{"x.tif", 3}, FilterCase{"x.PNG", 4},
                                           FilterCase{"x.gif", 5}, FilterCase{"x.jpeg", 6}, FilterCase{"x.tiff", 6},
                                           FilterCase{"", 6}, FilterCase{"bmp", 6}, FilterCase{".bmp", 1}));

// The path passed in only picks the filter, 4 for .png; it does not become the initial path of the
// request.
TEST_F(NewMapFinish, BrowseAsksForAnExistingImage) {
  const common::OpenFileRequest request = NewMapForm(settings_).BrowseRequest("/maps/x.png");
  EXPECT_EQ(request.filter, text::kImageFilter);
  EXPECT_EQ(request.initialFilter, 4);
  EXPECT_TRUE(request.mustExist);
  EXPECT_EQ(request.initialPath, "");
}

}  // namespace
}  // namespace tessel
