/*
 * Runs the open-file chooser, its filter conversion and the image clipboard against the real
 * QFileDialog and QClipboard. ChooseOpenFile returns only when its dialog has closed, so a test
 * first hands WhenShown a callback that plays the user and then makes the call. The callback
 * copies what it sees into locals that are compared afterwards, since a failed QCOMPARE in a
 * lambda would leave just the lambda, with the dialog still open. The clipboard is shared by the
 * whole process, so each clipboard test puts its own contents there first.
 */
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <vector>

#include "tessel/view/qt/qt_image_clipboard.h"
#include "common/qt/qt_open_file_chooser.h"
#include "common/qt/qt_save_file_chooser.h"
#include "common/qt/qt_text.h"
#include "qt_test_helpers.h"

namespace {

// Pairs of description and pattern, each part ended by '|'. That makes four filters, numbered from
// 1, so 0 and 5 are the nearest numbers out of range.
constexpr char kMapFilter[] =
    "Orvanta2地図ﾃﾞｰﾀ(*.mbp)|*.mbp|GarmapCE地図ﾃﾞｰﾀ(*.dat)|*.dat|"
    "ﾌﾟﾛｱﾄﾗｽﾗｽﾀｰ地図ﾃﾞｰﾀ(*.tab)|*.tab|全てのﾌｧｲﾙ(*.*)|*.*|";

// As the user does it: the name typed into the dialog's name field.
// (QFileDialog::selectFile leaves the field alone once it has the focus,
// which a shown dialog gets at a moment of the window system's choosing.)
void TypeFileName(QFileDialog* dialog, const QString& path) {
  // This is the object name inside Qt's own dialog; a native dialog has no such child.
  auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  // Ends the run at once, because a modal dialog that nobody answers would block it.
  if (edit == nullptr) qFatal("the file dialog has no name field");
  edit->setText(path);
}

// The contents do not matter, only that the file exists; false if it cannot be created or written.
bool MakeFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write("x", 1) == 1;
}

}  // namespace

class PortsQtTest : public QObject {
  Q_OBJECT

 private slots:
  // QFileDialog keeps its history and last folder in the user's settings, so the tests need a home
  // of their own. When initTestCase fails, Qt Test runs none of the tests.
  void initTestCase() { QVERIFY2(qt_test::HomeIsPrivate(), qPrintable(QDir::homePath())); }

  void openFiltersInQtForm() {
    // Descriptions that name their patterns already are shown as they are;
    // the patterns of one filter, ';'-separated, are separated by spaces.
    QCOMPARE(common::ToQtNameFilters(kMapFilter),
             (QStringList{QStringLiteral("Orvanta2地図ﾃﾞｰﾀ(*.mbp)"), QStringLiteral("GarmapCE地図ﾃﾞｰﾀ(*.dat)"),
                          QStringLiteral("ﾌﾟﾛｱﾄﾗｽﾗｽﾀｰ地図ﾃﾞｰﾀ(*.tab)"), QStringLiteral("全てのﾌｧｲﾙ(*.*)")}));
    // The first description names no patterns and gets them appended. The second already has a
    // list, but one separated by ';', which is not Qt's form, so a list with spaces is added after
    // it.
    QCOMPARE(common::ToQtNameFilters("画像|*.bmp;*.jpg;*.png|画像(*.gif;*.tif)|*.gif;*.tif|"),
             (QStringList{QStringLiteral("画像 (*.bmp *.jpg *.png)"), QStringLiteral("画像(*.gif;*.tif) (*.gif *.tif)")}));
  }

