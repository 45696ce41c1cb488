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
  std::string initialPath;  // a file to start at, or a folder to start in with no name
  std::string defaultExtension;  // with its point: ".pdb"
  std::string filter;            // "pdbﾌｧｲﾙ(*.pdb)|*.pdb|"
};

// The answer of a chooser that also tells which filter the user ended on,
// counted from 1 in the order of the filter text; 0 when it cannot tell.
struct SaveFileChoice {
  std::string path;
  int filter = 0;
  friend bool operator==(const SaveFileChoice&, const SaveFileChoice&) = default;
};

class SaveFileChooser {
 public:
  virtual ~SaveFileChooser();
  // The chosen full path, or nothing when the user cancelled.
  virtual std::optional<std::string> ChooseSaveFile(const SaveFileRequest& request) = 0;
  // The same with the filter shown when the user confirmed, for a caller
  // that writes one of several formats. Unless a chooser knows better, the
  // filter is 0.
  virtual std::optional<SaveFileChoice> ChooseSaveFileAndFilter(const SaveFileRequest& request);
};

// The filter's (description, pattern) pairs, in order. Malformed trailing
// text without its pattern is dropped.
std::vector<std::pair<std::string, std::string>> SplitFileFilter(std::string_view filter);

}  // namespace common
