// The new-map wizard's corners from the chosen image's own georeference.

#include <gtest/gtest.h>

#include <map>

#include "common/profile.h"
#include "tessel/dialogs/new_map_form.h"
#include "tessel/res/strings.h"

namespace tessel {
namespace {

namespace text = res::text;

// Answers from a table keyed by the path and notes every question in order, so a test can tell
// whether the form asked again.
class FakePlacement : public ImagePlacementPort {
 public:
  ImagePlacement Place(const std::filesystem::path& image) override {
    asked.push_back(image.string());
    const auto it = answers.find(image.string());
    // An image without an entry gets a default placement, which AskOncePerImage relies on for its
    // plain bitmap.
    return it == answers.end() ? ImagePlacement{} : it->second;
  }
  std::map<std::string, ImagePlacement> answers;
  std::vector<std::string> asked;
};

// Corners and system are filled in for every kind, even those that must not use them, so the form
// has to decide by the kind. The refusal matters only together with kRefused.
ImagePlacement Placement(ImagePlacement::Kind kind, ImagePlacement::Refusal refusal = ImagePlacement::Refusal::kRotated) {
  ImagePlacement p;
  p.kind = kind;
  p.refusal = refusal;
  p.corners = {35.5, 139.76, 35.0, 140.0};
  p.system = "WGS 84 (EPSG:4326)";
  return p;
}

// A placement with the line the wizard must show and whether the corner fields are filled.
struct PlacementCase {
  const char* name;
  ImagePlacement placement;
  bool filled;
  std::string line;
  bool warped;  // the map reads the image warped
};

using K = ImagePlacement::Kind;
using R = ImagePlacement::Refusal;

// Only the found, warped and unknown-system lines name the coordinate system; the other refusals
// are fixed texts, and an image without a placement gives an empty line.
const PlacementCase kCases[] = {
    {"none", Placement(K::kNone), false, "", false},
    {"found", Placement(K::kFound), true,
     "画像の位置情報（WGS 84 (EPSG:4326)）から四隅の座標を入力しました。必要に応じて修正してください。", false},
    {"warped", Placement(K::kWarped), true,
     "画像は投影座標系（WGS 84 (EPSG:4326)）のため、緯度経度に変換した画像から地図ﾃﾞｰﾀを作成します。"
     "四隅の座標は変換後の画像のものです。",
     true},
    {"rotated", Placement(K::kRefused, R::kRotated), false, std::string(text::kWizardGeorefRotated), false},
    {"no_system", Placement(K::kRefused, R::kNoSystem), false, std::string(text::kWizardGeorefNoSystem),
     false},
    {"unknown_system", Placement(K::kRefused, R::kUnknownSystem), false,
     "画像の座標系（WGS 84 (EPSG:4326)）は緯度経度に変換できません。四隅の座標を入力してください。", false},
    {"not_warped", Placement(K::kRefused, R::kNotWarped), false, std::string(text::kWizardGeorefNotWarped),
     false},
};

class NewMapPlacement : public ::testing::TestWithParam<PlacementCase> {
 protected:
  common::MemoryProfile profile_;
  SettingsStore settings_{profile_};
  FakePlacement placement_;
};

// Each kind yields a proposal, even one with no texts and an empty line.
TEST_P(NewMapPlacement, FillsTheCornersAndSaysWhereTheyCameFrom) {
  const PlacementCase& c = GetParam();
  // The answer must be in place before ProposeCorners, which is when the port is asked.
  placement_.answers["/maps/a.tif"] = c.placement;
  NewMapForm form(settings_, &placement_);
  form.imagePath = "/maps/a.tif";
  const std::optional<CornerProposal> proposal = form.ProposeCorners();
  ASSERT_TRUE(proposal);
  EXPECT_EQ(proposal->line, c.line);
  ASSERT_EQ(proposal->texts.has_value(), c.filled);
  if (c.filled) {
    // The corners as the fields show them, read back as the Finish reads them.
    const FinishOutcome outcome = form.Finish(*proposal->texts, 0, 1);
    ASSERT_TRUE(outcome.finished);
    // The corners pass through degree, minute and second texts, so they are compared within a
    // tolerance and not exactly.
    EXPECT_NEAR(form.Corners().north, 35.5, 1e-9);
    EXPECT_NEAR(form.Corners().west, 139.76, 1e-9);
    EXPECT_NEAR(form.Corners().south, 35.0, 1e-9);
    EXPECT_NEAR(form.Corners().east, 140.0, 1e-9);
  }
  EXPECT_EQ(form.ReadsWarped(), c.warped);
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, NewMapPlacement, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class NewMapPlacementRuns : public ::testing::Test {
 protected:
  common::MemoryProfile profile_;
  SettingsStore settings_{profile_};
  FakePlacement placement_;
};

// Going back and forth to the same image keeps what the user typed; another
// image is asked again, and reading warped belongs only to its own image.
TEST_F(NewMapPlacementRuns, AskOncePerImage) {
  placement_.answers["/maps/utm.tif"] = Placement(K::kWarped);
  NewMapForm form(settings_, &placement_);
  form.imagePath = "/maps/utm.tif";
  EXPECT_TRUE(form.ProposeCorners());
  // The same path a second time gives no proposal at all, so the caller has nothing to overwrite
  // the fields with.
  EXPECT_FALSE(form.ProposeCorners());
  EXPECT_TRUE(form.ReadsWarped());
  form.imagePath = "/maps/plain.bmp";
  const std::optional<CornerProposal> plain = form.ProposeCorners();
  ASSERT_TRUE(plain);
  // The new image is asked about and gives a proposal without texts; the warped reading of the
  // previous image must not carry over.
  EXPECT_FALSE(plain->texts);
  EXPECT_FALSE(form.ReadsWarped());
  // Three calls but two questions: the repeated one never reached the port.
  EXPECT_EQ(placement_.asked, (std::vector<std::string>{"/maps/utm.tif", "/maps/plain.bmp"}));
}

// Without a port there is no proposal object, unlike an image without a placement, which gives an
// empty one.
TEST_F(NewMapPlacementRuns, WithoutAPortNothingIsProposed) {
  NewMapForm form(settings_);
  form.imagePath = "/maps/utm.tif";
  EXPECT_FALSE(form.ProposeCorners());
  EXPECT_FALSE(form.ReadsWarped());
}

}  // namespace
}  // namespace tessel
