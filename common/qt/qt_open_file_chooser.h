#pragma once
// The open dialog as a Qt file dialog.

#include <QWidget>

#include "common/open_file_chooser.h"

namespace common {

class QtOpenFileChooser : public OpenFileChooser {
 public:
  explicit QtOpenFileChooser(QWidget* parent) : parent_(parent) {}
  std::optional<OpenFileChoice> ChooseOpenFile(const OpenFileRequest& request) override;

 private:
  QWidget* parent_;  // not owned
};

}  // namespace common
