/*
 * Keeps the saved regions in a fixed array in which an empty name marks a free entry. Saving looks
 * for an entry of the same name, then for a free one. The list form copies the array from the
 * settings, changes only its copy, and writes that back packed on recall or cancel. Two
 * conversions turn map pixels into degrees and back through the given map.
 */
#include "tessel/dialogs/regions.h"

#include <cstdint>

#include "common/text_format.h"
#include "tessel/res/strings.h"

namespace tessel {
namespace {

// Full-width Ａ to Ｚ (U+FF21 to U+FF3A) in UTF-8 are EF BC A1 to EF BC BA,
// their small forms ａ to ｚ (U+FF41 to U+FF5A) EF BD 81 to EF BD 9A.
constexpr unsigned char kFullWidthLead = 0xEF;

// The next character of text from position i, folded to its small form
// where it has one that the comparison knows; i moves past it.
std::uint32_t NextFolded(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char first = byte(i);
  if (first >= 'A' && first <= 'Z') {
    ++i;
    return first + ('a' - 'A');
  }
  if (first == kFullWidthLead && i + 2 < text.size()) {
    const unsigned char second = byte(i + 1);
    const unsigned char third = byte(i + 2);
    i += 3;
    std::uint32_t code = (std::uint32_t{first} << 16) | (std::uint32_t{second} << 8) | third;
    if (second == 0xBC && third >= 0xA1 && third <= 0xBA) {
      // Ｃ (EF BC A3) gives 0x81 + 2 = 0x83, so EF BD 83, which is ｃ.
      code = (0xEFu << 16) | (0xBDu << 8) | (0x81u + (third - 0xA1u));
    }
    return code;
  }
  // Other characters are compared byte by byte. The bytes of a multi-byte UTF-8 character are 0x80
  // or above, so none is taken for A to Z.
  ++i;
  return first;
}

}  // namespace

bool SameRegionName(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (NextFolded(a, i) != NextFolded(b, j)) return false;
  }
  // Both must be used up, otherwise a name would match a longer one that begins with it.
  return i == a.size() && j == b.size();
}

// An empty name would match the first free entry, so the name needs to have passed
// RegionNameRefusal.
std::optional<int> FindRegionByName(const RegionEntries& entries, std::string_view name) {
  for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
    if (SameRegionName(entries[i].name, name)) return i;
  }
  return std::nullopt;
}

std::optional<int> LowestFreeRegion(const RegionEntries& entries) {
  for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
    if (entries[i].name.empty()) return i;
  }
  return std::nullopt;
}

RegionEntries RegionsOf(const SettingsStore& settings) {
  RegionEntries entries;
  for (int i = 0; i < SettingsStore::kRegionCount; ++i) entries[i] = *settings.GetRegion(i);
  return entries;
}

std::optional<std::string_view> RegionNameRefusal(std::string_view name) {
  if (name.empty()) return res::text::kRegionNameEmpty;
  return std::nullopt;
}

// The taken name is looked for first, so overwriting works even in a full list, and answering No
// does not fall through to a free entry.
std::optional<int> ChooseRegionEntry(const RegionEntries& entries, std::string_view name, common::Prompts& prompts) {
  if (const std::optional<int> found = FindRegionByName(entries, name)) {
    if (prompts.Ask(res::text::kRegionNameTaken, common::PromptIcon::kInformation) != common::PromptAnswer::kYes) {
      return std::nullopt;
    }
    return found;
  }
  if (const std::optional<int> free = LowestFreeRegion(entries)) return free;
  prompts.Show(res::text::kRegionListFull, common::PromptIcon::kWarning);
  return std::nullopt;
}

SavedRegion RegionFromPixels(const CMapSource& map, const imaging::Rect& pixels, std::string name) {
  SavedRegion region;
  region.name = std::move(name);
  region.latitude1 = map.YToLatitude(pixels.top);
  region.longitude1 = map.XToLongitude(pixels.left);
  region.latitude2 = map.YToLatitude(pixels.bottom);
  region.longitude2 = map.XToLongitude(pixels.right);
  return region;
}

imaging::Rect PixelsOfRegion(const CMapSource& map, const SavedRegion& region) {
  // Longitudes give the x values and latitudes the y values, pairing the edges as RegionFromPixels
  // does.
  return {map.LongitudeToX(region.longitude1), map.LatitudeToY(region.latitude1), map.LongitudeToX(region.longitude2),
          map.LatitudeToY(region.latitude2)};
}

RegionListForm::RegionListForm(SettingsStore& settings, common::Prompts& prompts)
    : scrollToCenter(settings.scrollToCenter != 0),
      settings_(&settings),
      prompts_(&prompts),
      entries_(RegionsOf(settings)) {}

std::vector<RegionListForm::Item> RegionListForm::Items() const {
  std::vector<Item> items;
  for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
    if (!entries_[i].name.empty()) items.push_back({entries_[i].name, i});
  }
  return items;
}

bool RegionListForm::Delete(int entry) {
  if (entry < 0 || entry >= static_cast<int>(entries_.size()) || entries_[entry].name.empty()) return false;
  const std::string question = common::FormatText(res::text::kRegionDeleteQuestion, {entries_[entry].name});
  if (prompts_->Ask(question, common::PromptIcon::kInformation) != common::PromptAnswer::kYes) return false;
  // Clearing the name is enough to free the entry. Nothing shifts in the copy, so the other
  // entries' indexes stay valid until the write-back.
  entries_[entry].name.clear();
  return true;
}

bool RegionListForm::Recall(int entry) {
  if (entry < 0 || entry >= static_cast<int>(entries_.size()) || entries_[entry].name.empty()) return false;
  settings_->scrollToCenter = scrollToCenter ? 1 : 0;
  // Kept as a copy, because packing may give the region a lower index in the settings than entry.
  result_ = entries_[entry];
  WriteBack();
  return true;
}

void RegionListForm::Cancel() {
  result_.reset();
  WriteBack();
}

void RegionListForm::WriteBack() {
  // Names in entries 0, 2 and 5 go to settings entries 0, 1 and 2. The second loop blanks the rest
  // from 3 on, which removes deleted regions and the old places of moved ones.
  int next = 0;
  for (const SavedRegion& region : entries_) {
    if (!region.name.empty()) settings_->ReplaceRegion(next++, region);
  }
  for (; next < SettingsStore::kRegionCount; ++next) settings_->ReplaceRegion(next, SavedRegion{});
}

}  // namespace tessel