  void openDialogShowsTheFilterAskedAndGivesTheFilterEndedOn_data() {
    QTest::addColumn<int>("initialFilter");
    QTest::addColumn<int>("shown");    // counted from 1
    QTest::addColumn<int>("endedOn");  // the user switches to this one
    QTest::newRow("first") << 1 << 1 << 1;
    QTest::newRow("second, then the fourth") << 2 << 2 << 4;
    QTest::newRow("third, then the first") << 3 << 3 << 1;
    QTest::newRow("zero shows the first") << 0 << 1 << 2;
    QTest::newRow("beyond the list shows the first") << 5 << 1 << 1;
  }
  void openDialogShowsTheFilterAskedAndGivesTheFilterEndedOn() {
    QFETCH(int, initialFilter);
    QFETCH(int, shown);
    QFETCH(int, endedOn);
    QTemporaryDir root;
    // The dialog returns the typed name whatever the filter, so the row that ends on *.mbp gets
    // this .DAT file too: the filter reported is the one selected, not one that fits the name.
    const QString file = root.path() + QStringLiteral("/MAP.DAT");
    QVERIFY(MakeFile(file));
    const QStringList expectedFilters = common::ToQtNameFilters(kMapFilter);

    common::QtOpenFileChooser chooser(nullptr);
    QString title, shownFilter;
    QStringList filters;
    // The starting values are the opposite of those expected, so a callback that never ran could
    // not pass the checks.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QFileDialog::AcceptMode accept = QFileDialog::AcceptSave;
    bool modal = false;
    qt_test::WhenShown<QFileDialog>([&](QFileDialog* d) {
      modal = QApplication::activeModalWidget() == d;
      title = d->windowTitle();
      filters = d->nameFilters();
      shownFilter = d->selectedNameFilter();
      mode = d->fileMode();
      accept = d->acceptMode();
      // endedOn counts from 1 and the list from 0.
      d->selectNameFilter(expectedFilters[endedOn - 1]);
      TypeFileName(d, file);
      // QFileDialog makes accept() protected, but it is public in QDialog. The call is virtual, so
      // QFileDialog's own checks still run.
      static_cast<QDialog*>(d)->accept();
    });
    // In order: title, starting folder or file, filters, first filter counted from 1, and whether
    // the file must exist.
    const auto chosen = chooser.ChooseOpenFile({"ファイルを開く", root.path().toStdString(), kMapFilter, initialFilter, true});
    QVERIFY(modal);
    QCOMPARE(title, QStringLiteral("ファイルを開く"));
    QCOMPARE(filters, expectedFilters);
    QCOMPARE(shownFilter, expectedFilters[shown - 1]);
    QCOMPARE(mode, QFileDialog::ExistingFile);
    QCOMPARE(accept, QFileDialog::AcceptOpen);
    QVERIFY(chosen.has_value());
    QCOMPARE(common::ToQString(chosen->path), file);
    QCOMPARE(chosen->filter, endedOn);
  }

