/*
 * Joins images and map files into one CCombinedMap and checks the frame that results: its corners,
 * its pixel size, each member's place in it and the pixels drawn. A test writes small
 * single-colour bitmaps or bare map headers into a temporary folder, joins them with
 * AddImageSource or Open, and then draws part of the frame onto a canvas. Corners are given as
 * north, west, south, east, and most frames use 0.1 degree per pixel, so expected positions follow
 * from simple division. Messages to the user go to recorded prompts, which lets a test also
 * require that nothing was shown.
 */
#include "tessel/res/strings.h"
#include "tessel/map/combined_map.h"

#include <gtest/gtest.h>

#include "tests/support/recording_prompts.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace tessel {
namespace {

using namespace testsupport;
using testsupport::TempFolder;

// Colours are 0xRRGGBB; a canvas pixel has the opaque alpha byte on top, hence the 0xFF000000 in
// the comparisons.
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kBlue = 0x0000FF;

// The order of the members matters: map_ is initialised from services_, so services_ must be
// declared before it, and it is destroyed after it.
class CombinedMap : public ::testing::Test {
 protected:
  // Writes 24-bit bitmap bytes whatever the ending of the name, so "photo.png" below is a PNG by
  // name only.
  std::filesystem::path Image(const std::string& name, int w, int h, std::uint32_t rgb) {
    WriteFile(dir_ / name, Bmp24(w, h, rgb));
    return dir_ / name;
  }
  TempFolder dir_;
  TestServices services_;
  CCombinedMap map_{services_.Get()};
  DrawReport report_;
};

TEST_F(CombinedMap, AnImageIsDecodedOnceForItsSizeAndItsDrawing) {
  ASSERT_EQ(map_.AddImageSource(Image("a.bmp", 10, 8, kRed), {36, 139, 35, 140}, 1), kSuccess);
  // Gone after the join: the drawing uses the decode that told the size.
  std::filesystem::remove(dir_ / "a.bmp");
  imaging::Canvas canvas(10, 8);
  EXPECT_TRUE(map_.Draw(canvas, {0, 0, 10, 8}, {0, 0}, report_));
  // (9, 7) is the last pixel of the 10 × 8 image, so the image must have reached its far corner.
  EXPECT_EQ(canvas.Pixel(9, 7), 0xFF000000u | kRed);
  EXPECT_TRUE(services_.prompts.Entries().empty());
}

TEST_F(CombinedMap, OneMemberIsTheWholeFrame) {
  // With no member there is no scale and no extent: the size is zero and the map does not count as
  // open.
  EXPECT_EQ(map_.GetPixelSize(), (PixelSize{0, 0}));
  EXPECT_FALSE(map_.IsOpen());
  ASSERT_EQ(map_.AddImageSource(Image("a.bmp", 10, 8, kRed), {36, 139, 35, 140}, 2), kSuccess);
  EXPECT_TRUE(map_.IsOpen());
  EXPECT_EQ(map_.GetKind(), MapKind::kCombined);
  EXPECT_EQ(map_.GetCorners(), (GeoCorners{36, 139, 35, 140}));
  EXPECT_EQ(map_.GetPixelSize(), (PixelSize{10, 8}));
  EXPECT_EQ(map_.GetLayer(), 2);
  const CMapSource& member = *map_.Members().at(0);
  EXPECT_EQ(member.GetKind(), MapKind::kImage);
  // Bmp24 wrote the file, yet an image member reports 8: the value does not follow the depth of
  // the bitmap.
  EXPECT_EQ(member.Depth(), 8);
  imaging::Canvas canvas(12, 10);
  // The area starts at map pixel (2, 3) and lands on device (0, 0), so device (7, 4) shows map
  // pixel (9, 7), the last one of the image.
  ASSERT_TRUE(map_.Draw(canvas, {2, 3, 12, 10}, {0, 0}, report_));
  EXPECT_EQ(canvas.Pixel(7, 4), 0xFF000000 | kRed);
  EXPECT_EQ(canvas.Pixel(8, 0), 0xFF000000u);  // map pixel 10 is beyond the image
  // Device row 5 is map row 8, one below the last row of the image, so the canvas keeps its black.
  EXPECT_EQ(canvas.Pixel(0, 5), 0xFF000000u);
}

TEST_F(CombinedMap, JoiningBelowAndRightGrowsTheFrameToTheBoundingBox) {
  // 0.1 degree per pixel; the second image's north-west corner lies 10 pixels
  // right of and below the first one's south-east corner.
  ASSERT_EQ(map_.AddImageSource(Image("a.bmp", 10, 10, kRed), {36, 139, 35, 140}, 1), kSuccess);
  // 5 pixels over 0.5 degree is again 0.1 degree per pixel, so both images share one scale.
  ASSERT_EQ(map_.AddImageSource(Image("b.bmp", 5, 5, kBlue), {34, 141, 33.5, 141.5}, 1), kSuccess);
  EXPECT_EQ(map_.GetCorners(), (GeoCorners{36, 139, 33.5, 141.5}));
  // From 36 down to 33.5 is 2.5 degrees, at 0.1 degree per pixel 25 pixels; the width from 139 to
  // 141.5 gives the same.
  EXPECT_EQ(map_.GetPixelSize(), (PixelSize{25, 25}));
  // The origin is counted from the frame's north-west corner: (36 − 34) / 0.1 = 20 down and (141 −
  // 139) / 0.1 = 20 to the right.
  EXPECT_EQ(map_.MemberOrigin(*map_.Members()[1]), (imaging::Point{20, 20}));
  // The fill is a colour that neither image has, so a pixel still equal to kUntouched was not
  // painted at all.
  imaging::Canvas canvas(25, 25, imaging::Rgb{0x12, 0x34, 0x56});
  ASSERT_TRUE(map_.Draw(canvas, {0, 0, 25, 25}, {0, 0}, report_));
  EXPECT_EQ(canvas.Pixel(9, 9), 0xFF000000 | kRed);
  EXPECT_EQ(canvas.Pixel(20, 20), 0xFF000000 | kBlue);
  EXPECT_EQ(canvas.Pixel(24, 24), 0xFF000000 | kBlue);
  EXPECT_EQ(canvas.Pixel(15, 15), kUntouched);  // between them
  // Right of the first image but above the second: the corner of the bounding box belongs to no
  // member.
  EXPECT_EQ(canvas.Pixel(22, 5), kUntouched);
}

// With a background, the gaps of the frame are filled and nothing beyond the
// area is touched: a caller then need not clear the frame's part first.
TEST_F(CombinedMap, ABackgroundFillsTheGapsBetweenMembers) {
  ASSERT_EQ(map_.AddImageSource(Image("a.bmp", 10, 10, kRed), {36, 139, 35, 140}, 1), kSuccess);
  ASSERT_EQ(map_.AddImageSource(Image("b.bmp", 5, 5, kBlue), {34, 141, 33.5, 141.5}, 1), kSuccess);
  imaging::Canvas canvas(27, 27, imaging::Rgb{0x12, 0x34, 0x56});
  const imaging::Rgb white{0xFF, 0xFF, 0xFF};
  // The frame goes to device (1, 1), so every device position below is the frame position plus
  // one: (21, 21) is frame pixel (20, 20), the first blue one.
  ASSERT_TRUE(map_.Draw(canvas, {0, 0, 25, 25}, {1, 1}, report_, &white));
  EXPECT_EQ(canvas.Pixel(10, 10), 0xFF000000 | kRed);
  EXPECT_EQ(canvas.Pixel(21, 21), 0xFF000000 | kBlue);
  EXPECT_EQ(canvas.Pixel(16, 16), 0xFFFFFFFFu);  // between them
  EXPECT_EQ(canvas.Pixel(23, 6), 0xFFFFFFFFu);
  EXPECT_EQ(canvas.Pixel(0, 0), kUntouched);  // outside the area
  // The area ends before frame pixel 25, which is device pixel 26: the background must stop there
  // as well.
  EXPECT_EQ(canvas.Pixel(26, 26), kUntouched);
}

TEST_F(CombinedMap, JoiningAboveAndLeftGrowsUpwardsAndLeftwards) {
  ASSERT_EQ(map_.AddImageSource(Image("a.bmp", 10, 10, kRed), {36, 139, 35, 140}, 1), kSuccess);
  // This image touches the first one only at the corner 36, 139 and extends the frame by 0.5
  // degree, 5 pixels, to the north and to the west.
  ASSERT_EQ(map_.AddImageSource(Image("c.bmp", 5, 5, kBlue), {36.5, 138.5, 36, 139}, 1), kSuccess);
  EXPECT_EQ(map_.GetCorners(), (GeoCorners{36.5, 138.5, 35, 140}));
  EXPECT_EQ(map_.GetPixelSize(), (PixelSize{15, 15}));
  // The first member keeps its own corners, but its origin moves from (0, 0) to (5, 5) because the
  // frame's north-west corner moved. An origin held from before a join is therefore out of date.
  EXPECT_EQ(map_.MemberOrigin(*map_.Members()[0]), (imaging::Point{5, 5}));
  imaging::Canvas canvas(15, 15);
  ASSERT_TRUE(map_.Draw(canvas, {0, 0, 15, 15}, {0, 0}, report_));
  EXPECT_EQ(canvas.Pixel(0, 0), 0xFF000000 | kBlue);
  EXPECT_EQ(canvas.Pixel(5, 5), 0xFF000000 | kRed);
  // a view scrolled into the frame: frame pixel (5, 5) on device (1, 1)
  imaging::Canvas part(4, 4);
  // Frame pixel (4, 4) is the last blue one and (5, 5) the first red one, so the view straddles
  // the point where both images meet.
  ASSERT_TRUE(map_.Draw(part, {4, 4, 8, 8}, {0, 0}, report_));
  EXPECT_EQ(part.Pixel(0, 0), 0xFF000000 | kBlue);
  EXPECT_EQ(part.Pixel(1, 1), 0xFF000000 | kRed);
}

TEST_F(CombinedMap, LaterMembersPaintOverEarlierOnes) {
  ASSERT_EQ(map_.AddImageSource(Image("a.bmp", 10, 10, kRed), {36, 139, 35, 140}, 1), kSuccess);
  // Lies inside the first image: (36 − 35.5) / 0.1 = 5, so its 2 × 2 pixels cover frame pixels 5
  // and 6 on both axes.
  ASSERT_EQ(map_.AddImageSource(Image("b.bmp", 2, 2, kBlue), {35.5, 139.5, 35.3, 139.7}, 1), kSuccess);
  imaging::Canvas canvas(10, 10);
  ASSERT_TRUE(map_.Draw(canvas, {0, 0, 10, 10}, {0, 0}, report_));
  EXPECT_EQ(canvas.Pixel(5, 5), 0xFF000000 | kBlue);
  EXPECT_EQ(canvas.Pixel(4, 4), 0xFF000000 | kRed);
}

TEST_F(CombinedMap, SetCornersMovesOnlyTheFrame) {
  ASSERT_EQ(map_.AddImageSource(Image("a.bmp", 10, 10, kRed), {36, 139, 35, 140}, 1), kSuccess);
  // The frame moves 0.5 degree west and keeps its size. The member stays where it was on the
  // earth, so it is now drawn 5 pixels further right.
  map_.SetCorners({36, 138.5, 35, 139.5});
  EXPECT_EQ(map_.Members()[0]->GetCorners(), (GeoCorners{36, 139, 35, 140}));
  imaging::Canvas canvas(10, 10);
  ASSERT_TRUE(map_.Draw(canvas, {0, 0, 10, 10}, {0, 0}, report_));
  EXPECT_EQ(canvas.Pixel(4, 0), 0xFF000000u);
  EXPECT_EQ(canvas.Pixel(5, 0), 0xFF000000 | kRed);
}

TEST_F(CombinedMap, MemberKindComesFromTheEndingInAnyCase) {
  // A header without any tile data is enough for Open. Its last argument is the layer, 3, which
  // the combined map takes over.
  WriteFile(dir_ / "MAP.MBP", ContainerHeader(100, "36", "139", "35", "140", 1, 1, 10, 10, 8, 3));
  ASSERT_EQ(map_.Open(dir_ / "MAP.MBP"), kSuccess);
  EXPECT_EQ(map_.Members().at(0)->GetKind(), MapKind::kContainer);
  EXPECT_EQ(map_.GetLayer(), 3);

  Image("photo.png", 2, 2, kRed);
  EXPECT_EQ(map_.Open(dir_ / "photo.png"), kFailure);  // images come only through the wizard
  WriteText(dir_ / "broken.dat", "not a map\n");
  EXPECT_EQ(map_.Open(dir_ / "broken.dat"), kFailure);
  EXPECT_EQ(map_.Members().size(), 1u);  // nothing half-made was added
}

TEST_F(CombinedMap, EveryMemberTakesTheNewestLayer) {
  WriteFile(dir_ / "map.mbp", ContainerHeader(100, "36", "139", "35", "140", 1, 1, 10, 10, 8, 3));
  ASSERT_EQ(map_.Open(dir_ / "map.mbp"), kSuccess);
  // The container brought layer 3; joining an image with layer 4 changes the container's layer
  // too, so the members never differ.
  ASSERT_EQ(map_.AddImageSource(Image("a.bmp", 10, 10, kRed), {36, 140, 35, 141}, 4), kSuccess);
  EXPECT_EQ(map_.GetLayer(), 4);
  for (const auto& m : map_.Members()) EXPECT_EQ(m->GetLayer(), 4);
  map_.SetLayer(1);
  for (const auto& m : map_.Members()) EXPECT_EQ(m->GetLayer(), 1);
}

TEST_F(CombinedMap, SavableOnlyWhenEveryMemberIs) {
  // With no member there is none that could forbid saving.
  EXPECT_TRUE(map_.IsSavable());  // no members
  WriteFile(dir_ / "map.mbp", ContainerHeader(100, "36", "139", "35", "140", 1, 1, 10, 10, 8, 3));
  ASSERT_EQ(map_.Open(dir_ / "map.mbp"), kSuccess);
  ASSERT_EQ(map_.AddImageSource(Image("a.bmp", 10, 10, kRed), {36, 140, 35, 141}, 1), kSuccess);
  EXPECT_TRUE(map_.IsSavable());

  CCombinedMap folder(services_.Get());
  // The tile files this text speaks of are not written: opening such a map does not need them.
  WriteText(dir_ / "mapinfo.dat", "Garmap CE\nx\nbmp\n1\n1\n36\n139\n35\n140\n10\n10\n8\n");
  ASSERT_EQ(folder.Open(dir_ / "mapinfo.dat"), kSuccess);
  ASSERT_EQ(folder.AddImageSource(dir_ / "a.bmp", {36, 140, 35, 141}, 1), kSuccess);
  // The image was no obstacle beside the container above, so it is the member opened from
  // mapinfo.dat that rules out saving.
  EXPECT_FALSE(folder.IsSavable());
}

TEST_F(CombinedMap, UndecodableImageAddsNothing) {
  WriteText(dir_ / "bad.bmp", "BM but nothing else");
  // An undecodable image is reported by an exception and not by a result code. The map must be as
  // it was before the call, still empty and closed.
  EXPECT_THROW(map_.AddImageSource(dir_ / "bad.bmp", {36, 139, 35, 140}, 1), ImageSourceError);
  EXPECT_TRUE(map_.Members().empty());
  EXPECT_FALSE(map_.IsOpen());
  EXPECT_TRUE(services_.prompts.Entries().empty());  // the caller tells the user
}

struct ScaleCase {
  const char* what;
  GeoCorners corners;  // of a 5 × 5 image joined to 10 × 10 pixels over one degree
  bool warned;
};

// The first image gives 0.1 degree per pixel. The tolerated case has 0.5025 / 5 = 0.1005, the
// warned ones 0.51 / 5 = 0.102 or 0.25 / 5 = 0.05. Either axis alone is enough for the warning,
// which never prevents the join.
TEST_F(CombinedMap, AnImageOfAnotherScaleIsJoinedWithAWarning) {
  const ScaleCase cases[] = {
      {"same scale", {34, 141, 33.5, 141.5}, false},
      {"0.5 % wider, within the tolerance", {34, 141, 33.5, 141.5025}, false},
      {"2 % wider", {34, 141, 33.5, 141.51}, true},
      {"2 % higher", {34, 141, 33.49, 141.5}, true},
      {"twice as fine", {34, 141, 33.75, 141.25}, true},
  };
  for (const ScaleCase& c : cases) {
    testsupport::RecordingPrompts prompts;
    // A new map with its own prompts for each case, so that no warning or member is carried over
    // from the case before.
    CCombinedMap map({&prompts, nullptr});
    ASSERT_EQ(map.AddImageSource(Image("a.bmp", 10, 10, kRed), {36, 139, 35, 140}, 1), kSuccess);
    EXPECT_TRUE(prompts.Entries().empty()) << c.what << ": the first image sets the scale";
    ASSERT_EQ(map.AddImageSource(Image("b.bmp", 5, 5, kBlue), c.corners, 1), kSuccess) << c.what;
    EXPECT_EQ(map.Members().size(), 2u) << c.what << ": joined all the same";
    if (c.warned) {
      // The whole list is compared, so a second message for the same join would fail too.
      const std::vector<testsupport::RecordingPrompts::Entry> expected = {
          {testsupport::RecordingPrompts::Kind::kShow, std::string(res::text::kScaleMismatch),
           common::PromptIcon::kWarning}};
      EXPECT_EQ(prompts.Entries(), expected) << c.what;
    } else {
      EXPECT_TRUE(prompts.Entries().empty()) << c.what;
    }
  }
}

TEST_F(CombinedMap, AnImageJoinedToAContainerIsComparedWithItsScale) {
  // 1 × 1 tiles of 10 × 10 pixels over one degree: 0.1 degree per pixel
  WriteFile(dir_ / "map.mbp", ContainerHeader(100, "36", "139", "35", "140", 1, 1, 10, 10, 8, 3));
  ASSERT_EQ(map_.Open(dir_ / "map.mbp"), kSuccess);
  // 0.5 degree over 5 pixels matches the container's scale, so this join is silent.
  ASSERT_EQ(map_.AddImageSource(Image("b.bmp", 5, 5, kBlue), {36, 140, 35.5, 140.5}, 1), kSuccess);
  EXPECT_TRUE(services_.prompts.Entries().empty());
  // One degree over 5 pixels is 0.2 degree per pixel, twice as coarse, and gives the single
  // warning expected below.
  ASSERT_EQ(map_.AddImageSource(Image("c.bmp", 5, 5, kBlue), {36, 141, 35, 142}, 1), kSuccess);
  EXPECT_EQ(services_.prompts.Texts(), std::vector<std::string>{std::string(res::text::kScaleMismatch)});
}

TEST_F(CombinedMap, SingleImageSourceHasOnlyTileZero) {
  ASSERT_EQ(map_.AddImageSource(Image("a.bmp", 3, 3, kRed), {36, 139, 35, 140}, 1), kSuccess);
  CMapSource& member = *map_.Members()[0];
  // With the file gone, whatever follows can only come from what the member already holds.
  std::filesystem::remove(dir_ / "a.bmp");
  EXPECT_EQ(member.GetTile(1), nullptr);  // without reading anything
  EXPECT_TRUE(services_.prompts.Entries().empty());
  // The decode made at the join is kept: the first draw reads nothing.
  ASSERT_NE(member.GetTile(0), nullptr);
  EXPECT_EQ(member.GetTile(0)->Width(), 3);
  EXPECT_TRUE(services_.prompts.Entries().empty());
}

}  // namespace
}  // namespace tessel
