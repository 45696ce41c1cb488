#pragma once
// The save-as dialog as a Qt file dialog.

#include <QStringList>
#include <QWidget>

#include "common/save_file_chooser.h"

namespace common {

class QtSaveFileChooser : public SaveFileChooser {
 public:
  explicit QtSaveFileChooser(QWidget* parent) : parent_(parent) {}
  std::optional<std::string> ChooseSaveFile(const SaveFileRequest& request) override;
  std::optional<SaveFileChoice> ChooseSaveFileAndFilter(const SaveFileRequest& request) override;

 private:
  QWidget* parent_;  // not owned
};

// The filter in Qt's form: "Description (pattern)" for each pair; a
// description that already ends in its pattern in brackets is kept as it is.
QStringList ToQtNameFilters(std::string_view filter);

}  // namespace common
