#include "common/case_insensitive_lookup.h"

#include <system_error>

namespace common {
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

const CaseInsensitiveLookup::Folder& CaseInsensitiveLookup::Listing(const std::filesystem::path& folder) {
  auto [it, added] = folders_.try_emplace(folder);
  if (!added) return it->second;
  std::error_code ec;
  for (std::filesystem::directory_iterator entry(folder.empty() ? "." : folder, ec), end; !ec && entry != end;
       entry.increment(ec)) {
    const std::string name = entry->path().filename().string();
    auto [slot, inserted] = it->second.try_emplace(FoldAscii(name), name);
    if (!inserted && name < slot->second) slot->second = name;
  }
  return it->second;
}

std::filesystem::path CaseInsensitiveLookup::Resolve(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found || !path.has_filename()) {
    return path;
  }
  const Folder& listing = Listing(path.parent_path());
  auto it = listing.find(FoldAscii(path.filename().string()));
  if (it == listing.end()) return path;
  return path.parent_path() / it->second;
}

}  // namespace common
