#pragma once
// The saved regions without their windows: finding where a selection is
// saved, the name dialog's refusal, the list dialog's working copy with its
// deletion, recall and write-back, and the conversions between a region in
// degrees and a selection in the pixels of the open map.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/prompts.h"
#include "imaging/geometry.h"
#include "tessel/map/map_source.h"
#include "tessel/settings/settings_store.h"

namespace tessel {

using RegionEntries = std::array<SavedRegion, SettingsStore::kRegionCount>;

// Names compared as the old program's code page compared them, ignoring the
// case of the Latin letters A to Z and of their full-width forms; every other
// character must be the same.
bool SameRegionName(std::string_view a, std::string_view b);

// The first entry, from index 0, whose name matches; nothing when none does.
std::optional<int> FindRegionByName(const RegionEntries& entries, std::string_view name);
// The free entry with the lowest index; nothing when all 20 are in use.
std::optional<int> LowestFreeRegion(const RegionEntries& entries);

RegionEntries RegionsOf(const SettingsStore& settings);

// The name dialog's OK: the message for a refused name (only an empty one
// is), or nothing. Blanks alone are a name.
std::optional<std::string_view> RegionNameRefusal(std::string_view name);

// Where a selection is to be saved under a name, after asking, when the
// name is taken, whether to overwrite; nothing when the user said No or the
// list is full (which is then said).
std::optional<int> ChooseRegionEntry(const RegionEntries& entries, std::string_view name, common::Prompts& prompts);

// A selection of the map (map pixels, as a view keeps a selection) as a
// region: the top edge's latitude, the left edge's longitude, the bottom's
// and the right's.
SavedRegion RegionFromPixels(const CMapSource& map, const imaging::Rect& pixels, std::string name);
// A region as pixels of the map open now, neither ordered nor clipped: a
// region outside the map gives pixels outside it. A recall centres on its
// Centre().
imaging::Rect PixelsOfRegion(const CMapSource& map, const SavedRegion& region);

// The list dialog's working copy, taken when it opens. Deletions change only
// the copy; both ways out write the copy back, packed at the front of the
// list, so that a deletion is kept even after Cancel. Only Recall stores
// the check box.
class RegionListForm {
 public:
  struct Item {
    std::string name;
    int entry = 0;  // index in the working copy
    friend bool operator==(const Item&, const Item&) = default;
  };

  // The settings and prompts outlive the form.
  RegionListForm(SettingsStore& settings, common::Prompts& prompts);

  // The named entries in index order, as the list shows them.
  std::vector<Item> Items() const;
  const RegionEntries& WorkingCopy() const { return entries_; }

  bool scrollToCenter = true;  // the check box

  // Asks whether to delete the entry's region; true when it was removed from
  // the working copy.
  bool Delete(int entry);
  // OK with the entry selected: stores the check box, writes back, and keeps
  // the entry as the result. False, and nothing done, for an entry without
  // a name.
  bool Recall(int entry);
  // Cancel, Esc or the close box: writes back; the check box is forgotten.
  void Cancel();

  // After Recall.
  const std::optional<SavedRegion>& Result() const { return result_; }

 private:
  void WriteBack();

  SettingsStore* settings_;    // not owned
  common::Prompts* prompts_;   // not owned
  RegionEntries entries_;
  std::optional<SavedRegion> result_;
};

// The two dialogs as the region commands run them.
class RegionNameDialogRunner {
 public:
  virtual ~RegionNameDialogRunner() = default;
  // The name confirmed (never empty), or nothing after Cancel.
  virtual std::optional<std::string> Run() = 0;
};

class RegionListDialogRunner {
 public:
  virtual ~RegionListDialogRunner() = default;
  // Runs the dialog over the form, which is recalled from or cancelled
  // before Run returns; true when it closed with Recall.
  virtual bool Run(RegionListForm& form) = 0;
};

}  // namespace tessel
