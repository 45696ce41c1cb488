#pragma once
// The save-as dialog as plain code asks for it: a starting file name, the
// extension added to a name typed without one, and a filter in the old
// platform's form "Description|pattern|Description|pattern|". It asks before
// an existing file is overwritten and offers no read-only box.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace common {

struct SaveFileRequest {
  std::string initialPath;
  std::string defaultExtension;  // with its point: ".pdb"
  std::string filter;            // "pdbﾌｧｲﾙ(*.pdb)|*.pdb|"
};

class SaveFileChooser {
 public:
  virtual ~SaveFileChooser();
  // The chosen full path, or nothing when the user cancelled.
  virtual std::optional<std::string> ChooseSaveFile(const SaveFileRequest& request) = 0;
};

// The filter's (description, pattern) pairs, in order. Malformed trailing
// text without its pattern is dropped.
std::vector<std::pair<std::string, std::string>> SplitFileFilter(std::string_view filter);

}  // namespace common
