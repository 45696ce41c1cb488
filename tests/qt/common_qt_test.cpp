#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <string>
#include <thread>

#include "common/folder_picker.h"
#include "common/qt/message_box_prompts.h"
#include "common/qt/qt_folder_browser.h"
#include "common/qt/qt_profile.h"
#include "common/qt/qt_save_file_chooser.h"
#include "common/qt/qt_text.h"
#include "qt_test_helpers.h"

class CommonQtTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY2(qt_test::HomeIsPrivate(), qPrintable(QDir::homePath())); }

  void profileLivesInTheUsersConfigFolder() {
    common::QtProfile profile("ProfileTest");
    QCOMPARE(common::ToQString(profile.FileName()),
             QDir::homePath() + QStringLiteral("/.config/Norvane/ProfileTest.ini"));
  }

  void profileKeepsIntegersAndTextsAcrossRuns() {
    QFile::remove(QDir::homePath() + QStringLiteral("/.config/Norvane/RoundTrip.ini"));
    {
      common::QtProfile profile("RoundTrip");
      QVERIFY(profile.IsUsable());
      profile.WriteInt("Default Settings", "Bits per pixel", -8);
      profile.WriteString("Default Settings", "Map Folder", "/maps/地図, north");
      QVERIFY(profile.Sync());
    }
    common::QtProfile again("RoundTrip");
    QCOMPARE(again.GetInt("Default Settings", "Bits per pixel", 8), -8);
    QCOMPARE(again.GetString("Default Settings", "Map Folder", ""), std::string("/maps/地図, north"));
    QCOMPARE(again.GetInt("Default Settings", "Missing", 7), 7);
    QCOMPARE(again.GetString("Other Section", "Map Folder", "."), std::string("."));
    // A text where a number belongs gives the default.
    QCOMPARE(again.GetInt("Default Settings", "Map Folder", 3), 3);
  }

  void profileReadsAnIniFileWrittenByHand() {
    const QString path = QDir::homePath() + QStringLiteral("/.config/Norvane/ByHand.ini");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[Default%20Settings]\nMap%20Folder=/data/tiles\nCreate%20PDB%20file=1\n");
    file.close();
    common::QtProfile profile("ByHand");
    QCOMPARE(profile.GetString("Default Settings", "Map Folder", ""), std::string("/data/tiles"));
    QCOMPARE(profile.GetInt("Default Settings", "Create PDB file", 0), 1);
  }

  void unreadableProfileIsReported() {
    const QString path = QDir::homePath() + QStringLiteral("/.config/Norvane/Broken.ini");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    QVERIFY(QDir().mkpath(path));  // a folder where the file belongs
    common::QtProfile profile("Broken");
    profile.WriteInt("Default Settings", "Create PDB file", 1);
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
    QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> done{false};
    std::string refusal;
    bool usable = true;
    int value = 0;
    bool synced = true;
    std::thread reader([&] {
      common::QtProfile profile("Fifo");
      usable = profile.IsUsable();
      refusal = profile.Refusal();
      value = profile.GetInt("Default Settings", "Bits per pixel", 8);
      profile.WriteInt("Default Settings", "Bits per pixel", 1);
      value = value * 10 + profile.GetInt("Default Settings", "Bits per pixel", 8);
      synced = profile.Sync();
      done = true;
    });
    for (int k = 0; k < 500 && !done; ++k) QTest::qWait(10);
    const bool waited = !done;
    if (waited) {
      // Lets the hung open go, so that the test ends and says why.
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
    }
    reader.join();
    QVERIFY2(!waited, "the profile waited on the FIFO");
    QVERIFY(!usable);
    QCOMPARE(refusal, std::string("a pipe, not a file"));
    QCOMPARE(value, 81);  // the default, then what the run wrote, in memory
    QVERIFY(!synced);
    struct stat st {};
    QCOMPARE(::stat(fifo.c_str(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
    ::unlink(fifo.c_str());
  }

  void filtersInQtForm() {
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
    qt_test::WhenShown<QFileDialog>([&](QFileDialog* d) {
      title = d->windowTitle();
      selected = d->selectedFiles();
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
      asksBeforeOverwrite = !d->testOption(QFileDialog::DontConfirmOverwrite);
      static_cast<QDialog*>(d)->accept();
    });
    const auto chosen = chooser.ChooseSaveFile({common::ToUtf8(path), ".pdb", "pdbﾌｧｲﾙ(*.pdb)|*.pdb|"});
    QCOMPARE(suffix, QStringLiteral("pdb"));
    QCOMPARE(filters, QStringList{QStringLiteral("pdbﾌｧｲﾙ(*.pdb)")});
    QCOMPARE(selected, QStringList{path});
    QVERIFY(asksBeforeOverwrite);
    QVERIFY(chosen.has_value());
    QCOMPARE(common::ToQString(*chosen), path);
  }

  void messageBoxesHaveOkOrYesAndNo() {
    common::MessageBoxPrompts prompts(nullptr, QStringLiteral("Gleanor"));
    QString text, caption;
    QMessageBox::StandardButtons buttons;
    qt_test::WhenShown<QMessageBox>([&](QMessageBox* box) {
      text = box->text();
      caption = box->windowTitle();
      buttons = box->standardButtons();
      box->button(QMessageBox::Ok)->click();
    });
    prompts.Show("地図データが見つかりません", common::PromptIcon::kError);
    QCOMPARE(text, QStringLiteral("地図データが見つかりません"));
    QCOMPARE(caption, QStringLiteral("Gleanor"));
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

    qt_test::WhenShown<QMessageBox>([&](QMessageBox* box) {
      buttons = box->standardButtons();
      box->button(QMessageBox::No)->click();
    });
    QCOMPARE(prompts.Ask("?", common::PromptIcon::kQuestion), common::PromptAnswer::kNo);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No));
  }
};

QTEST_MAIN(CommonQtTest)
#include "common_qt_test.moc"
