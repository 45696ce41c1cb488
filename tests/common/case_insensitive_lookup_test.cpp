/*
 * Checks how a name asked for in one letter case is matched to the spelling on disk, first by a
 * lookup over whole paths and then by a listing of one folder. The tests put files into a
 * temporary folder, ask for names and compare the paths that come back. A listing answers from
 * what its last Refresh saw, so a change on disk shows only after another Refresh. The file system
 * must keep names apart that differ only in case.
 */
#include "common/case_insensitive_lookup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "tests/support/temp_folder.h"

namespace common {
namespace {

namespace fs = std::filesystem;

class LookupTest : public ::testing::Test {
 protected:
  void Touch(const std::string& name) { std::ofstream(root_ / name) << name; }
  testsupport::TempFolder temp_;
  // Members are built in declaration order, so temp_ must stay above: its path is read here.
  const fs::path& root_ = temp_.Path();
};

TEST_F(LookupTest, ExactNameFirstThenAnyLetterCase) {
  Touch("MAPINFO.DAT");
  Touch("0.Bmp");
  Touch("1.bmp");
  Touch("1.BMP");
  CaseInsensitiveLookup lookup;
  EXPECT_EQ(lookup.Resolve(root_ / "mapinfo.dat"), root_ / "MAPINFO.DAT");
  EXPECT_EQ(lookup.Resolve(root_ / "0.bmp"), root_ / "0.Bmp");
  EXPECT_EQ(lookup.Resolve(root_ / "1.bmp"), root_ / "1.bmp");
  // Neither spelling is exact; 'B' (0x42) sorts before 'b' (0x62), so 1.BMP wins.
  EXPECT_EQ(lookup.Resolve(root_ / "1.bMp"), root_ / "1.BMP");  // the smallest of the candidates
  EXPECT_EQ(lookup.Resolve(root_ / "2.bmp"), root_ / "2.bmp");  // missing: unchanged
  EXPECT_EQ(lookup.Resolve(root_ / "none" / "0.bmp"), root_ / "none" / "0.bmp");
}

TEST_F(LookupTest, OnlyAsciiLettersFold) {
  Touch("Ä.bmp");
  CaseInsensitiveLookup lookup;
  // Only the first letter differs, and it lies outside ASCII, so the path comes back as asked.
  EXPECT_EQ(lookup.Resolve(root_ / "ä.bmp"), root_ / "ä.bmp");
}

// One folder, listed: the same choice of spelling, the type of each entry,
// only the names a filter keeps, and the disk asked by exact name while no
// whole listing is to be had.
class FolderListingTest : public LookupTest {
 protected:
  FolderListing Listed(FolderListing::Filter keep = {}) {
    FolderListing listing(root_, std::move(keep));
    listing.Refresh();
    return listing;
  }
};

TEST_F(FolderListingTest, ExactNameFirstThenTheSmallestSpelling) {
  for (const char* name : {"0.bmp", "0.BMP", "1.Bmp", "1.BMP", "MapInfo.DAT"}) Touch(name);
  fs::create_directory(root_ / "2.bmp");
  const FolderListing listing = Listed();
  ASSERT_TRUE(listing.Complete());
  EXPECT_EQ(listing.Resolve("0.bmp"), root_ / "0.bmp");
  EXPECT_EQ(listing.Resolve("0.BMP"), root_ / "0.BMP");
  // Both candidates begin with "1.B"; 'M' (0x4D) then sorts before 'm' (0x6D).
  EXPECT_EQ(listing.Resolve("1.bmp"), root_ / "1.BMP");
  EXPECT_EQ(listing.Resolve("mapinfo.dat"), root_ / "MapInfo.DAT");
  EXPECT_EQ(listing.Resolve("3.bmp"), root_ / "3.bmp");  // absent: as asked for
  EXPECT_TRUE(listing.Find("1.bmp")->regular);
  ASSERT_TRUE(listing.Has("2.BMP"));
  EXPECT_FALSE(listing.Find("2.BMP")->regular);  // a folder is there, but no file
  EXPECT_FALSE(listing.Has("3.bmp"));
}

TEST_F(FolderListingTest, KeepsOnlyTheNamesItsFilterChooses) {
  for (const char* name : {"0.bmp", "1.BMP", "notes.txt"}) Touch(name);
  const FolderListing listing = Listed([](std::string_view name) { return !name.ends_with(".txt"); });
  EXPECT_TRUE(listing.Has("1.bmp"));
  // The file is on disk, so a complete listing must answer alone and not ask the disk.
  EXPECT_FALSE(listing.Has("notes.txt"));
  std::set<std::string> seen;
  listing.ForEach([&](const FolderListing::Entry& e) { seen.insert(e.name); });
  EXPECT_EQ(seen, (std::set<std::string>{"0.bmp", "1.BMP"}));
}

TEST_F(FolderListingTest, RefreshSeesWhatChanged) {
  Touch("0.bmp");
  FolderListing listing = Listed();
  fs::rename(root_ / "0.bmp", root_ / "1.BMP");
  EXPECT_TRUE(listing.Has("0.bmp"));  // still the listing taken before
  listing.Refresh();
  EXPECT_FALSE(listing.Has("0.bmp"));
  EXPECT_EQ(listing.Resolve("1.bmp"), root_ / "1.BMP");
}

TEST_F(FolderListingTest, WithoutAWholeListingOnlyTheExactNameIsFound) {
  Touch("0.bmp");
  Touch("1.BMP");
  // Without a Refresh the listing is not complete, and Find asks the disk for the exact spelling.
  const FolderListing never(root_);
  EXPECT_FALSE(never.Complete());
  EXPECT_TRUE(never.Find("0.bmp")->regular);
  EXPECT_FALSE(never.Has("1.bmp"));
  EXPECT_EQ(never.Resolve("1.bmp"), root_ / "1.bmp");

  FolderListing missing(root_ / "none");
  missing.Refresh();
  EXPECT_FALSE(missing.Complete());
  EXPECT_FALSE(missing.Has("0.bmp"));
}

TEST_F(FolderListingTest, AFolderThatCannotBeListedIsLookedIntoByName) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  Touch("0.bmp");
  Touch("1.BMP");
  // Without read permission the entries cannot be enumerated, but search permission still lets a
  // known name be looked up.
  fs::permissions(root_, fs::perms::owner_write | fs::perms::owner_exec);
  const FolderListing listing = Listed();
  // Access returns only after the attempt to list; with no further Refresh the listing stays
  // incomplete.
  fs::permissions(root_, fs::perms::owner_all);
  EXPECT_FALSE(listing.Complete());
  EXPECT_TRUE(listing.Has("0.bmp"));
  EXPECT_FALSE(listing.Has("1.bmp"));
}

}  // namespace
}  // namespace common
