#pragma once
// What the document needs of the main window: its title. The document sets
// the title itself ("%1!s! - Tessel" from the map's path as it is spelt);
// the frame never adds the document's name to it.

#include <string_view>

namespace tessel {

class FramePort {
 public:
  virtual ~FramePort() = default;
  virtual void SetTitle(std::string_view title) = 0;
};

}  // namespace tessel
