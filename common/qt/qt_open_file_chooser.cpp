/*
 * Sets up a modal Qt file dialog from the request, runs it, and returns the chosen absolute path
 * with the number of the filter shown, or nullopt on cancel.
 */
#include "common/qt/qt_open_file_chooser.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include "common/qt/qt_save_file_chooser.h"
#include "common/qt/qt_text.h"
#include "common/qt/qt_translations.h"

namespace common {

std::optional<OpenFileChoice> QtOpenFileChooser::ChooseOpenFile(const OpenFileRequest& request) {
  QFileDialog dialog(parent_, ToQString(request.title));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  ShowFileListInDefaultLocale(dialog);
  const QStringList filters = ToQtNameFilters(request.filter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    // initialFilter counts from 1: with three filters, 2 selects filters[1], while 0 or 4 falls
    // back to the first.
    const bool known = request.initialFilter >= 1 && request.initialFilter <= filters.size();
    dialog.selectNameFilter(filters[known ? request.initialFilter - 1 : 0]);
  }
  const QString initial = ToQString(request.initialPath);
  if (!initial.isEmpty()) {
    // A folder only sets where the dialog starts; any other path, existing or not, is handed over
    // as the selected file.
    if (QFileInfo(initial).isDir()) {
      dialog.setDirectory(initial);
    } else {
      dialog.selectFile(initial);
    }
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
  // Two filters with the same text cannot be told apart; the first is named.
  const int shown = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  // The number counts from 1, and is 0 when the dialog's filter is not in the list, since indexOf
  // then gives -1.
  return OpenFileChoice{ToUtf8(QFileInfo(chosen.first()).absoluteFilePath()), shown};
}

}  // namespace common
