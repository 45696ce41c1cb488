/*
 * Runs a modal Qt dialog for one folder and returns its path as UTF-8 with native separators, or
 * nullopt when the user cancels.
 */
#include "common/qt/qt_folder_browser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "common/qt/qt_text.h"
#include "common/qt/qt_translations.h"

namespace common {

std::optional<std::string> QtFolderBrowser::Browse(std::string_view title, std::string_view initialFolder) {
  QFileDialog dialog(parent_, ToQString(title));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  ShowFileListInDefaultLocale(dialog);
  const QString initial = ToQString(initialFolder);
  // An initial path that is missing or names a file is passed over, and the dialog opens where Qt
  // puts it.
  if (!initial.isEmpty() && QFileInfo(initial).isDir()) {
    // Open on the folder's parent with the folder itself selected, as the
    // desktop's browser showed it.
    const QFileInfo info(QDir::cleanPath(QFileInfo(initial).absoluteFilePath()));
    // For "/data/maps/" cleanPath has dropped the last slash, so this opens /data and selects
    // maps; with the slash kept, fileName() would be empty.
    dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
  return ToUtf8(QDir::toNativeSeparators(chosen.first()));
}

}  // namespace common
