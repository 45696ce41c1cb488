/*
 * Checks how a .tab registration text places one image on the map. Helper functions build the
 * text, a test writes it into a temporary folder, usually with a small bitmap, and Open turns its
 * control points into corners and a pixel size. The image is served as tile 0. Its name is looked
 * up from the folder of the .tab file, and a missing image shows up when the tile is fetched, not
 * at Open.
 */
#include "tessel/map/tab_raster_source.h"

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace tessel {
namespace {

using namespace testsupport;
using testsupport::TempFolder;

// A control point pairs (longitude, latitude) with (column, row). Pt 1 and Pt 3 are opposite
// corners here, giving north 36, west 139, south 35, east 140 and a size of 1000 × 800. The file
// name goes in byte for byte, so a test can pass backslashes or text in another encoding.
std::string Registration(const std::string& file) {
  return "!table\n!version 300\n!charset WindowsJapanese\n\n"
         "Definition Table\n"
         "  File \"" + file + "\"\n"
         "  Type \"RASTER\"\n"
         "  (139.0,36.0) (0,0) Label \"Pt 1\",\n"
         "  (140.0,36.0) (1000,0) Label \"Pt 2\",\n"
         "  (140.0,35.0) (1000,800) Label \"Pt 3\",\n"
         "  (139.0,35.0) (0,800) Label \"Pt 4\"\n"
         "  CoordSys Earth Projection 1, 0\n"
         "  Units \"degree\"\n";
}

class TabSource : public ::testing::Test {
 protected:
  TempFolder dir_;
  TestServices services_;
  CTabRasterSource map_{services_.Get()};
  DrawReport report_;
};

TEST_F(TabSource, CornersAndSizeFromPt1AndPt3) {
  WriteFile(dir_ / "area.bmp", Bmp24(4, 4, 0x00FF00));
  WriteText(dir_ / "area.tab", Registration("area.bmp"));
  ASSERT_EQ(map_.Open(dir_ / "area.tab"), kSuccess);
  EXPECT_EQ(map_.GetKind(), MapKind::kFolder);
  EXPECT_FALSE(map_.IsSavable());
  EXPECT_EQ(map_.GetCorners(), (GeoCorners{36, 139, 35, 140}));
  // The size comes from the control points and not from the bitmap, which is 4 × 4. The depth of 8
  // is likewise not the bitmap's, which has 24 bits.
  EXPECT_EQ(map_.GetPixelSize(), (PixelSize{1000, 800}));
  EXPECT_EQ(map_.Depth(), 8);
  EXPECT_EQ(map_.GetLayer(), 0);
  EXPECT_EQ(map_.ImagePath(), dir_ / "area.bmp");
  EXPECT_EQ(map_.GetTile(1), nullptr);
  ASSERT_NE(map_.GetTile(0), nullptr);
  // the image is drawn at its own size from the map's corner
  imaging::Canvas canvas(6, 6);
  ASSERT_TRUE(map_.Draw(canvas, {0, 0, 6, 6}, {0, 0}, report_));
  EXPECT_EQ(canvas.Pixel(3, 3), 0xFF00FF00u);
  // Column 4 is the first one past the bitmap, so the canvas keeps its black there, although the
  // map itself goes on to 1000 × 800.
  EXPECT_EQ(canvas.Pixel(4, 4), 0xFF000000u);
}

// The points must end with their own line feed, because the Units line follows directly.
std::string RegistrationWithPoints(const std::string& points) {
  return "Definition Table\n  File \"area.bmp\"\n  Type \"RASTER\"\n" + points + "  Units \"degree\"\n";
}

TEST_F(TabSource, PointsInsideTheImagePlaceItByTheirFit) {
  WriteFile(dir_ / "area.bmp", Bmp24(4, 4, 0x00FF00));
  // The points lie inside the image, so its edges are where the fit puts
  // pixel rows and columns 0 and 400 (Pt 3 gives the size); the numbers are
  // binary fractions so that the expected corners are exact.
  WriteText(dir_ / "area.tab",
            RegistrationWithPoints("  (139.125,35.75) (100,200) Label \"Pt 1\",\n"
                                   "  (139.5,35.75) (400,200) Label \"Pt 2\",\n"
                                   "  (139.5,35.5) (400,400) Label \"Pt 3\",\n"
                                   "  (139.125,35.5) (100,400) Label \"Pt 4\"\n"));
  ASSERT_EQ(map_.Open(dir_ / "area.tab"), kSuccess);
  // 0.00125 degrees per pixel across and down.
  EXPECT_EQ(map_.GetPixelSize(), (PixelSize{400, 400}));
  // Pt 1 is not the corner here. The scale is (139.5 − 139.125) / (400 − 100) = 0.00125 degrees
  // per column, so west is 139.125 − 100 × 0.00125 = 139.0 and north is 35.75 + 200 × 0.00125 =
  // 36.0.
  EXPECT_EQ(map_.GetCorners(), (GeoCorners{36.0, 139.0, 35.5, 139.5}));
}

// Latitude rises by 0.1 from left to right along both the top and the bottom edge, so it depends
// on the column as well as the row. Four corner values cannot express such a tilt, and Open has to
// fail rather than place the image wrongly.
TEST_F(TabSource, PointsOfARotatedImageAreRefused) {
  WriteFile(dir_ / "area.bmp", Bmp24(4, 4, 0x00FF00));
  WriteText(dir_ / "area.tab",
            RegistrationWithPoints("  (139.0,36.0) (0,0) Label \"Pt 1\",\n"
                                   "  (140.0,36.1) (1000,0) Label \"Pt 2\",\n"
                                   "  (140.0,35.0) (1000,800) Label \"Pt 3\",\n"
                                   "  (139.0,34.9) (0,800) Label \"Pt 4\"\n"));
  EXPECT_EQ(map_.Open(dir_ / "area.tab"), kFailure);
  EXPECT_FALSE(map_.IsOpen());
}

TEST_F(TabSource, ImageNameIsRelativeToTheTabFolderWhateverItsCaseAndSeparators) {
  std::filesystem::create_directories(dir_ / "Images");
  WriteFile(dir_ / "Images" / "Area.BMP", Bmp24(2, 2, 0xFF0000));
  WriteText(dir_ / "area.tab", Registration("images\\area.bmp"));
  ASSERT_EQ(map_.Open(dir_ / "area.tab"), kSuccess);
  // The path carries the spelling found on disk, not the one in the .tab file.
  EXPECT_EQ(map_.ImagePath(), dir_ / "Images" / "Area.BMP");
  EXPECT_NE(map_.GetTile(0), nullptr);
}

TEST_F(TabSource, JapaneseNameInTheWindowsCodePage) {
  const std::string utf8 = "\xE5\x9C\xB0\xE5\x9B\xB3.bmp";  // 地図.bmp
  // The second byte of both characters, 0x6E and 0x7D, is also an ASCII character, so the name has
  // to be decoded in pairs before it is compared with the UTF-8 name on disk. The dot ends the
  // last hex escape; a letter such as b directly after it would be read as another hex digit.
  const std::string cp932 = "\x92\x6E\x90\x7D.bmp";
  WriteFile(dir_ / utf8, Bmp24(2, 2, 0xFF0000));
  WriteText(dir_ / "area.tab", Registration(cp932));
  ASSERT_EQ(map_.Open(dir_ / "area.tab"), kSuccess);
  EXPECT_EQ(map_.ImagePath(), dir_ / utf8);
}

// The drive becomes an ordinary folder name "C:" below the .tab folder, so the name cannot lead
// outside it. Open still succeeds without the image; FetchTile returns a null bitmap together with
// the path and the reason.
TEST_F(TabSource, AbsoluteNameIsStillJoinedToTheFolder) {
  WriteText(dir_ / "area.tab", Registration("C:\\maps\\area.bmp"));
  ASSERT_EQ(map_.Open(dir_ / "area.tab"), kSuccess);
  EXPECT_EQ(map_.ImagePath(), dir_ / "C:" / "maps" / "area.bmp");
  const TileLoad load = map_.FetchTile(0);
  EXPECT_EQ(load.bitmap, nullptr);
  EXPECT_EQ(load.failure.file, dir_ / "C:" / "maps" / "area.bmp");
  EXPECT_EQ(load.failure.kind, common::FileErrorKind::kMissing);
  EXPECT_TRUE(services_.prompts.Entries().empty());  // the caller tells the user
}

// A text without a Definition Table is an empty map and not an error: size 0 × 0, no image path,
// and a Draw that returns true because nothing had to be drawn.
TEST_F(TabSource, NoTableOpensEmpty) {
  WriteText(dir_ / "area.tab", "!table\n!version 300\n");
  ASSERT_EQ(map_.Open(dir_ / "area.tab"), kSuccess);
  EXPECT_EQ(map_.GetPixelSize(), (PixelSize{0, 0}));
  EXPECT_TRUE(map_.ImagePath().empty());
  imaging::Canvas canvas(2, 2);
  EXPECT_TRUE(map_.Draw(canvas, {0, 0, 2, 2}, {0, 0}, report_));
  EXPECT_TRUE(services_.prompts.Entries().empty());
}

TEST_F(TabSource, MalformedTableIsRefused) {
  std::string text = Registration("area.bmp");
  // The 8 counts the quotes as well, so the replacement has the same length and changes just the
  // letter case. The type word is compared exactly, unlike the image name.
  text.replace(text.find("\"RASTER\""), 8, "\"raster\"");
  WriteText(dir_ / "area.tab", text);
  EXPECT_EQ(map_.Open(dir_ / "area.tab"), kFailure);
  EXPECT_EQ(map_.Open(dir_ / "none.tab"), kFailure);
}

}  // namespace
}  // namespace tessel
