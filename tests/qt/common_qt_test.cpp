/*
 * Exercises the Qt side of the common helpers: settings profiles kept as ini files, file and
 * folder choosers, message boxes and the Japanese texts of Qt itself. The profile tests work on
 * real files below the home folder, which is why the run first makes sure that this folder is a
 * private one. The dialog calls return only when their dialog closes, so each test first registers
 * an action with WhenShown, which notes what the dialog shows and closes it; the checks follow
 * after the call. QtTest runs the slots in the order they are declared, and the last one changes
 * application-wide state.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QTreeView>

#include <atomic>
#include <string>
#include <thread>

#include "common/folder_picker.h"
#include "common/qt/message_box_prompts.h"
#include "common/qt/qt_folder_browser.h"
#include "common/qt/qt_open_file_chooser.h"
#include "common/qt/qt_profile.h"
#include "common/qt/qt_save_file_chooser.h"
#include "common/qt/qt_text.h"
#include "common/qt/qt_translations.h"
#include "qt_test_helpers.h"

namespace {

// The words of a dialog that are Qt's, not ours: labels, buttons, their
// tooltips and the column headers of file lists.
QStringList QtWordsOf(QWidget* dialog) {
  // Collects the texts from the live child widgets, so the dialog must still exist when this is
  // called. Column headers belong to the view's model and are not child labels, hence the separate
  // loop.
  QStringList texts{dialog->windowTitle()};
  for (QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
  for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) texts << button->text() << button->toolTip();
  for (QTreeView* view : dialog->findChildren<QTreeView*>()) {
    for (int c = 0; c < view->model()->columnCount(); ++c) texts << view->model()->headerData(c, Qt::Horizontal).toString();
  }
  return texts;
}

// A text with an English word in it; "OK" and the mnemonics "(&Y)" are
// what Japanese dialogs show as well.
bool HasEnglishWord(const QString& text) {
  QString rest = text;
  rest.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
  rest.remove(QRegularExpression(QStringLiteral("\\bOK\\b")));
  // Two Latin letters in a row count as a word, so a single letter passes. "はい(&Y)" is reduced to
  // "はい" and passes, while "Folder" is caught.
  return rest.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,}")));
}

}  // namespace

class CommonQtTest : public QObject {
  Q_OBJECT

 private slots:
  // When this slot fails, QtTest runs none of the tests, so nothing is removed or written below a
  // home folder that is in real use.
  void initTestCase() { QVERIFY2(qt_test::HomeIsPrivate(), qPrintable(QDir::homePath())); }

  void profileLivesInTheUsersConfigFolder() {
    common::QtProfile profile("ProfileTest");
    QCOMPARE(common::ToQString(profile.FileName()),
             QDir::homePath() + QStringLiteral("/.config/Norvane/ProfileTest.ini"));
  }

  void profileKeepsIntegersAndTextsAcrossRuns() {
    // A file left by an earlier run could supply the expected values even if nothing were written
    // now.
    QFile::remove(QDir::homePath() + QStringLiteral("/.config/Norvane/RoundTrip.ini"));
    {
      // The block destroys this profile before the second one opens, as between two runs of a
      // program.
      common::QtProfile profile("RoundTrip");
      QVERIFY(profile.IsUsable());
      profile.WriteInt("Default Settings", "Bits per pixel", -8);
      // The comma and the Japanese letters are deliberate: Qt's ini format reads an unquoted comma
      // as a list separator, so the text survives only if it is quoted and encoded properly.
      profile.WriteString("Default Settings", "Map Folder", "/maps/地図, north");
      QVERIFY(profile.Sync());
    }
    common::QtProfile again("RoundTrip");
    QCOMPARE(again.GetInt("Default Settings", "Bits per pixel", 8), -8);
    QCOMPARE(again.GetString("Default Settings", "Map Folder", ""), std::string("/maps/地図, north"));
    QCOMPARE(again.GetInt("Default Settings", "Missing", 7), 7);
    // The key exists, but in another section, so a lookup that ignored the section would return
    // the map folder here.
    QCOMPARE(again.GetString("Other Section", "Map Folder", "."), std::string("."));
    // A text where a number belongs gives the default.
    QCOMPARE(again.GetInt("Default Settings", "Map Folder", 3), 3);
  }

  void profileReadsAnIniFileWrittenByHand() {
    const QString path = QDir::homePath() + QStringLiteral("/.config/Norvane/ByHand.ini");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Qt's ini format writes a space in section and key names as %20. The profile is asked with
    // plain spaces and has to find these entries.
    file.write("[Default%20Settings]\nMap%20Folder=/data/tiles\nCreate%20PDB%20file=1\n");
    file.close();
    common::QtProfile profile("ByHand");
    QCOMPARE(profile.GetString("Default Settings", "Map Folder", ""), std::string("/data/tiles"));
    QCOMPARE(profile.GetInt("Default Settings", "Create PDB file", 0), 1);
  }

  void unreadableProfileIsReported() {
    const QString path = QDir::homePath() + QStringLiteral("/.config/Norvane/Broken.ini");
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Clears a regular file out of the way, since mkpath could not create a folder over it. A
    // folder left by an earlier run does no harm, as mkpath accepts an existing one.
    QFile::remove(path);
    QVERIFY(QDir().mkpath(path));  // a folder where the file belongs
    common::QtProfile profile("Broken");
    profile.WriteInt("Default Settings", "Create PDB file", 1);
    // The write has no result to check; the failure comes out only when the values are to be
    // stored.
    QVERIFY(!profile.Sync());
  }

  // A settings file that is a FIFO, a device or a folder is never opened:
  // reading a FIFO would hold the program before its window opens. The run
  // has the defaults, and nothing is written over the file.
  void aProfileThatIsNoRegularFileIsNotOpened() {
    const QString folder = QDir::homePath() + QStringLiteral("/.config/Norvane");
    QDir().mkpath(folder);
    const std::string fifo = common::ToUtf8(folder + QStringLiteral("/Fifo.ini"));
    ::unlink(fifo.c_str());
    // mkfifo fails if the path already exists, so a leftover from an earlier run is unlinked
    // first.
    QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
    // The thread fills the plain variables below by reference, and they are read only after
    // join(), which makes that free of races. Only this flag is polled while the thread runs, so
    // it has to be atomic.
    std::atomic<bool> done{false};
    std::string refusal;
    bool usable = true;
    int value = 0;
    bool synced = true;
    // Opening a FIFO for reading blocks until somebody opens it for writing. On a thread of its
    // own such a hang can be noticed and ended instead of stopping the whole test program.
    std::thread reader([&] {
      common::QtProfile profile("Fifo");
      usable = profile.IsUsable();
      refusal = profile.Refusal();
      value = profile.GetInt("Default Settings", "Bits per pixel", 8);
      profile.WriteInt("Default Settings", "Bits per pixel", 1);
      // Packs two readings into one number: the default 8 gives 8 * 10, and the 1 just written
      // makes 81. If the write were lost, the result would be 88.
      value = value * 10 + profile.GetInt("Default Settings", "Bits per pixel", 8);
      synced = profile.Sync();
      done = true;
    });
    // Gives the thread about five seconds, 500 waits of 10 ms, and leaves as soon as it is done.
    for (int k = 0; k < 500 && !done; ++k) QTest::qWait(10);
    const bool waited = !done;
    if (waited) {
      // Lets the hung open go, so that the test ends and says why.
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      // A non-blocking open for writing fails when nobody has the FIFO open for reading, so there
      // may be no descriptor to close. If it succeeds, the blocked open on the other side returns,
      // and closing gives that reader end of file.
      if (writer >= 0) ::close(writer);
    }
    // This has to come before the first check: a failing QVERIFY returns from the function, and
    // destroying a thread that is still joinable terminates the program.
    reader.join();
    QVERIFY2(!waited, "the profile waited on the FIFO");
    QVERIFY(!usable);
    QCOMPARE(refusal, std::string("a pipe, not a file"));
    QCOMPARE(value, 81);  // the default, then what the run wrote, in memory
    QVERIFY(!synced);
    struct stat st {};
    // The path must still be a FIFO, which shows that Sync() did not put a regular file in its
    // place.
    QCOMPARE(::stat(fifo.c_str(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
    ::unlink(fifo.c_str());
  }

  void filtersInQtForm() {
    // The input is pairs of label and pattern, each closed by a bar. A label that already ends in
    // its pattern in brackets is kept as it is; for the others the pattern is added, with spaces
    // in place of semicolons, as in "Maps (*.mbp *.pdb)".
    QCOMPARE(common::ToQtNameFilters("pdbﾌｧｲﾙ(*.pdb)|*.pdb|"), QStringList{QStringLiteral("pdbﾌｧｲﾙ(*.pdb)")});
    QCOMPARE(common::ToQtNameFilters("Orvanta2ﾏｯﾌﾟﾌｧｲﾙ(*.mbp)|*.mbp|"),
             QStringList{QStringLiteral("Orvanta2ﾏｯﾌﾟﾌｧｲﾙ(*.mbp)")});
    QCOMPARE(common::ToQtNameFilters("Maps|*.mbp;*.pdb|All|*|"),
             (QStringList{QStringLiteral("Maps (*.mbp *.pdb)"), QStringLiteral("All (*)")}));
  }

  void folderBrowserOpensWithTheFolderSelectedAndGivesTheChoice() {
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("maps/area")));
    const QString area = root.path() + QStringLiteral("/maps/area");
    common::QtFolderBrowser browser(nullptr);
    QString title;
    QStringList selected;
    // The action only records values, because a failing check inside it would return from the
    // lambda and not from the test.
    qt_test::WhenShown<QFileDialog>([&](QFileDialog* d) {
      title = d->windowTitle();
      selected = d->selectedFiles();
      // QFileDialog declares accept() protected while QDialog has it public. The call is virtual,
      // so the file dialog's own version still runs.
      static_cast<QDialog*>(d)->accept();
    });
    const auto chosen = browser.Browse(common::kFolderPickerTitle, common::ToUtf8(area));
    QCOMPARE(title, QStringLiteral("地図ﾃﾞｰﾀの格納ﾌｫﾙﾀﾞの移動"));
    QCOMPARE(selected, QStringList{area});
    QVERIFY(chosen.has_value());
    QCOMPARE(common::ToQString(*chosen), area);
  }

  void folderPickerCancelGivesTwo() {
    common::QtFolderBrowser browser(nullptr);
    common::CFolderPicker picker(browser, QDir::tempPath().toStdString());
    qt_test::WhenShown<QFileDialog>([](QFileDialog* d) { d->reject(); });
    QCOMPARE(picker.Run(), common::CFolderPicker::kCancel);
  }

  void saveDialogStartsAtThePathWithFilterAndExtension() {
    QTemporaryDir root;
    const QString path = root.path() + QStringLiteral("/map2.pdb");
    common::QtSaveFileChooser chooser(nullptr);
    QString suffix;
    QStringList filters, selected;
    bool asksBeforeOverwrite = false;
    qt_test::WhenShown<QFileDialog>([&](QFileDialog* d) {
      suffix = d->defaultSuffix();
      filters = d->nameFilters();
      selected = d->selectedFiles();
      // Qt words this option negatively: when it is not set, the dialog asks before it replaces a
      // file.
      asksBeforeOverwrite = !d->testOption(QFileDialog::DontConfirmOverwrite);
      static_cast<QDialog*>(d)->accept();
    });
    const auto chosen = chooser.ChooseSaveFile({common::ToUtf8(path), ".pdb", "pdbﾌｧｲﾙ(*.pdb)|*.pdb|"});
    // The extension is passed with its dot, but Qt keeps the default suffix without one.
    QCOMPARE(suffix, QStringLiteral("pdb"));
    QCOMPARE(filters, QStringList{QStringLiteral("pdbﾌｧｲﾙ(*.pdb)")});
    QCOMPARE(selected, QStringList{path});
    QVERIFY(asksBeforeOverwrite);
    QVERIFY(chosen.has_value());
    QCOMPARE(common::ToQString(*chosen), path);
  }

  // A writer of several formats learns the filter the user ended on, and a
  // name typed without an ending takes that filter's ending.
  void saveDialogTellsTheFilterAndGivesItsEnding() {
    QTemporaryDir root;
    common::QtSaveFileChooser chooser(nullptr);
    QString suffix, folder;
    qt_test::WhenShown<QFileDialog>([&](QFileDialog* d) {
      folder = d->directory().absolutePath();
      const QString kml = d->nameFilters().at(1);
      d->selectNameFilter(kml);
      // Selecting the filter from code does not send this signal, so it is sent by hand to let the
      // chooser adapt the suffix.
      emit d->filterSelected(kml);  // as the dialog does when the user picks it
      suffix = d->defaultSuffix();
      d->selectFile(root.path() + QStringLiteral("/walk"));
      static_cast<QDialog*>(d)->accept();
    });
    // A folder to start in, without a name.
    const auto chosen = chooser.ChooseSaveFileAndFilter(
        {common::ToUtf8(root.path()), ".gpx",
         "GPXﾌｧｲﾙ(*.gpx)|*.gpx|KMLﾌｧｲﾙ(*.kml)|*.kml|GeoJSONﾌｧｲﾙ(*.geojson)|*.geojson|"});
    QCOMPARE(folder, QDir(root.path()).absolutePath());
    QCOMPARE(suffix, QStringLiteral("kml"));
    QVERIFY(chosen.has_value());
    // Filters are counted from 1 here, whereas nameFilters() counts from 0: the KML entry is at(1)
    // in the list and 2 in the result.
    QCOMPARE(chosen->filter, 2);
    QCOMPARE(common::ToQString(chosen->path), root.path() + QStringLiteral("/walk.kml"));
  }

  void messageBoxesHaveOkOrYesAndNo() {
    common::MessageBoxPrompts prompts(nullptr, QStringLiteral("Gleanor"));
    QString text, caption;
    QMessageBox::StandardButtons buttons;
    qt_test::WhenShown<QMessageBox>([&](QMessageBox* box) {
      text = box->text();
      caption = box->windowTitle();
      buttons = box->standardButtons();
      // The click also closes the box, without which Show() would not return.
      box->button(QMessageBox::Ok)->click();
    });
    prompts.Show("地図データが見つかりません", common::PromptIcon::kError);
    QCOMPARE(text, QStringLiteral("地図データが見つかりません"));
    QCOMPARE(caption, QStringLiteral("Gleanor"));
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

    // A short text gives no narrow box: the caption keeps room in the
    // title bar beside the icon and the buttons.
    for (const QString& longCaption : {QStringLiteral("Tessel"), QStringLiteral("ﾀｲﾙﾌｫﾙﾀﾞｺﾝﾊﾞｰﾀ Gleanor - 変換")}) {
      common::MessageBoxPrompts shortText(nullptr, longCaption);
      int width = 0;
      int needed = 0;
      qt_test::WhenShown<QMessageBox>([&](QMessageBox* box) {
        width = box->width();
        // The box must be at least 280 pixels wide and also 120 wider than its caption text. A
        // caption of 100 pixels therefore asks for 280, one of 200 pixels for 320.
        needed = box->fontMetrics().horizontalAdvance(box->windowTitle()) + 120;
        box->button(QMessageBox::Ok)->click();
      });
      shortText.Show("GDIエラー", common::PromptIcon::kError);
      QVERIFY2(width >= 280 && width >= needed, qPrintable(QString::number(width)));
    }

    qt_test::WhenShown<QMessageBox>([&](QMessageBox* box) {
      buttons = box->standardButtons();
      box->button(QMessageBox::No)->click();
    });
    QCOMPARE(prompts.Ask("?", common::PromptIcon::kQuestion), common::PromptAnswer::kNo);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No));
  }

  // Last: the other tests see Qt as it starts, before the programs' own
  // start-up has made its texts Japanese.
  void qtsOwnTextsAreJapanese() {
    // Keeps the default locale, which installing the Japanese texts replaces, so that it can be
    // put back at the end.
    const QLocale before;
    QVERIFY2(common::InstallJapaneseQtTexts(*qApp),
             qPrintable(QStringLiteral("no qtbase_ja.qm in ") + common::QtTranslationsFolder()));
    QCOMPARE(QLocale().language(), QLocale::Japanese);

    common::MessageBoxPrompts prompts(nullptr, QStringLiteral("Tessel"));
    QStringList yesNo;
    qt_test::WhenShown<QMessageBox>([&](QMessageBox* box) {
      yesNo << box->button(QMessageBox::Yes)->text() << box->button(QMessageBox::No)->text();
      box->button(QMessageBox::Yes)->click();
    });
    QCOMPARE(prompts.Ask("現在開いている地図に新しく作成した地図を結合しますか？", common::PromptIcon::kInformation),
             common::PromptAnswer::kYes);
    QCOMPARE(yesNo, (QStringList{QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)")}));

    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("地図")));
    // The folder and this file are the two entries the dialog will list, and the ten bytes are the
    // size its column must show.
    QFile small(root.path() + QStringLiteral("/map1.mbp"));
    QVERIFY(small.open(QIODevice::WriteOnly) && small.write("0123456789") == 10);
    small.close();
    QStringList openWords;
    QString folderType, folderDate, fileSize;
    qt_test::WhenShown<QFileDialog>([&](QFileDialog* d) {
      openWords = QtWordsOf(d);
      // The list of the folder, as the file system's thread fills it.
      auto* list = d->findChild<QTreeView*>(QStringLiteral("treeView"));
      // The rows arrive while the event loop runs, so the test waits for both. If they do not come
      // in time, the texts stay empty and the comparisons below fail.
      if (list != nullptr && QTest::qWaitFor([&] { return list->model()->rowCount(list->rootIndex()) == 2; })) {
        for (int row = 0; row < 2; ++row) {
          const QModelIndex entry = list->model()->index(row, 0, list->rootIndex());
          // The entries are told apart by name and not by row, so the sort order does not matter.
          // Columns 1, 2 and 3 hold size, type and date.
          if (entry.data().toString() == QStringLiteral("地図")) {
            folderType = entry.siblingAtColumn(2).data().toString();
            folderDate = entry.siblingAtColumn(3).data().toString();
          } else {
            fileSize = entry.siblingAtColumn(1).data().toString();
          }
        }
      }
      d->reject();
    });
    common::QtOpenFileChooser(nullptr).ChooseOpenFile({"", common::ToUtf8(root.path()), "全てのﾌｧｲﾙ(*.*)|*.*|", 1, true});
    QStringList saveWords;
    qt_test::WhenShown<QFileDialog>([&](QFileDialog* d) {
      saveWords = QtWordsOf(d);
      d->reject();
    });
    common::QtSaveFileChooser(nullptr).ChooseSaveFile({common::ToUtf8(root.path() + "/map1.mbp"), ".mbp", "地図(*.mbp)|*.mbp|"});
    QVERIFY(openWords.contains(QStringLiteral("開く(&O)")));
    QVERIFY(saveWords.contains(QStringLiteral("保存(&S)")));
    for (const QString& word : openWords + saveWords) QVERIFY2(!HasEnglishWord(word), qPrintable(word));
    // The list's columns too: "Folder", "21 Dec 2024" and "10 bytes" were
    // Qt's own.
    QCOMPARE(folderType, QStringLiteral("フォルダ"));
    QCOMPARE(fileSize, QStringLiteral("10 バイト"));
    // The expected date is built from the folder's actual time on disk, with the Japanese locale
    // named outright so that it does not depend on the default one.
    const QDateTime made = QFileInfo(root.path() + QStringLiteral("/地図")).lastModified();
    QCOMPARE(folderDate, QLocale(QLocale::Japanese, QLocale::Japan).toString(made, QLocale::ShortFormat));
    QVERIFY2(!HasEnglishWord(folderDate), qPrintable(folderDate));

    // The translators are found as children of the application object. Each is taken out of use
    // before it is deleted, so that the application does not go on looking up texts in it.
    const QList<QTranslator*> translators = qApp->findChildren<QTranslator*>();
    QCOMPARE(translators.size(), 2);
    for (QTranslator* translator : translators) {
      QCoreApplication::removeTranslator(translator);
      delete translator;
    }
    QLocale::setDefault(before);
  }
};

// Provides main() with the application object the dialogs need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(CommonQtTest)
#include "common_qt_test.moc"
