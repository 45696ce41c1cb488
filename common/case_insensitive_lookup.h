#pragma once
// Files that a Windows user's map data names, looked up the way Windows finds
// them: a folder copied from there may hold 0.BMP or MAPINFO.DAT where the
// programs ask for 0.bmp and mapinfo.dat. The exact name wins; otherwise a
// name of the same folder that differs only in the case of its ASCII letters
// is taken.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace common {

// ASCII letters to lower case, the only folding Windows file names get here.
std::string FoldAscii(std::string_view text);
// The last four characters folded, the whole text when it is shorter: how
// the programs tell the kind of a file by its ending (".mbp", ".dat", ...).
std::string FoldedEnding(std::string_view text);

class CaseInsensitiveLookup {
 public:
  // The path of the file as it exists, or the path unchanged when neither it
  // nor a name differing only in letter case exists. Each folder is listed at
  // most once per lookup object, so many files of one folder cost one listing.
  std::filesystem::path Resolve(const std::filesystem::path& path);

 private:
  // Lower-cased name → the name as it is on disk; the smallest of several
  // that fold to the same text, so that the choice does not depend on the
  // order of the listing.
  using Folder = std::map<std::string, std::string>;
  const Folder& Listing(const std::filesystem::path& folder);

  std::map<std::filesystem::path, Folder> folders_;
};

}  // namespace common
