#pragma once
// Files named inside map files were written by Windows users, for whom
// "0.BMP" and "0.bmp" are the same file. A name that does not exist with its
// exact letter case is looked up case-insensitively in its folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tessel {

// Looks up names in one folder: the exact name first, then, on the first
// miss, a listing of the folder made once and kept.
class FolderLookup {
 public:
  explicit FolderLookup(std::filesystem::path folder) : folder_(std::move(folder)) {}

  const std::filesystem::path& Folder() const { return folder_; }
  // The existing file of that name, or the exact path when there is none
  // (so that the caller's error names what the map file asked for).
  std::filesystem::path Find(std::string_view name);

 private:
  std::filesystem::path folder_;
  bool listed_ = false;
  std::unordered_map<std::string, std::string> byFoldedName_;
};

// Resolves a relative name written with '\' or '/' separators against a
// folder, each component case-insensitively when it does not exist as
// written. Empty components and "." are skipped.
std::filesystem::path ResolveRelativeName(const std::filesystem::path& folder, std::string_view name);

std::string FoldCase(std::string_view text);  // ASCII letters to lower case

}  // namespace tessel
