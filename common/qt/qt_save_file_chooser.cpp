/*
 * Translates filter text into Qt's form and runs the modal save dialog. ChooseSaveFile goes
 * through ChooseSaveFileAndFilter, so both show the same dialog. The Qt filter list and the split
 * pairs come from the same text in the same order, which lets an index in one serve for the other.
 */
#include "common/qt/qt_save_file_chooser.h"

#include <QFileDialog>
#include <QFileInfo>

#include "common/qt/qt_text.h"
#include "common/qt/qt_translations.h"

namespace common {

// Adds exactly one entry for each pair, in order; skipping or merging a pair here would shift the
// filter numbers the choosers return and the suffix lookup below.
QStringList ToQtNameFilters(std::string_view filter) {
  QStringList filters;
  for (const auto& [description, pattern] : SplitFileFilter(filter)) {
    const QString text = ToQString(description);
    // Qt separates patterns by spaces, so "*.jpg;*.jpeg" becomes "*.jpg *.jpeg" inside the
    // brackets.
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
  std::optional<SaveFileChoice> choice = ChooseSaveFileAndFilter(request);
  if (!choice) return std::nullopt;
  return std::move(choice->path);
}

std::optional<SaveFileChoice> QtSaveFileChooser::ChooseSaveFileAndFilter(const SaveFileRequest& request) {
  QFileDialog dialog(parent_);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  ShowFileListInDefaultLocale(dialog);
  // Asking before an existing file is replaced is the dialog's default.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  // Both ".kml" and "kml" give the suffix kml, which stands until the user picks a filter.
  QString suffix = ToQString(request.defaultExtension);
  if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
  dialog.setDefaultSuffix(suffix);
  const QStringList filters = ToQtNameFilters(request.filter);
  dialog.setNameFilters(filters);
  // A name typed without an ending gets the ending of the filter shown, so
  // that choosing "KML" and typing "track" saves track.kml.
  const std::vector<std::pair<std::string, std::string>> pairs = SplitFileFilter(request.filter);
  // The lambda refers to locals of this function, so they must outlive exec() below.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, &filters, &pairs](const QString& shown) {
    const qsizetype index = filters.indexOf(shown);
    if (index < 0 || static_cast<std::size_t>(index) >= pairs.size()) return;
    const QString pattern = ToQString(pairs[static_cast<std::size_t>(index)].second).section(QLatin1Char(';'), 0, 0);
    // Only the first pattern counts: "*.jpg;*.jpeg" gives jpg. One with a second star, such as
    // "*.*", names no ending, so the suffix set before stays.
    if (pattern.startsWith(QLatin1String("*.")) && pattern.indexOf(QLatin1Char('*'), 2) < 0) {
      dialog.setDefaultSuffix(pattern.mid(2));
    }
  });
  // A folder to start in, or a file to start at, as the open dialog takes them.
  const QString initial = ToQString(request.initialPath);
  if (!initial.isEmpty()) {
    if (QFileInfo(initial).isDir()) {
      dialog.setDirectory(initial);
    } else {
      dialog.selectFile(initial);
    }
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
  // Counts from 1; 0 means the dialog's filter is not in our list.
  const int shown = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  return SaveFileChoice{ToUtf8(QFileInfo(chosen.first()).absoluteFilePath()), shown};
}

}  // namespace common
