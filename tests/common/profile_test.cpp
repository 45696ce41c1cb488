/*
 * The in-memory profile gives the caller's default for a missing value and also for one of the
 * other kind: the string "1" is not read as an integer, nor 3 as text.
 */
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

}  // namespace
}  // namespace common
