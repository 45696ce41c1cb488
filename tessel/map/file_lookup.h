#pragma once
// Names written inside map files by Windows users, for whom "0.BMP" and
// "0.bmp" are the same file and '\' separates folders.

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "common/case_insensitive_lookup.h"

namespace tessel {

// Resolves a relative name written with '\' or '/' separators against a
// folder, each component found case-insensitively when it does not exist as
// written. Empty components and "." are skipped. What does not exist stays
// as written, so that an error names what the map file asked for.
std::filesystem::path ResolveRelativeName(const std::filesystem::path& folder, std::string_view name,
                                          common::CaseInsensitiveLookup& lookup);

}  // namespace tessel

namespace tessel {

// The names in one folder, listed once and then answered from memory: a map
// whose description claims millions of tiles costs one listing of what is
// really there, and a missing tile costs no look at the disk. The folder is
// listed again only when its own modification time or identity changed (a
// file added, removed or renamed), which Refresh checks with one look at the
// folder.
class FolderListing {
 public:
  explicit FolderListing(std::filesystem::path folder = {});

  // Lists the folder again when it changed since the last listing (or was
  // never listed).
  void Refresh();
  // The file of this name as it is in the folder: the exact name, else the
  // smallest name differing from it only in the case of ASCII letters; the
  // name as given when neither is there. Refreshes first when never listed.
  std::filesystem::path Resolve(std::string_view name);
  // Whether the folder holds a name equal to this one, or differing only in
  // ASCII letter case.
  bool Has(std::string_view name);

  const std::filesystem::path& Folder() const { return folder_; }
  std::size_t Size() const { return folded_.size(); }

 private:
  struct Stamp {
    bool valid = false;
    std::uint64_t device = 0, inode = 0;
    std::int64_t seconds = 0, nanoseconds = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };
  static Stamp StampOf(const std::filesystem::path& folder);

  static constexpr std::int64_t kRacySeconds = 2;

  std::filesystem::path folder_;
  bool listed_ = false;
  bool racy_ = false;
  Stamp stamp_;
  // Folded name → the name on disk; an exact match is looked up in names_.
  std::map<std::string, std::string> folded_;
  std::set<std::string> names_;
};

}  // namespace tessel
