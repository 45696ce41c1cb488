#pragma once
// The clipboard of the desktop, through Qt.

#include "tessel/view/image_clipboard.h"

namespace tessel {

class QtImageClipboard : public ImageClipboard {
 public:
  void PutImage(const RgbImageView& image) override;
};

}  // namespace tessel
