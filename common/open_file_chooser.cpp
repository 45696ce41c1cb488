/*
 * Defines the OpenFileChooser destructor out of line, with the default behaviour.
 */
#include "common/open_file_chooser.h"

namespace common {

OpenFileChooser::~OpenFileChooser() = default;

}  // namespace common
