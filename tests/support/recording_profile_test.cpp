/*
 * Checks, with one run of two writes and three reads, that values are kept by section and that the
 * counts and the list of calls agree with what was done.
 */
#include "tests/support/recording_profile.h"

#include <gtest/gtest.h>

#include <vector>

namespace testsupport {
namespace {

TEST(RecordingProfile, KeepsValuesPerSectionAndCountsReadsAndWrites) {
  RecordingProfile profile;
  profile.WriteInt("Default Settings", "Bits per pixel", -8);
  profile.WriteString("Regions", "Region Name-0", "東京");
  EXPECT_EQ(profile.GetInt("Default Settings", "Bits per pixel", 8), -8);
  // The key was written in the other section only, so the default 8 comes back; this read still
  // counts towards the three.
  EXPECT_EQ(profile.GetInt("Regions", "Bits per pixel", 8), 8);
  EXPECT_EQ(profile.GetString("Regions", "Region Name-0", ""), "東京");
  EXPECT_EQ(profile.WriteCount(), 2);
  EXPECT_EQ(profile.ReadCount(), 3);
  const std::vector<Access> expected = {
      {Call::kWriteInt, "Default Settings", "Bits per pixel"},
      {Call::kWriteString, "Regions", "Region Name-0"},
      {Call::kGetInt, "Default Settings", "Bits per pixel"},
      {Call::kGetInt, "Regions", "Bits per pixel"},
      {Call::kGetString, "Regions", "Region Name-0"},
  };
  EXPECT_EQ(profile.calls, expected);
}

}  // namespace
}  // namespace testsupport
