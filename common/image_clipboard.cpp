/*
 * Defines the ImageClipboard destructor out of line, with the default behaviour.
 */
#include "common/image_clipboard.h"

namespace common {

ImageClipboard::~ImageClipboard() = default;

}  // namespace common
