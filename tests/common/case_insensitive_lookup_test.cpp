#include "common/case_insensitive_lookup.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_folder.h"

namespace common {
namespace {

namespace fs = std::filesystem;

class LookupTest : public ::testing::Test {
 protected:
  void Touch(const std::string& name) { std::ofstream(root_ / name) << name; }
  testsupport::TempFolder temp_;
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
  EXPECT_EQ(lookup.Resolve(root_ / "1.bMp"), root_ / "1.BMP");  // the smallest of the candidates
  EXPECT_EQ(lookup.Resolve(root_ / "2.bmp"), root_ / "2.bmp");  // missing: unchanged
  EXPECT_EQ(lookup.Resolve(root_ / "none" / "0.bmp"), root_ / "none" / "0.bmp");
}

TEST_F(LookupTest, OnlyAsciiLettersFold) {
  Touch("Ä.bmp");
  CaseInsensitiveLookup lookup;
  EXPECT_EQ(lookup.Resolve(root_ / "ä.bmp"), root_ / "ä.bmp");
}

}  // namespace
}  // namespace common
