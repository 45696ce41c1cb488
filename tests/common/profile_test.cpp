#include "common/profile.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(MemoryProfile, MissingValuesAndValuesOfTheOtherKindGiveTheDefault) {
  MemoryProfile profile;
  EXPECT_EQ(profile.GetInt("Default Settings", "Create PDB file", 0), 0);
  EXPECT_EQ(profile.GetString("Default Settings", "Map Folder", "."), ".");
  profile.WriteString("Default Settings", "Create PDB file", "1");
  profile.WriteInt("Default Settings", "Map Folder", 3);
  EXPECT_EQ(profile.GetInt("Default Settings", "Create PDB file", 0), 0);
  EXPECT_EQ(profile.GetString("Default Settings", "Map Folder", ""), "");
}

TEST(MemoryProfile, KeepsValuesPerSectionAndCountsReadsAndWrites) {
  MemoryProfile profile;
  profile.WriteInt("Default Settings", "Bits per pixel", -8);
  profile.WriteString("Regions", "Region Name-0", "東京");
  EXPECT_EQ(profile.GetInt("Default Settings", "Bits per pixel", 8), -8);
  EXPECT_EQ(profile.GetInt("Regions", "Bits per pixel", 8), 8);
  EXPECT_EQ(profile.GetString("Regions", "Region Name-0", ""), "東京");
  EXPECT_EQ(profile.WriteCount(), 2);
  EXPECT_EQ(profile.ReadCount(), 3);
}

}  // namespace
}  // namespace common
