#pragma once
// Files that a Windows user's map data names, looked up the way Windows finds
// them: a folder copied from there may hold 0.BMP or MAPINFO.DAT where the
// programs ask for 0.bmp and mapinfo.dat. The exact name wins; otherwise a
// name of the same folder that differs only in the case of its ASCII letters
// is taken, the smallest of several, so that the choice does not depend on
// the order of the listing.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace common {

// ASCII letters to lower case, the only folding Windows file names get here.
std::string FoldAscii(std::string_view text);
// The last four characters folded, the whole text when it is shorter: how
// the programs tell the kind of a file by its ending (".mbp", ".dat", ...).
std::string FoldedEnding(std::string_view text);

// The names in one folder, listed once and then answered from memory: a map
// whose description claims millions of tiles costs one listing of what is
// really there, and a missing tile costs no look at the disk. Refresh lists
// the folder again only when its own modification time or identity changed
// (a file added, removed or renamed), which it checks with one look at the
// folder. Until a listing has read the whole folder (never refreshed, or a
// folder that may be entered but not listed), each name is looked up on the
// disk instead, by its exact spelling only.
class FolderListing {
 public:
  struct Entry {
    std::string name;      // as on disk
    bool regular = false;  // a regular file, or a symbolic link to one
  };
  // Which names a listing keeps, given each name as on disk: a caller that
  // only ever asks for some kinds of name keeps memory bounded by those,
  // whatever else the folder holds. Names it refuses are not there.
  using Filter = std::function<bool(std::string_view name)>;

  explicit FolderListing(std::filesystem::path folder = {}, Filter keep = {});

  // Lists the folder again when it changed since the last listing (or was
  // never listed).
  void Refresh();

  // What a name finds: the entry of the exact name, else of the smallest
  // name differing from it only in the case of ASCII letters; nothing when
  // neither is there. The name views the listing, or the name asked for
  // when the disk was asked: it lives as long as both do, unchanged.
  struct Match {
    std::string_view name;
    bool regular = false;
  };
  std::optional<Match> Find(std::string_view name) const;
  // Whether the folder holds the name (of any kind of file).
  bool Has(std::string_view name) const { return Find(name).has_value(); }
  // The folder joined with the name found, or with the name as given when
  // the folder holds none.
  std::filesystem::path Resolve(std::string_view name) const;

  // Each entry of the last complete listing, in no particular order.
  void ForEach(const std::function<void(const Entry&)>& visit) const;

  // Whether the last listing read the whole folder.
  bool Complete() const { return complete_; }

 private:
  struct Stamp {
    bool valid = false;
    std::uint64_t device = 0, inode = 0;
    std::int64_t seconds = 0, nanoseconds = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };
  static Stamp StampOf(const std::filesystem::path& folder);
  std::filesystem::path ListedPath() const { return folder_.empty() ? "." : folder_; }

  static constexpr std::int64_t kRacySeconds = 2;

  std::filesystem::path folder_;
  Filter keep_;
  bool listed_ = false;
  bool complete_ = false;
  bool racy_ = false;
  Stamp stamp_;
  // Every spelling on disk of one folded name; nearly always just one.
  struct Spellings {
    Entry smallest;
    std::vector<Entry> others;
  };
  std::unordered_map<std::string, Spellings> entries_;
};

// Paths resolved case-insensitively across any number of folders, each
// folder listed at most once per lookup object, so that many files of one
// folder cost one listing.
class CaseInsensitiveLookup {
 public:
  // The path of the file as it exists, or the path unchanged when neither it
  // nor a name differing only in letter case exists.
  std::filesystem::path Resolve(const std::filesystem::path& path);
  // A relative name written with '\' or '/' separators, resolved against a
  // folder, each component found case-insensitively when it does not exist
  // as written. Empty components and "." are skipped. What does not exist
  // stays as written, so that an error names what the map file asked for.
  std::filesystem::path ResolveRelative(const std::filesystem::path& folder, std::string_view name);

 private:
  std::map<std::filesystem::path, FolderListing> folders_;
};

}  // namespace common
