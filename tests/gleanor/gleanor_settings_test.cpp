/*
 * Checks loading and saving of the settings against an in-memory profile, covering an empty one
 * and a full round trip.
 */
#include "gleanor/gleanor_settings.h"

#include <gtest/gtest.h>

namespace gleanor {
namespace {

TEST(GleanorSettings, FirstStartGivesEmptyPathsAndTheContainerForm) {
  common::MemoryProfile profile;
  EXPECT_EQ(GleanorSettings::Load(profile), GleanorSettings{});
}

TEST(GleanorSettings, SavedUnderDefaultSettingsWithTheirKinds) {
  common::MemoryProfile profile;
  GleanorSettings{"/maps/area", "/maps/map1.pdb", 1}.Save(profile);
  using Value = common::MemoryProfile::Value;
  // Comparing the whole map fails on a missing, extra or renamed entry, and on a wrong kind: the
  // paths must be strings and the flag a number.
  const std::map<common::MemoryProfile::Key, Value> expected = {
      {{"Default Settings", "Map Folder"}, Value(std::string("/maps/area"))},
      {{"Default Settings", "Output file"}, Value(std::string("/maps/map1.pdb"))},
      {{"Default Settings", "Create PDB file"}, Value(1)},
  };
  EXPECT_EQ(profile.Values(), expected);
  EXPECT_EQ(GleanorSettings::Load(profile), (GleanorSettings{"/maps/area", "/maps/map1.pdb", 1}));
}

}  // namespace
}  // namespace gleanor
