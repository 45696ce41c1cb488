#include "common/qt/qt_save_file_chooser.h"

#include <QFileDialog>
#include <QFileInfo>

#include "common/qt/qt_text.h"
#include "common/qt/qt_translations.h"

namespace common {

QStringList ToQtNameFilters(std::string_view filter) {
  QStringList filters;
  for (const auto& [description, pattern] : SplitFileFilter(filter)) {
    const QString text = ToQString(description);
    const QString patterns = ToQString(pattern).replace(QLatin1Char(';'), QLatin1Char(' '));
    if (text.endsWith(QLatin1Char('(') + patterns + QLatin1Char(')'))) {
      filters << text;
    } else {
      filters << text + QLatin1String(" (") + patterns + QLatin1Char(')');
    }
  }
  return filters;
}

std::optional<std::string> QtSaveFileChooser::ChooseSaveFile(const SaveFileRequest& request) {
  QFileDialog dialog(parent_);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  ShowFileListInDefaultLocale(dialog);
  // Asking before an existing file is replaced is the dialog's default.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  QString suffix = ToQString(request.defaultExtension);
  if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
  dialog.setDefaultSuffix(suffix);
  dialog.setNameFilters(ToQtNameFilters(request.filter));
  if (!request.initialPath.empty()) dialog.selectFile(ToQString(request.initialPath));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
  return ToUtf8(QFileInfo(chosen.first()).absoluteFilePath());
}

}  // namespace common
