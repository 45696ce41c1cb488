#pragma once
// What a drawing met that it could not draw. Drawing never talks to the user
// (a message box opened inside a paint would re-enter it): a map's Draw and
// its tile loading note here which tile of which file failed and why, and the
// caller (the view after its paint, the export, the command line) decides
// when and how to tell the user.

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/file_error.h"

namespace tessel {

struct DrawFailure {
  std::filesystem::path file;  // the file that could not be read or decoded
  int tile = -1;               // the tile's index in its source; -1 for a single image
  std::string reason;          // the decoder's or the system's words
  // How it failed, for a caller that words its own message: kMissing (no
  // such file), kTruncated (the map file ends before the tile), kTooLarge
  // (the image is larger than the map allows), kDamaged (no image), ...
  common::FileErrorKind kind = common::FileErrorKind::kDamaged;
};

struct DrawReport {
  // Failures beyond this many are counted, not listed: a view over a folder
  // that claims a million one-pixel tiles, none of them there, would
  // otherwise spend more memory on the report than on the map.
  static constexpr std::size_t kMaxListed = 1024;

  std::vector<DrawFailure> failures;  // in drawing order, at most kMaxListed
  std::size_t unlisted = 0;           // failures after the listed ones

  bool Empty() const { return failures.empty() && unlisted == 0; }
  // Every failure, listed or not.
  std::size_t Count() const { return failures.size() + unlisted; }
  void Note(DrawFailure failure) {
    if (failures.size() < kMaxListed) {
      failures.push_back(std::move(failure));
    } else {
      ++unlisted;
    }
  }
};

}  // namespace tessel
