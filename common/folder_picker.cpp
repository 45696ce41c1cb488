/*
 * Runs the folder browser once and turns its answer into the stored folder and a result code.
 */
#include "common/folder_picker.h"

namespace common {

FolderBrowser::~FolderBrowser() = default;

int CFolderPicker::Run() {
  folder_ = browser_->Browse(kFolderPickerTitle, folder_).value_or(std::string());
  return folder_.empty() ? kCancel : kOk;
}

}  // namespace common
