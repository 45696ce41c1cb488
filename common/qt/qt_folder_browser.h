#pragma once
// The folder browser of CFolderPicker as a Qt folder dialog.

#include <QWidget>

#include "common/folder_picker.h"

namespace common {

class QtFolderBrowser : public FolderBrowser {
 public:
  explicit QtFolderBrowser(QWidget* parent) : parent_(parent) {}
  std::optional<std::string> Browse(std::string_view title, std::string_view initialFolder) override;

 private:
  QWidget* parent_;  // not owned
};

}  // namespace common
