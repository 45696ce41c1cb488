/*
 * Gives the abstract clipboard interface's virtual destructor its one out-of-line definition.
 */
#include "tessel/view/image_clipboard.h"

namespace tessel {

ImageClipboard::~ImageClipboard() = default;

}  // namespace tessel