  void openDialogStartsInTheFolderOrAtTheFile() {
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("logs")));
    const QString folder = root.path() + QStringLiteral("/logs");
    const QString file = folder + QStringLiteral("/TrackLogDB.pdb");
    QVERIFY(MakeFile(file));
    common::QtOpenFileChooser chooser(nullptr);

    QString directory;
    qt_test::WhenShown<QFileDialog>([&](QFileDialog* d) {
      directory = d->directory().absolutePath();
      d->reject();
    });
    // A cancelled dialog gives an empty result, not an empty path.
    QVERIFY(!chooser.ChooseOpenFile({"", folder.toStdString(), "ﾄﾗｯｸﾛｸﾞﾃﾞｰﾀ(*.pdb)|*.pdb|", 1, true}).has_value());
    QCOMPARE(directory, folder);

    QStringList selected;
    qt_test::WhenShown<QFileDialog>([&](QFileDialog* d) {
      directory = d->directory().absolutePath();
      // Nothing is typed this time: starting at a file must already have selected it, so accepting
      // at once returns it.
      selected = d->selectedFiles();
      static_cast<QDialog*>(d)->accept();
    });
    const auto chosen = chooser.ChooseOpenFile({"", file.toStdString(), "ﾄﾗｯｸﾛｸﾞﾃﾞｰﾀ(*.pdb)|*.pdb|", 1, true});
    QCOMPARE(directory, folder);
    QCOMPARE(selected, QStringList{file});
    QVERIFY(chosen.has_value());
    QCOMPARE(chosen->path, file.toStdString());
    QCOMPARE(chosen->filter, 1);
  }

  void openDialogRefusesAMissingFileWhenItMustExist() {
    QTemporaryDir root;
    const QString missing = root.path() + QStringLiteral("/gone.mbp");
    common::QtOpenFileChooser chooser(nullptr);
    bool warned = false, stayedOpen = false;
    qt_test::WhenShown<QFileDialog>([&](QFileDialog* d) {
      // Registered before accept(), because the warning box runs inside that call and would
      // otherwise wait for an answer.
      qt_test::WhenShown<QMessageBox>([&](QMessageBox* box) {
        warned = true;
        box->accept();
      });
      TypeFileName(d, missing);
      static_cast<QDialog*>(d)->accept();  // warns, and the dialog stays
      stayedOpen = d->isVisible();
      // The refused dialog is still waiting, so it has to be cancelled for ChooseOpenFile to
      // return.
      d->reject();
    });
    QVERIFY(!chooser.ChooseOpenFile({"", root.path().toStdString(), kMapFilter, 1, true}).has_value());
    QVERIFY(warned);
    QVERIFY(stayedOpen);

    QFileDialog::FileMode mode = QFileDialog::ExistingFile;
    qt_test::WhenShown<QFileDialog>([&](QFileDialog* d) {
      mode = d->fileMode();
      TypeFileName(d, missing);
      static_cast<QDialog*>(d)->accept();
    });
    // With the last argument false the same missing path is accepted without a warning.
    const auto chosen = chooser.ChooseOpenFile({"", root.path().toStdString(), kMapFilter, 1, false});
    QCOMPARE(mode, QFileDialog::AnyFile);
    QVERIFY(chosen.has_value());
    QCOMPARE(common::ToQString(chosen->path), missing);
  }

  void openDialogWithoutFiltersNamesNone() {
    QTemporaryDir root;
    const QString file = root.path() + QStringLiteral("/a.txt");
    QVERIFY(MakeFile(file));
    common::QtOpenFileChooser chooser(nullptr);
    qt_test::WhenShown<QFileDialog>([&](QFileDialog* d) {
      TypeFileName(d, file);
      static_cast<QDialog*>(d)->accept();
    });
    // Filter 3 is asked for although the list is empty; the answer is 0, which no real filter has
    // since they count from 1.
    const auto chosen = chooser.ChooseOpenFile({"", root.path().toStdString(), "", 3, true});
    QVERIFY(chosen.has_value());
    QCOMPARE(common::ToQString(chosen->path), file);
    QCOMPARE(chosen->filter, 0);
  }

  // The clipboard must keep the picture after the view has drawn over its
  // pixels, and the words between the end of a row and the next row are not
  // part of it.
  void clipboardKeepsItsOwnCopyOfThePixels() {
    // The stride is counted in words, not bytes: pixel (1, 1) is word 1 * 5 + 1 = 6, which is
    // 0xFFFFFFFF. Reading the rows as packed would take word 3, a filler, for pixel (0, 1).
    constexpr int kWidth = 3, kHeight = 2, kStride = 5;
    std::vector<std::uint32_t> words = {
        0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xDEADBEEFu, 0xDEADBEEFu,
        0xFF123456u, 0xFFFFFFFFu, 0xFF000000u, 0xDEADBEEFu, 0xDEADBEEFu,
    };
    const std::vector<std::uint32_t> original = words;
    tessel::QtImageClipboard clipboard;
    clipboard.PutImage({words.data(), kWidth, kHeight, kStride});
    // Overwrites the caller's buffer after the call; a clipboard image that still shared it would
    // now read 0xFF808080.
    std::fill(words.begin(), words.end(), 0xFF808080u);

    const QImage image = QGuiApplication::clipboard()->image();
    QCOMPARE(image.size(), QSize(kWidth, kHeight));
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        QCOMPARE(image.pixel(x, y), original[static_cast<std::size_t>(y * kStride + x)]);
      }
    }
  }

  void clipboardKeepsItsContentsForAnEmptyPicture() {
    const std::uint32_t word = 0xFF112233u;
    // Each view has one fault only: no pixels, no width, no height, and a width of 2 with a stride
    // of 1.
    const tessel::RgbImageView empties[] = {
        {nullptr, 1, 1, 1},
        {&word, 0, 1, 1},
        {&word, 1, 0, 1},
        {&word, 2, 1, 1},  // a stride shorter than a row
    };
    tessel::QtImageClipboard clipboard;
    for (const tessel::RgbImageView& view : empties) {
      // Set again for each view, so that one wrongly accepted picture is not hidden by the rounds
      // before it.
      QGuiApplication::clipboard()->setText(QStringLiteral("before"));
      clipboard.PutImage(view);
      QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
      QVERIFY(!QGuiApplication::clipboard()->mimeData()->hasImage());
    }
  }
};

QTEST_MAIN(PortsQtTest)
#include "ports_qt_test.moc"
