/*
 * Finds files by name where letter case may differ from the spelling on disk. A folder's names go
 * into a map keyed by their ASCII-folded form, and a lookup folds the asked name the same way,
 * then picks among the spellings stored under that key. Refresh must run before a listing can
 * answer from memory; until one completes, Find asks the disk. CaseInsensitiveLookup keeps one
 * such listing per parent folder and walks relative names through them one component at a time.
 */
#include "common/case_insensitive_lookup.h"

#include <sys/stat.h>
#include <time.h>

#include <system_error>
#include <utility>

#include "common/input_file.h"

namespace common {

namespace fs = std::filesystem;

// Compares byte ranges instead of using the locale, so bytes outside A to Z, such as those of
// UTF-8 letters, pass through unchanged.
std::string FoldAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string FoldedEnding(std::string_view text) {
  constexpr std::size_t kEndingLength = 4;
  return FoldAscii(text.size() < kEndingLength ? text : text.substr(text.size() - kEndingLength));
}

FolderListing::FolderListing(fs::path folder, Filter keep) : folder_(std::move(folder)), keep_(std::move(keep)) {}

FolderListing::Stamp FolderListing::StampOf(const fs::path& folder) {
  struct stat st {};
  Stamp stamp;
  if (::stat(folder.c_str(), &st) != 0) return stamp;
  stamp.valid = true;
  stamp.device = static_cast<std::uint64_t>(st.st_dev);
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
  stamp.seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  stamp.nanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  return stamp;
}

void FolderListing::Refresh() {
  // The stamp is taken before the names are read, so a change made during the listing differs from
  // it at the next call.
  const Stamp now = StampOf(ListedPath());
  if (listed_ && now == stamp_ && !racy_) return;
  listed_ = true;
  stamp_ = now;
  // File systems keep modification times in coarse ticks: a file added in
  // the tick of the listing would leave the time unchanged. A listing taken
  // that close to the folder's last change is therefore taken again at the
  // next look, until the change has aged past any tick.
  struct timespec clock {};
  ::clock_gettime(CLOCK_REALTIME, &clock);
  // With a folder changed at second 100, a listing at 101 is racy (1 < 2) and one at 102 is not. A
  // folder without a valid stamp is listed again at each call.
  racy_ = !now.valid || static_cast<std::int64_t>(clock.tv_sec) - now.seconds < kRacySeconds;
  entries_.clear();
  std::error_code ec;
  fs::directory_iterator entry(ListedPath(), ec);
  for (const fs::directory_iterator end; !ec && entry != end; entry.increment(ec)) {
    std::string name = entry->path().filename().string();
    if (keep_ && !keep_(name)) continue;
    // The type comes with the listing; only a symbolic link costs a look at
    // what it points to.
    std::error_code typeError;
    const bool regular = entry->is_regular_file(typeError) && !typeError;
    Entry entry{std::move(name), regular};
    // The entry is copied here because it is still needed below when the folded key already
    // exists.
    const auto [it, added] = entries_.try_emplace(FoldAscii(entry.name), Spellings{entry, {}});
    if (added) continue;
    Spellings& spellings = it->second;
    if (entry.name < spellings.smallest.name) std::swap(entry, spellings.smallest);
    spellings.others.push_back(std::move(entry));
  }
  // A listing that broke off could deny a file that is there.
  complete_ = !ec;
  if (!complete_) entries_.clear();
}

std::optional<FolderListing::Match> FolderListing::Find(std::string_view name) const {
  if (!complete_) {
    const fs::path path = folder_ / name;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    // The link itself is examined, so a symbolic link whose target is gone still counts as there.
    if (ec || !fs::exists(status)) return std::nullopt;
    return Match{name, IsRegularFile(path)};
  }
  const auto it = entries_.find(FoldAscii(name));
  if (it == entries_.end()) return std::nullopt;
  const Spellings& spellings = it->second;
  const auto match = [](const Entry& e) { return Match{e.name, e.regular}; };
  if (spellings.smallest.name == name) return match(spellings.smallest);
  for (const Entry& e : spellings.others) {
    if (e.name == name) return match(e);
  }
  // With A.bmp and a.bmp on disk, a.BMP matches neither exactly and gets A.bmp, since capitals
  // sort first in ASCII.
  return match(spellings.smallest);
}

fs::path FolderListing::Resolve(std::string_view name) const {
  const std::optional<Match> found = Find(name);
  return folder_ / (found ? found->name : name);
}

void FolderListing::ForEach(const std::function<void(const Entry&)>& visit) const {
  for (const auto& [folded, spellings] : entries_) {
    visit(spellings.smallest);
    for (const Entry& e : spellings.others) visit(e);
  }
}

fs::path CaseInsensitiveLookup::Resolve(const fs::path& path) {
  std::error_code ec;
  if (fs::symlink_status(path, ec).type() != fs::file_type::not_found || !path.has_filename()) return path;
  auto [it, added] = folders_.try_emplace(path.parent_path(), path.parent_path());
  // Listed only on first use, so files added later are found by exact spelling alone.
  if (added) it->second.Refresh();
  if (!it->second.Complete()) return path;
  const std::string name = path.filename().string();
  const std::optional<FolderListing::Match> found = it->second.Find(name);
  return found ? path.parent_path() / found->name : path;
}

fs::path CaseInsensitiveLookup::ResolveRelative(const fs::path& folder, std::string_view name) {
  fs::path at = folder;
  std::size_t start = 0;
  // For "a/b" the parts end at 1 and 3, then start becomes 4 and passes the size of 3, which ends
  // the loop.
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (!part.empty() && part != ".") at = Resolve(at / std::string(part));
    start = end + 1;
  }
  return at;
}

}  // namespace common
