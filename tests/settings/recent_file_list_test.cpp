/*
 * Checks the list of recently opened files in memory, in a profile, and as part of the settings
 * store. Two parameterised suites do most of the work: one replays adds and removes on a new list,
 * the other fills a MemoryProfile and loads the list from it. The remaining tests cover the result
 * of Remove, what Save writes, and a round trip through SettingsStore, which loads the list when
 * it is constructed and writes it in Save.
 */
#include "tessel/settings/recent_file_list.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tessel/settings/settings_store.h"

namespace tessel {
namespace {

using common::MemoryProfile;
using Paths = std::vector<std::string>;

// One operation on the list, so that a case can be written as a plain sequence of steps.
struct Step {
  enum Kind { kAdd, kRemove } kind;
  const char* path;
};

// The steps start from an empty list; entries is the whole list expected after the last one,
// newest first.
struct ListCase {
  const char* what;
  std::vector<Step> steps;
  Paths entries;
};

// GoogleTest finds PrintTo by argument type and uses it to name the case in a failure, in place of
// a dump of the object's bytes.
void PrintTo(const ListCase& c, std::ostream* out) { *out << c.what; }

const Step A{Step::kAdd, "/maps/a.mbp"};
const Step B{Step::kAdd, "/maps/b.mbp"};
const Step C{Step::kAdd, "/maps/c.mbp"};
const Step D{Step::kAdd, "/maps/d.mbp"};
const Step E{Step::kAdd, "/maps/e.mbp"};

class RecentFileListSteps : public ::testing::TestWithParam<ListCase> {};

// Adding a listed path moves it to the front and drops nothing: A, B, C, D, B gives b, d, c, a.
// Only a fifth distinct path pushes out the oldest, so A to E leaves e, d, c, b. Paths are
// compared with case, both when adding and when removing, and an empty path is not added.
TEST_P(RecentFileListSteps, KeepsFourPathsMostRecentFirst) {
  RecentFileList list;
  for (const Step& step : GetParam().steps) {
    if (step.kind == Step::kAdd) {
      list.Add(step.path);
    } else {
      list.Remove(step.path);
    }
  }
  // Comparing the whole vector checks order and length at once.
  EXPECT_EQ(list.Entries(), GetParam().entries);
}

// The labels become test names, so they must be unique and may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecentFileListSteps,
    ::testing::Values(
        ListCase{"one", {A}, {"/maps/a.mbp"}},
        ListCase{"newest_first", {A, B, C}, {"/maps/c.mbp", "/maps/b.mbp", "/maps/a.mbp"}},
        ListCase{"reopened_moves_to_front", {A, B, C, A}, {"/maps/a.mbp", "/maps/c.mbp", "/maps/b.mbp"}},
        ListCase{"front_reopened", {A, B, B}, {"/maps/b.mbp", "/maps/a.mbp"}},
        ListCase{"fifth_drops_oldest", {A, B, C, D, E}, {"/maps/e.mbp", "/maps/d.mbp", "/maps/c.mbp", "/maps/b.mbp"}},
        ListCase{"reopened_in_full_list_drops_none",
                 {A, B, C, D, B},
                 {"/maps/b.mbp", "/maps/d.mbp", "/maps/c.mbp", "/maps/a.mbp"}},
        ListCase{"oldest_reopened_in_full_list",
                 {A, B, C, D, A},
                 {"/maps/a.mbp", "/maps/d.mbp", "/maps/c.mbp", "/maps/b.mbp"}},
        ListCase{"letter_case_names_another_file",
                 {{Step::kAdd, "/maps/Map.mbp"}, {Step::kAdd, "/maps/map.mbp"}},
                 {"/maps/map.mbp", "/maps/Map.mbp"}},
        ListCase{"empty_path_not_added", {A, {Step::kAdd, ""}}, {"/maps/a.mbp"}},
        ListCase{"removed", {A, B, C, {Step::kRemove, "/maps/b.mbp"}}, {"/maps/c.mbp", "/maps/a.mbp"}},
        ListCase{"remove_unlisted", {A, {Step::kRemove, "/maps/x.mbp"}}, {"/maps/a.mbp"}},
        ListCase{"remove_other_case", {A, {Step::kRemove, "/maps/A.mbp"}}, {"/maps/a.mbp"}},
        ListCase{"removed_then_added", {A, B, {Step::kRemove, "/maps/a.mbp"}, A}, {"/maps/a.mbp", "/maps/b.mbp"}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(RecentFileList, RemoveTellsWhetherThePathWasListed) {
  RecentFileList list;
  list.Add("/maps/a.mbp");
  EXPECT_FALSE(list.Remove("/maps/b.mbp"));
  EXPECT_TRUE(list.Remove("/maps/a.mbp"));
  // The second removal of the same path must report false, which shows that the first one really
  // took it out.
  EXPECT_FALSE(list.Remove("/maps/a.mbp"));
  EXPECT_TRUE(list.Entries().empty());
}

struct StoredList {
  const char* what;
  std::vector<const char*> files;  // File1, File2, …; nullptr: the key is missing
  Paths entries;
};

void PrintTo(const StoredList& c, std::ostream* out) { *out << c.what; }

class RecentFileListLoad : public ::testing::TestWithParam<StoredList> {};

// Gaps close up and the order stays: an empty File1, /b, no File3 and /d load as /b, /d. Of a
// repeated path the first place counts.
TEST_P(RecentFileListLoad, ReadsFileOneToFourWithoutHolesOrRepeats) {
  MemoryProfile profile;
  for (std::size_t i = 0; i < GetParam().files.size(); ++i) {
    // A null entry leaves its key unwritten, which is a different case from a key that holds an
    // empty text.
    if (GetParam().files[i] != nullptr) {
      // Keys count from 1, the vector from 0.
      profile.WriteString("Recent File List", "File" + std::to_string(i + 1), GetParam().files[i]);
    }
  }
  RecentFileList list;
  list.Load(profile);
  EXPECT_EQ(list.Entries(), GetParam().entries);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, RecentFileListLoad,
    ::testing::Values(StoredList{"none", {}, {}},
                      StoredList{"full", {"/a", "/b", "/c", "/d"}, {"/a", "/b", "/c", "/d"}},
                      StoredList{"written_empty", {"", "", "", ""}, {}},
                      StoredList{"holes", {"", "/b", nullptr, "/d"}, {"/b", "/d"}},
                      StoredList{"repeated", {"/a", "/b", "/a", "/b"}, {"/a", "/b"}},
                      StoredList{"fifth_key_ignored", {"/a", "/b", "/c", "/d", "/e"}, {"/a", "/b", "/c", "/d"}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(RecentFileList, SaveWritesAllFourKeysSoARemovedEntryStaysRemoved) {
  MemoryProfile profile;
  // Old values in all four keys make a key that Save skips visible, since it would still hold
  // /old.
  for (const char* key : {"File1", "File2", "File3", "File4"}) profile.WriteString("Recent File List", key, "/old");
  RecentFileList list;
  list.Add("/maps/b.mbp");
  list.Add("/maps/a.mbp");
  list.Save(profile);
  // Two entries fill File1 and File2. The other two must be overwritten with an empty text, which
  // a later load takes as no entry.
  const std::pair<const char*, const char*> expected[] = {
      {"File1", "/maps/a.mbp"}, {"File2", "/maps/b.mbp"}, {"File3", ""}, {"File4", ""}};
  for (const auto& [key, path] : expected) {
    SCOPED_TRACE(key);
    EXPECT_EQ(profile.Values().at({"Recent File List", key}), MemoryProfile::Value(std::string(path)));
  }
}

TEST(RecentFileList, TravelsWithTheSettingsStore) {
  MemoryProfile profile;
  profile.WriteString("Recent File List", "File1", "/maps/a.mbp");
  profile.WriteString("Recent File List", "File2", "/maps/broken.mbp");
  {
    // The store reads its values from the profile while it is constructed, so the profile has to
    // be filled before this line.
    SettingsStore store(profile);
    EXPECT_EQ(store.RecentFiles().Entries(), (Paths{"/maps/a.mbp", "/maps/broken.mbp"}));
    EXPECT_TRUE(store.RecentFiles().Remove("/maps/broken.mbp"));
    store.RecentFiles().Add("/garmap/mapinfo.dat");
    store.Save();
  }
  // A second store on the same profile shows that the changes went through the profile and not
  // just through the first store's memory.
  EXPECT_EQ(SettingsStore(profile).RecentFiles().Entries(), (Paths{"/garmap/mapinfo.dat", "/maps/a.mbp"}));
}

}  // namespace
}  // namespace tessel
