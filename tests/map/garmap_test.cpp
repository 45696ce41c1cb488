/*
 * Checks how the text of a mapinfo file becomes a tile grid with corners, and how a folder of
 * numbered images opens and draws as one map. The parser tests send text in memory through Parse
 * and compare the status and the fields. The folder tests share a fixture: MakeFolder writes the
 * text file and six small bitmaps, a test may remove, rename or replace some of them, and Open
 * comes before tiles are asked for. Tiles differ in palette index, so one canvas pixel tells which
 * file was drawn there.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "tessel/map/garmap_folder_source.h"
#include "tessel/map/garmap_info.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace tessel {
namespace {

using namespace testsupport;
using testsupport::TempFolder;
using Status = GarmapInfoRead::Status;

const std::string kBody = "3\n2\n36.5\n139.25\n35.5\n140.75\n4\n3\n8\n";

// The span views the bytes of text without copying them, and a temporary passed in is gone after
// the calling statement. Tests read info.extension later than that, so the result has to hold its
// own copy.
GarmapInfoRead Parse(const std::string& text) {
  return ParseGarmapInfo(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// GoogleTest prints a parameter through operator<<, so a failing case shows its short name instead
// of a dump of its bytes.
struct InfoCase {
  const char* what;
  std::string text;
  Status status;
  friend std::ostream& operator<<(std::ostream& os, const InfoCase& c) { return os << c.what; }
};

class GarmapInfoLines : public ::testing::TestWithParam<InfoCase> {};

TEST_P(GarmapInfoLines, AcceptOrRefuse) { EXPECT_EQ(Parse(GetParam().text).status, GetParam().status); }

INSTANTIATE_TEST_SUITE_P(
    Files, GarmapInfoLines,
    ::testing::Values(InfoCase{"plain", "Garmap CE\nx\nbmp\n" + kBody, Status::kOk},
                      InfoCase{"capitals", "GARMAP CE\nx\nBMP\n" + kBody, Status::kOk},
                      InfoCase{"CR LF line ends", "Garmap CE\r\nx\r\npng\r\n3\r\n2\r\n1\r\n0\r\n0\r\n1\r\n4\r\n3\r\n8\r\n",
                               Status::kOk},
                      InfoCase{"thirteenth line ignored", "Garmap CE\nx\ntif\n" + kBody + "anything\n", Status::kOk},
                      InfoCase{"twelfth line without its line feed", "Garmap CE\nx\ngif\n3\n2\n1\n0\n0\n1\n4\n3\n8",
                               Status::kOk},
                      InfoCase{"trailing space on line 1", "Garmap CE \nx\nbmp\n" + kBody, Status::kNotGarmap},
                      InfoCase{"line 1 is the last line", "Garmap CE", Status::kNotGarmap},
                      InfoCase{"jpeg", "Garmap CE\nx\njpeg\n" + kBody, Status::kBadExtension},
                      InfoCase{"extension with a space", "Garmap CE\nx\nbmp \n" + kBody, Status::kBadExtension},
                      InfoCase{"eleven lines", "Garmap CE\nx\njpg\n3\n2\n1\n0\n0\n1\n4\n3\n", Status::kTooFewLines},
                      InfoCase{"empty file", "", Status::kTooFewLines},
                      InfoCase{"negative tile width", "Garmap CE\nx\nbmp\n3\n2\n1\n0\n0\n1\n-4\n3\n8\n", Status::kBadGrid},
                      InfoCase{"grid beyond int pixels", "Garmap CE\nx\nbmp\n65536\n1\n1\n0\n0\n1\n65536\n3\n8\n",
                               Status::kBadGrid}));

// Numbers are read from the start of a line: leading blanks and a plus sign are accepted and text
// after the digits is dropped, so "  3 tiles" gives 3. A line with no number gives 0 and the file
// is still accepted. The corners are exact binary fractions, which is why EXPECT_EQ can compare
// them.
TEST(GarmapInfo, FieldsFromTheirLines) {
  const GarmapInfoRead read = Parse("Garmap CE\nignored\nBmP\n  3 tiles\n+2\n36.5abc\n 139.25\n35.5\n140.75\nx\n3\n8\n");
  ASSERT_EQ(read.status, Status::kOk);
  const GarmapInfo& f = read.info;
  EXPECT_EQ(f.extension, "BmP");
  EXPECT_EQ(f.tilesAcross, 3);
  EXPECT_EQ(f.tilesDown, 2);
  EXPECT_EQ(f.north, 36.5);
  EXPECT_EQ(f.west, 139.25);
  EXPECT_EQ(f.south, 35.5);
  EXPECT_EQ(f.east, 140.75);
  EXPECT_EQ(f.tileWidth, 0);  // "x" is no number
  EXPECT_EQ(f.tileHeight, 3);
  EXPECT_EQ(f.depth, 8);
}

TEST(GarmapInfo, ALineOfMoreThan78CharactersCountsAsTwo) {
  const std::string longLine(79, '7');  // 79 characters: the line feed becomes a line of its own
  const GarmapInfoRead read = Parse("Garmap CE\nx\nbmp\n" + longLine + "\n2\n1\n0\n0\n1\n4\n3\n8\n");
  ASSERT_EQ(read.status, Status::kOk);
  EXPECT_EQ(read.info.tilesAcross, 2147483647);  // 79 sevens, held at the limit
  EXPECT_EQ(read.info.tilesDown, 0);             // the empty rest of the long line
  EXPECT_EQ(read.info.north, 2.0);               // everything moved down one line

  const std::string fits(78, '1');
  EXPECT_EQ(Parse("Garmap CE\nx\nbmp\n3\n2\n" + fits + "\n0\n0\n1\n4\n3\n8\n").info.west, 0.0);
}

// Values beyond int are held at its limits instead of wrapping. The lowest int is written as
// -2147483647 - 1 because the literal 2147483648 does not fit an int before the minus is applied.
TEST(GarmapInfo, LeadingIntegers) {
  const struct {
    const char* line;
    int value;
  } cases[] = {{"42", 42}, {"  -7x", -7}, {"+5", 5}, {"", 0}, {"-", 0}, {"x1", 0}, {"99999999999", 2147483647},
               {"-99999999999", -2147483647 - 1}, {"3.9", 3}};
  for (const auto& c : cases) EXPECT_EQ(ParseLeadingInt(c.line), c.value) << '"' << c.line << '"';
}

class GarmapFolder : public ::testing::Test {
 protected:
  // 3 × 2 tiles of 4 × 3 pixels; tile i is filled with palette index 10 + i.
  void MakeFolder(const std::string& extensionLine, const std::string& fileExtension) {
    WriteText(dir_ / "mapinfo.dat", "Garmap CE\nx\n" + extensionLine + "\n3\n2\n36\n139\n35\n140\n4\n3\n8\n");
    for (int i = 0; i < 6; ++i) {
      WriteFile(dir_ / (std::to_string(i) + "." + fileExtension),
                Bmp8(4, 3, [i](int, int) { return static_cast<std::uint8_t>(10 + i); }));
    }
  }
  TempFolder dir_;
  // Must stay above map_: members are built in declaration order, and map_ is built from
  // services_.Get(). It is also destroyed after map_.
  TestServices services_;
  CGarmapFolderSource map_{services_.Get()};
  DrawReport report_;
};

TEST_F(GarmapFolder, TilesAreTheNumberedFilesBesideMapinfo) {
  MakeFolder("bmp", "bmp");
  ASSERT_EQ(map_.Open(dir_ / "mapinfo.dat"), kSuccess);
  EXPECT_EQ(map_.GetKind(), MapKind::kFolder);
  EXPECT_FALSE(map_.IsSavable());
  EXPECT_EQ(map_.GetLayer(), 0);
  EXPECT_EQ(map_.GetPixelSize(), (PixelSize{12, 6}));
  EXPECT_EQ(map_.TilePath(4), dir_ / "4.bmp");
  imaging::Canvas canvas(12, 6);
  ASSERT_TRUE(map_.Draw(canvas, {0, 0, 12, 6}, {0, 0}, report_));
  EXPECT_EQ(canvas.Pixel(5, 4), Bmp8Colour(14));  // column 1 of row 1: file 4
  EXPECT_EQ(canvas.Pixel(11, 0), Bmp8Colour(12));
}

TEST_F(GarmapFolder, ExtensionLetterCaseAsWrittenIsFoundCaseInsensitively) {
  MakeFolder("BMP", "bmp");  // the line says BMP, the files are 0.bmp, 1.bmp, …
  ASSERT_EQ(map_.Open(dir_ / "mapinfo.dat"), kSuccess);
  EXPECT_EQ(map_.TileExtension(), "BMP");
  EXPECT_EQ(map_.TilePath(0), dir_ / "0.bmp");
  EXPECT_NE(map_.GetTile(0), nullptr);
  EXPECT_EQ(map_.TilePath(9), dir_ / "9.BMP");  // none: the name as the file asked for it
}

TEST_F(GarmapFolder, MissingTileIsReportedAndTriedAgain) {
  MakeFolder("bmp", "bmp");
  std::filesystem::remove(dir_ / "4.bmp");
  ASSERT_EQ(map_.Open(dir_ / "mapinfo.dat"), kSuccess);
  imaging::Canvas canvas(12, 6);
  // The rectangle covers pixel rows 3 to 5, which is tile row 1 with tiles 3, 4 and 5. The removed
  // tile 4 is therefore the single failure.
  EXPECT_FALSE(map_.Draw(canvas, {0, 3, 12, 6}, {0, 3}, report_));
  EXPECT_TRUE(services_.prompts.Entries().empty());  // the caller tells the user
  ASSERT_EQ(report_.failures.size(), 1u);
  EXPECT_EQ(report_.failures[0].file, dir_ / "4.bmp");
  EXPECT_EQ(report_.failures[0].kind, common::FileErrorKind::kMissing);
  WriteFile(dir_ / "4.bmp", Bmp8(4, 3, [](int, int) { return std::uint8_t{14}; }));
  EXPECT_NE(map_.GetTile(4), nullptr);  // the empty cache entry is never found
}

// One tile is absent and one exists but cannot be decoded, which must give two different error
// kinds. Neither may stop the tiles after it: tile 5 is still drawn after tile 3 has failed.
TEST_F(GarmapFolder, MissingTilesLeaveTheirPlaceAndTheOthersAreDrawn) {
  MakeFolder("bmp", "bmp");
  std::filesystem::remove(dir_ / "0.bmp");
  WriteText(dir_ / "3.bmp", "BM but nothing else");
  ASSERT_EQ(map_.Open(dir_ / "mapinfo.dat"), kSuccess);
  // The fill colour is what the kUntouched checks look for, so a place that was skipped differs
  // from one painted black.
  imaging::Canvas canvas(12, 6, imaging::Rgb{0x12, 0x34, 0x56});
  EXPECT_FALSE(map_.Draw(canvas, {0, 0, 12, 6}, {0, 0}, report_));
  // both are noted, nothing is shown
  EXPECT_TRUE(services_.prompts.Entries().empty());
  EXPECT_EQ(report_.Count(), 2u);
  EXPECT_EQ(canvas.Pixel(0, 0), kUntouched);
  EXPECT_EQ(canvas.Pixel(4, 0), Bmp8Colour(11));
  EXPECT_EQ(canvas.Pixel(0, 3), kUntouched);
  EXPECT_EQ(canvas.Pixel(11, 5), Bmp8Colour(15));

  services_.prompts.Clear();
  // A fresh report keeps the first draw's entries out of the count. The second draw has to report
  // both tiles again, in order of tile index.
  DrawReport report;
  EXPECT_FALSE(map_.Draw(canvas, {0, 0, 12, 6}, {0, 0}, report));
  EXPECT_TRUE(services_.prompts.Entries().empty());
  ASSERT_EQ(report.failures.size(), 2u);
  EXPECT_EQ(report.failures[0].file, dir_ / "0.bmp");
  EXPECT_EQ(report.failures[0].tile, 0);
  EXPECT_EQ(report.failures[0].kind, common::FileErrorKind::kMissing);
  EXPECT_EQ(report.failures[1].file, dir_ / "3.bmp");
  EXPECT_EQ(report.failures[1].tile, 3);
  EXPECT_EQ(report.failures[1].kind, common::FileErrorKind::kDamaged);
  EXPECT_NE(report.failures[1].reason.find("3.bmp"), std::string::npos) << report.failures[1].reason;
}

// Changes made after Open must be seen without opening the map again. Once 1.bmp is renamed to
// 2.BMP, tile 1 is gone and tile 2 is found under its new spelling. An index far outside the grid
// gives false and no error.
TEST_F(GarmapFolder, TheFolderIsListedAndItsChangesAreSeen) {
  MakeFolder("bmp", "bmp");
  std::filesystem::remove(dir_ / "2.bmp");
  ASSERT_EQ(map_.Open(dir_ / "mapinfo.dat"), kSuccess);
  EXPECT_TRUE(map_.HasTileFile(1));
  EXPECT_FALSE(map_.HasTileFile(2));
  EXPECT_FALSE(map_.HasTileFile(2000000000));
  std::filesystem::rename(dir_ / "1.bmp", dir_ / "2.BMP");
  EXPECT_FALSE(map_.HasTileFile(1));
  EXPECT_TRUE(map_.HasTileFile(2));
  EXPECT_EQ(map_.TilePath(2), dir_ / "2.BMP");
}

TEST_F(GarmapFolder, CornersAreDecimalAndMustBeFinite) {
  // "inf" and "nan" are not taken as numbers, and "0x10" stops at the x, so north, west and south
  // become 0 while east stays 140.
  WriteText(dir_ / "mapinfo.dat", "Garmap CE\nx\nbmp\n3\n2\ninf\n0x10\nnan\n140\n4\n3\n8\n");
  ASSERT_EQ(map_.Open(dir_ / "mapinfo.dat"), kSuccess);
  EXPECT_EQ(map_.GetCorners(), (GeoCorners{0, 0, 0, 140}));
  // A decimal number too large for a double is refused, unlike a word, which reads as 0. The map
  // was open from the step before, and the failed Open must leave it closed.
  WriteText(dir_ / "mapinfo.dat", "Garmap CE\nx\nbmp\n3\n2\n36\n139\n-1e999\n140\n4\n3\n8\n");
  EXPECT_EQ(map_.Open(dir_ / "mapinfo.dat"), kFailure);
  EXPECT_FALSE(map_.IsOpen());
}

TEST_F(GarmapFolder, LargerTileIsDrawnWholeOverItsNeighbours) {
  MakeFolder("bmp", "bmp");
  // Tile 1 starts at (4, 0), so this bitmap covers columns 4 to 9 and rows 0 to 3. The grid keeps
  // its 4 × 3 step, and tiles are drawn in rising index order, so tiles 2 and 4 cover the
  // overhang.
  WriteFile(dir_ / "1.bmp", Bmp8(6, 4, [](int, int) { return std::uint8_t{99}; }));  // 2 px too wide, 1 too high
  ASSERT_EQ(map_.Open(dir_ / "mapinfo.dat"), kSuccess);
  imaging::Canvas whole(12, 6);
  ASSERT_TRUE(map_.Draw(whole, {0, 0, 12, 6}, {0, 0}, report_));
  EXPECT_EQ(whole.Pixel(8, 0), Bmp8Colour(12));  // tile 2 is drawn after tile 1's overhang
  EXPECT_EQ(whole.Pixel(5, 3), Bmp8Colour(14));  // and so is tile 4

  imaging::Canvas alone(12, 6, imaging::Rgb{0x12, 0x34, 0x56});
  // The last pair is where the rectangle's top left corner lands on the canvas. Here it equals
  // that corner, so canvas and map coordinates agree: column 9 is the last of the wide tile and
  // column 10 stays as it was.
  ASSERT_TRUE(map_.Draw(alone, {4, 0, 8, 3}, {4, 0}, report_));  // only tile 1 is asked for
  EXPECT_EQ(alone.Pixel(9, 0), Bmp8Colour(99));     // drawn whole: over its right neighbour
  EXPECT_EQ(alone.Pixel(4, 3), Bmp8Colour(99));     // and its lower one
  EXPECT_EQ(alone.Pixel(10, 0), kUntouched);
}

TEST_F(GarmapFolder, RefusedFileOrMissingOne) {
  WriteText(dir_ / "mapinfo.dat", "Garmap CE\nx\njpeg\n" + kBody);
  EXPECT_EQ(map_.Open(dir_ / "mapinfo.dat"), kFailure);
  EXPECT_EQ(map_.Open(dir_ / "none.dat"), kFailure);
  EXPECT_FALSE(map_.IsOpen());
  // A folder can carry a file's name, so a path that exists is not enough for Open to succeed.
  std::filesystem::create_directories(dir_ / "folder.dat");
  EXPECT_EQ(map_.Open(dir_ / "folder.dat"), kFailure);
}

}  // namespace
}  // namespace tessel
