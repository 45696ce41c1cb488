#pragma once
// What a drawing met that it could not draw. Drawing never talks to the user
// (a message box opened inside a paint would re-enter it): a map's Draw and
// its tile loading note here which tile of which file failed and why, and the
// caller (the view after its paint, the export, the command line) decides
// when and how to tell the user.

#include <filesystem>
#include <string>
#include <vector>

namespace tessel {

struct DrawFailure {
  std::filesystem::path file;  // the file that could not be read or decoded
  int tile = -1;               // the tile's index in its source; -1 for a single image
  std::string reason;          // the decoder's or the system's words
};

struct DrawReport {
  std::vector<DrawFailure> failures;
  bool Empty() const { return failures.empty(); }
};

}  // namespace tessel
