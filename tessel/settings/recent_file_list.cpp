/*
 * Keeps a short list of paths, newest first, free of duplicates and empty entries, and carries it
 * to and from numbered profile keys. Add and Remove change memory only, so a change reaches the
 * profile at the next Save, and Load throws away what was in memory.
 */
#include "tessel/settings/recent_file_list.h"

#include <algorithm>

namespace tessel {

void RecentFileList::Add(std::string_view path) {
  if (path.empty()) return;
  auto it = std::find(entries_.begin(), entries_.end(), path);
  if (it != entries_.end()) entries_.erase(it);
  entries_.insert(entries_.begin(), std::string(path));
  if (entries_.size() > kSize) entries_.resize(kSize);
}

bool RecentFileList::Remove(std::string_view path) {
  auto it = std::find(entries_.begin(), entries_.end(), path);
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

void RecentFileList::Load(common::Profile& profile) {
  entries_.clear();
  for (std::size_t i = 0; i < kSize; ++i) {
    std::string path = profile.GetString(kSection, KeyOf(i), "");
    // Skipping closes gaps: with File1 empty and File2 set, File2's path becomes entry 0 and the
    // next Save writes it as File1.
    if (path.empty() || std::find(entries_.begin(), entries_.end(), path) != entries_.end()) continue;
    entries_.push_back(std::move(path));
  }
}

void RecentFileList::Save(common::Profile& profile) const {
  for (std::size_t i = 0; i < kSize; ++i) {
    profile.WriteString(kSection, KeyOf(i), i < entries_.size() ? std::string_view(entries_[i]) : std::string_view());
  }
}

std::string RecentFileList::KeyOf(std::size_t index) { return "File" + std::to_string(index + 1); }

}  // namespace tessel
