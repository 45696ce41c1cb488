#include "tessel/map/file_lookup.h"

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
