#include "tessel/map/file_lookup.h"

#include <system_error>
#include <vector>

namespace tessel {

namespace fs = std::filesystem;

std::string FoldCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

fs::path FolderLookup::Find(std::string_view name) {
  fs::path exact = folder_ / fs::path(std::string(name));
  std::error_code ec;
  if (fs::exists(exact, ec)) return exact;
  if (!listed_) {
    listed_ = true;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string entry = it->path().filename().string();
      byFoldedName_.emplace(FoldCase(entry), entry);  // the first of several spellings wins
    }
  }
  auto hit = byFoldedName_.find(FoldCase(name));
  return hit == byFoldedName_.end() ? exact : folder_ / hit->second;
}

fs::path ResolveRelativeName(const fs::path& folder, std::string_view name) {
  fs::path at = folder;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (!part.empty() && part != ".") at = FolderLookup(at).Find(part);
    start = end + 1;
  }
  return at;
}

}  // namespace tessel
