#include "tessel/map/file_lookup.h"

#include <sys/stat.h>
#include <time.h>

#include <system_error>
#include <utility>

namespace tessel {

std::filesystem::path ResolveRelativeName(const std::filesystem::path& folder, std::string_view name,
                                          common::CaseInsensitiveLookup& lookup) {
  std::filesystem::path at = folder;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (!part.empty() && part != ".") at = lookup.Resolve(at / std::string(part));
    start = end + 1;
  }
  return at;
}

}  // namespace tessel

namespace tessel {

FolderListing::FolderListing(std::filesystem::path folder) : folder_(std::move(folder)) {}

FolderListing::Stamp FolderListing::StampOf(const std::filesystem::path& folder) {
  struct stat st {};
  Stamp stamp;
  if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return stamp;
  stamp.valid = true;
  stamp.device = static_cast<std::uint64_t>(st.st_dev);
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
  stamp.seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  stamp.nanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  return stamp;
}

void FolderListing::Refresh() {
  const Stamp now = StampOf(folder_);
  if (listed_ && now == stamp_ && !racy_) return;
  listed_ = true;
  stamp_ = now;
  // File systems keep modification times in coarse ticks: a file added in
  // the tick of the listing would leave the time unchanged. A listing taken
  // that close to the folder's last change is therefore taken again at the
  // next look, until the change has aged past any tick.
  struct timespec clock {};
  ::clock_gettime(CLOCK_REALTIME, &clock);
  racy_ = !now.valid || static_cast<std::int64_t>(clock.tv_sec) - now.seconds < kRacySeconds;
  folded_.clear();
  names_.clear();
  std::error_code ec;
  for (std::filesystem::directory_iterator entry(folder_.empty() ? "." : folder_, ec), end; !ec && entry != end;
       entry.increment(ec)) {
    std::string name = entry->path().filename().string();
    auto [slot, inserted] = folded_.try_emplace(common::FoldAscii(name), name);
    if (!inserted && name < slot->second) slot->second = name;
    names_.insert(std::move(name));
  }
}

std::filesystem::path FolderListing::Resolve(std::string_view name) {
  if (!listed_) Refresh();
  const std::string wanted(name);
  if (names_.count(wanted) != 0) return folder_ / wanted;
  const auto it = folded_.find(common::FoldAscii(wanted));
  return folder_ / (it == folded_.end() ? wanted : it->second);
}

bool FolderListing::Has(std::string_view name) {
  if (!listed_) Refresh();
  return folded_.count(common::FoldAscii(name)) != 0;
}

}  // namespace tessel
