/*
 * Supplies the fallback that lets a chooser without filter knowledge answer both calls: it asks
 * ChooseSaveFile and reports filter 0, while a cancel stays empty. SplitFileFilter cuts the filter
 * text at its bars and pairs up the parts.
 */
#include "common/save_file_chooser.h"

namespace common {

SaveFileChooser::~SaveFileChooser() = default;

std::optional<SaveFileChoice> SaveFileChooser::ChooseSaveFileAndFilter(const SaveFileRequest& request) {
  std::optional<std::string> path = ChooseSaveFile(request);
  if (!path) return std::nullopt;
  return SaveFileChoice{std::move(*path), 0};
}

std::vector<std::pair<std::string, std::string>> SplitFileFilter(std::string_view filter) {
  std::vector<std::string_view> parts;
  while (!filter.empty()) {
    const std::size_t bar = filter.find('|');
    parts.push_back(filter.substr(0, bar));
    if (bar == std::string_view::npos) break;
    filter.remove_prefix(bar + 1);
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  // A last part without a partner is not reached: "A|*.a|B" gives one pair.
  for (std::size_t k = 0; k + 1 < parts.size(); k += 2) {
    if (parts[k].empty()) break;  // "||" ends the list
    pairs.emplace_back(std::string(parts[k]), std::string(parts[k + 1]));
  }
  return pairs;
}

}  // namespace common
