#include "common/qt/qt_translations.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>

namespace common {
namespace {

// Texts that Qt 6 asks for under names its Japanese catalogue does not
// have yet (it holds them under the file dialog's older names).
class MissingQtTexts final : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char*, int) const override {
    struct Text {
      const char* context;
      const char* source;
      const char* japanese;
    };
    static constexpr Text kTexts[] = {
        {"QAbstractFileIconProvider", "Folder", "フォルダ"},
        {"QAbstractFileIconProvider", "Drive", "ドライブ"},
        {"QAbstractFileIconProvider", "File", "ファイル"},
    };
    if (context == nullptr || source == nullptr) return {};
    for (const Text& text : kTexts) {
      if (std::strcmp(context, text.context) == 0 && std::strcmp(source, text.source) == 0) {
        return QString::fromUtf8(text.japanese);
      }
    }
    return {};
  }
};

// The file list with its sizes and dates in the default locale's words.
class FileListInDefaultLocale final : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  // Name, size, type, date modified.
  static constexpr int kSizeColumn = 1;
  static constexpr int kDateColumn = 3;

  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role == Qt::DisplayRole && files != nullptr) {
      const QModelIndex source = mapToSource(index);
      if (index.column() == kSizeColumn && !files->isDir(source)) {
        return QLocale().formattedDataSize(files->size(source));
      }
      if (index.column() == kDateColumn) {
        const QDateTime modified = files->lastModified(source);
        if (modified.isValid()) return QLocale().toString(modified, QLocale::ShortFormat);
      }
    }
    return QIdentityProxyModel::data(index, role);
  }
};

}  // namespace

QString QtTranslationsFolder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

bool InstallJapaneseQtTexts(QCoreApplication& app) {
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  // Searched last: the catalogue, installed after it, is asked first.
  QCoreApplication::installTranslator(new MissingQtTexts(&app));
  auto* catalogue = new QTranslator(&app);
  if (!catalogue->load(QStringLiteral("qtbase_ja"), QtTranslationsFolder())) {
    delete catalogue;
    return false;
  }
  return QCoreApplication::installTranslator(catalogue);
}

void ShowFileListInDefaultLocale(QFileDialog& dialog) { dialog.setProxyModel(new FileListInDefaultLocale(&dialog)); }

}  // namespace common
