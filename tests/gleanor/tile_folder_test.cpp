/*
 * Pins which files in a folder count as numbered map tiles, which spelling wins when names differ
 * only in case, and which path is given for a name that is absent. Each test first puts files into
 * a fresh temporary folder, then builds a TileFolder on it and asks. The order matters: what the
 * object answers rests on the folder as it was found at construction.
 */
#include "gleanor/tile_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace gleanor {
namespace {

namespace fs = std::filesystem;
using testsupport::WriteText;

class TileFolderTest : public ::testing::Test {
 protected:
  void Touch(const std::string& name) { WriteText(temp_.Path() / name, "t"); }
  // Joined as plain text, since the paths are compared as strings and not as normalized paths.
  std::string In(const std::string& name) const { return temp_.Path().string() + "/" + name; }
  TileFolder List() const { return TileFolder(temp_.Path().string()); }
  testsupport::TempFolder temp_;
};

TEST_F(TileFolderTest, NamesAreMatchedAsWindowsMatchesThem) {
  Touch("0.bmp");
  Touch("0.BMP");  // the exact name wins
  Touch("1.Bmp");
  Touch("1.BMP");  // the smallest of the other spellings
  Touch("2.bMP");
  Touch("MapInfo.DAT");
  const TileFolder files = List();
  EXPECT_EQ(files.TilePath(0), In("0.bmp"));
  EXPECT_EQ(files.TilePath(1), In("1.BMP"));
  EXPECT_EQ(files.TilePath(2), In("2.bMP"));
  EXPECT_EQ(files.MapInfoPath(), In("MapInfo.DAT"));
  for (std::uint32_t i : {0u, 1u, 2u}) EXPECT_TRUE(files.HasTile(i)) << i;
  // Absent names are named as asked for.
  EXPECT_FALSE(files.HasTile(3));
  EXPECT_EQ(files.TilePath(3), In("3.bmp"));
}

TEST_F(TileFolderTest, AbsentMapInfoIsNamedAsAskedFor) {
  EXPECT_EQ(List().MapInfoPath(), In("mapinfo.dat"));
}

TEST_F(TileFolderTest, OnlyDecimalNamesWithoutLeadingZerosAreTiles) {
  Touch("00.bmp");
  Touch("01.bmp");
  Touch("+2.bmp");
  Touch("3.bmp.bak");
  Touch("4bmp");
  const TileFolder files = List();
  for (std::uint32_t i = 0; i < 5; ++i) EXPECT_FALSE(files.HasTile(i)) << i;
}

TEST_F(TileFolderTest, OnlyRegularFilesAreTiles) {
  Touch("0.bmp");
  // A folder, a pipe, a dangling link and a link to a device all carry valid tile names, so only
  // their kind can rule them out.
  fs::create_directory(temp_.Path() / "1.bmp");
  ASSERT_EQ(::mkfifo((temp_.Path() / "2.bmp").c_str(), 0600), 0);
  fs::create_symlink("0.bmp", temp_.Path() / "3.bmp");
  fs::create_symlink("nowhere", temp_.Path() / "4.bmp");
  fs::create_symlink("/dev/null", temp_.Path() / "5.bmp");
  const TileFolder files = List();
  EXPECT_TRUE(files.HasTile(0));
  EXPECT_FALSE(files.HasTile(1));
  EXPECT_FALSE(files.HasTile(2));
  EXPECT_TRUE(files.HasTile(3));  // a link to a file
  EXPECT_FALSE(files.HasTile(4));
  EXPECT_FALSE(files.HasTile(5));
}

TEST_F(TileFolderTest, FirstAbsentTile) {
  for (const char* name : {"0.bmp", "1.bmp", "2.BMP", "4.bmp"}) Touch(name);
  const TileFolder files = List();
  // The argument is a count of tiles: 3 asks for tiles 0 to 2, where 2.BMP counts as present, and
  // 4 also takes in the gap at 3.
  EXPECT_EQ(files.FirstAbsentTile(0), std::nullopt);
  EXPECT_EQ(files.FirstAbsentTile(3), std::nullopt);
  EXPECT_EQ(files.FirstAbsentTile(4), 3u);
  EXPECT_EQ(files.FirstAbsentTile(TileFolder::kMaxTiles), 3u);
}

TEST_F(TileFolderTest, TheLastTileAMapCanHaveIsKept) {
  // The number in this name has to stay equal to kMaxTiles - 1.
  Touch("65024.bmp");
  EXPECT_TRUE(List().HasTile(TileFolder::kMaxTiles - 1));
}

TEST_F(TileFolderTest, FolderTextIsKeptAsGiven) {
  Touch("0.bmp");
  const TileFolder files(temp_.Path().string() + "/");
  EXPECT_TRUE(files.HasTile(0));
  EXPECT_EQ(files.TilePath(0), temp_.Path().string() + "//0.bmp");
}

TEST_F(TileFolderTest, AFolderThatCannotBeListedIsLookedIntoByName) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  Touch("0.bmp");
  Touch("1.BMP");
  // Without the read right the folder cannot be enumerated, but the execute right still lets a
  // known name be looked up.
  fs::permissions(temp_.Path(), fs::perms::owner_write | fs::perms::owner_exec);
  const TileFolder files = List();
  // The rights return before the checks, so tile 1 staying absent shows that the search was
  // already over.
  fs::permissions(temp_.Path(), fs::perms::owner_all);
  EXPECT_TRUE(files.HasTile(0));
  EXPECT_FALSE(files.HasTile(1));  // only the exact name can be found
  EXPECT_EQ(files.FirstAbsentTile(5), 1u);
}

TEST_F(TileFolderTest, AMissingFolderHasNoTiles) {
  const TileFolder files(In("missing"));
  EXPECT_FALSE(files.HasTile(0));
  EXPECT_EQ(files.MapInfoPath(), In("missing") + "/mapinfo.dat");
}

}  // namespace
}  // namespace gleanor
