#pragma once
// The open dialog as plain code asks for it: a caption, where to start, a
// filter in the old platform's form "Description|pattern;pattern|...|" (see
// SplitFileFilter) with the filter shown first, and whether the file must
// exist. The answer names the filter the user ended on as well, because the
// editor remembers it for the next time.
//
// Filters are counted from 1 in the order of the filter text, as the old
// platform's dialog counted them: "filter 2" of the map filter is the
// Garmap CE folder one.

#include <optional>
#include <string>

namespace common {

struct OpenFileRequest {
  std::string title;        // the dialog's caption; empty gives the desktop's own
  std::string initialPath;  // a folder to start in or a file to start at; empty: the desktop's choice
  std::string filter;       // "ﾄﾗｯｸﾛｸﾞﾃﾞｰﾀ(*.pdb)|*.pdb|"
  int initialFilter = 1;    // a number outside the filters shows the first
  bool mustExist = true;    // refuse a name that no file has
};

struct OpenFileChoice {
  std::string path;  // absolute
  int filter = 0;    // the filter shown when the user confirmed; 0 when the request had none
                     // or the desktop's dialog did not say
  friend bool operator==(const OpenFileChoice&, const OpenFileChoice&) = default;
};

class OpenFileChooser {
 public:
  virtual ~OpenFileChooser();
  // The choice, or nothing when the user cancelled.
  virtual std::optional<OpenFileChoice> ChooseOpenFile(const OpenFileRequest& request) = 0;
};

}  // namespace common
