#pragma once
// The clipboard of the desktop, through Qt.

#include "common/image_clipboard.h"

namespace common {

class QtImageClipboard : public ImageClipboard {
 public:
  void PutImage(const RgbImageView& image) override;
};

}  // namespace common
