#pragma once
// The files last opened, most recent first, as the File menu lists them.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/profile.h"

namespace tessel {

class RecentFileList {
 public:
  static constexpr std::size_t kSize = 4;
  static constexpr std::string_view kSection = "Recent File List";

  // Entries are compared by their exact text: the callers pass absolute
  // paths, and on Linux two names that differ in letter case are two files.
  const std::vector<std::string>& Entries() const { return entries_; }

  // Puts path in front; an entry with the same path moves there instead of
  // appearing twice, and the oldest entry falls off a full list. An empty
  // path is no file and is not added.
  void Add(std::string_view path);
  // Takes path out of the list (a file that failed to open); false when it
  // was not listed.
  bool Remove(std::string_view path);

  // Reads "File1" to "File4". Empty keys are skipped and a repeated path
  // keeps only its first place, so a hand-edited profile cannot show holes
  // or the same file twice.
  void Load(common::Profile& profile);
  // Writes all four keys, the unused ones empty, so that an entry removed
  // during the run does not come back at the next start.
  void Save(common::Profile& profile) const;

  // "File1" to "File4" for index 0 to 3.
  static std::string KeyOf(std::size_t index);

 private:
  std::vector<std::string> entries_;
};

}  // namespace tessel
