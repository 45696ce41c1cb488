/*
 * Drives the application object and its real main window through start, commands, close and exit,
 * with a recording profile in place of stored settings and a fake document in place of a map. Each
 * test builds its own profile and application. Constructing the application reads the settings,
 * Start shows the window, and ExitInstance writes the settings and gives up the window. A test
 * that needs a document creates the frame and links the document before Start, so that a start
 * file has a receiver.
 */
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "tessel/res/document_observer.h"
#include "common/profile.h"
#include "tests/support/recording_profile.h"
#include "tessel/res/command_ids.h"
#include "tessel/shell/qt/about_dialog.h"
#include "tessel/shell/qt/main_frame.h"
#include "tessel/shell/qt/tessel_app.h"
#include "qt_test_helpers.h"

using tessel::CTesselApp;
using tessel::res::CommandId;

namespace {

// Answers for the save command alone, with a state the test sets, and records the paths it is told
// to open.
class FakeDocument : public tessel::CommandTarget {
 public:
  bool saveEnabled = false;
  std::vector<std::string> opened;
  int closeAsked = 0;
  bool allowClose = true;
  tessel::DocumentObservers observers;

  bool Handles(CommandId id) const override { return id == CommandId::kFileSave; }
  bool IsEnabled(CommandId) const override { return saveEnabled; }
  void Execute(CommandId) override {}

  tessel::DocumentLink Link() {
    // The link holds this object's address and that of its observers, so the document must stay in
    // place while the application uses it.
    return {this, &observers, [this](const std::string& path) { opened.push_back(path); },
            [this] {
              // Counted before the answer, so a refused close counts as well.
              ++closeAsked;
              return allowClose;
            }};
  }
};

}  // namespace

class TesselAppTest : public QObject {
  Q_OBJECT

 private slots:
  void startsWithTheTitleAndNoMap() {
    testsupport::RecordingProfile profile;
    CTesselApp app(profile);
    app.Start(std::nullopt);
    tessel::CMainFrame* frame = app.MainFrame();
    QVERIFY(frame != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    QCOMPARE(frame->windowTitle(), QStringLiteral("Tessel"));
    QCOMPARE(frame->View()->objectName(), QStringLiteral("viewPlaceholder"));
    QVERIFY(!frame->isMaximized());
  }

  void startsMaximizedWhenItClosedSo() {
    testsupport::RecordingProfile profile;
    // Written before the application exists, because its constructor is what reads the profile.
    profile.WriteInt("Window Pos", "X", 20);
    profile.WriteInt("Window Pos", "Y", 30);
    profile.WriteInt("Window Pos", "Width", 500);
    profile.WriteInt("Window Pos", "Height", 400);
    profile.WriteInt("Window Pos", "Maximized", 1);
    CTesselApp app(profile);
    app.Start(std::nullopt);
    QTRY_VERIFY(app.MainFrame()->isMaximized());
    // While maximized, normalGeometry still gives the rectangle the window would be restored to.
    QCOMPARE(app.MainFrame()->normalGeometry(), QRect(20, 30, 500, 400));
  }

  void theStartFileGoesToTheDocumentAsAnAbsolutePath() {
    // The document outlives the application's window.
    FakeDocument document;
    testsupport::RecordingProfile profile;
    CTesselApp app(profile);
    app.CreateMainFrame();
    app.LinkDocument(document.Link());
    app.Start(std::string("maps/関東.mbp"));
    // Opened from the event loop, once the window is up.
    QVERIFY(document.opened.empty());
    QTRY_COMPARE(document.opened.size(), std::size_t{1});
    // The relative start path is resolved against the current directory.
    QCOMPARE(document.opened[0], (std::filesystem::current_path() / "maps/関東.mbp").string());
  }

  void theLinkedDocumentDecidesItsCommandsAndTheClose() {
    // The document outlives the application's window.
    FakeDocument document;
    testsupport::RecordingProfile profile;
    CTesselApp app(profile);
    tessel::CMainFrame& frame = app.CreateMainFrame();
    app.LinkDocument(document.Link());
    QCOMPARE(document.observers.Count(), std::size_t{1});
    QAction* save = frame.CommandAction(CommandId::kFileSave);
    QVERIFY(!save->isEnabled());
    document.saveEnabled = true;
    // A QAction stores its enabled state, so changing the document's flag is not enough: the
    // notification makes the frame ask again.
    document.observers.NotifyCommandStateChanged();
    QVERIFY(save->isEnabled());
    // The application's own command.
    QVERIFY(frame.CommandAction(CommandId::kAppAbout)->isEnabled());

    app.Start(std::nullopt);
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    document.allowClose = false;
    QVERIFY(!frame.close());
    document.allowClose = true;
    QVERIFY(frame.close());
    // One refused close and one allowed close.
    QCOMPARE(document.closeAsked, 2);
    QVERIFY(app.ExitInstance());
    // The exit removes the observer that linking added, while the document is still alive.
    QCOMPARE(document.observers.Count(), std::size_t{0});
  }

  void settingsAreReadAtTheStartAndWrittenOnceAtTheExit() {
    testsupport::RecordingProfile profile;
    CTesselApp app(profile);
    QVERIFY(profile.ReadCount() > 0);
    const int reads = profile.ReadCount();
    app.Start(std::nullopt);
    QVERIFY(QTest::qWaitForWindowExposed(app.MainFrame()));
    app.MainFrame()->setGeometry(15, 25, 450, 350);
    QVERIFY(app.MainFrame()->close());
    // Closing the window writes nothing; the new geometry reaches the profile only in
    // ExitInstance.
    QCOMPARE(profile.WriteCount(), 0);
    QVERIFY(app.ExitInstance());
    const int writes = profile.WriteCount();
    QVERIFY(writes > 0);
    QCOMPARE(profile.GetInt("Window Pos", "X", -1), 15);
    QCOMPARE(profile.GetInt("Window Pos", "Height", -1), 350);
    // A second exit succeeds too, but adds no writes.
    QVERIFY(app.ExitInstance());
    QCOMPARE(profile.WriteCount(), writes);
    QCOMPARE(app.MainFrame(), nullptr);
    QCOMPARE(profile.ReadCount(), reads + 2);  // the two checks above
  }

  void anUnreadableProfileIsNeverWritten() {
    testsupport::RecordingProfile profile;
    CTesselApp app(profile, tessel::SettingsWriting::kNever);
    app.Start(std::nullopt);
    QVERIFY(app.ExitInstance());
    QCOMPARE(profile.WriteCount(), 0);
  }

  void theAboutBox() {
    testsupport::RecordingProfile profile;
    CTesselApp app(profile);
    app.Start(std::nullopt);
    QVERIFY(QTest::qWaitForWindowExposed(app.MainFrame()));
    QString caption, product, version, button, frame;
    bool hasIcon = false;
    // Set up before the trigger, which returns only once the modal dialog has closed. The texts
    // are copied out and compared afterwards: a failing QCOMPARE here would return from the lambda
    // before accept() and leave the dialog open.
    qt_test::WhenShown<tessel::CAboutDlg>([&](tessel::CAboutDlg* about) {
      frame = qt_test::FrameFault(about);
      caption = about->windowTitle();
      product = about->findChild<QLabel*>("product")->text();
      version = about->findChild<QLabel*>("version")->text();
      hasIcon = !about->findChild<QLabel*>("icon")->pixmap().isNull();
      QList<QAbstractButton*> buttons = about->findChild<QDialogButtonBox*>()->buttons();
      // With no button or several, the text stays empty and the comparison with OK fails.
      button = buttons.size() == 1 ? buttons[0]->text() : QString();
      about->accept();
    });
    app.MainFrame()->CommandAction(CommandId::kAppAbout)->trigger();
    QVERIFY2(frame.isEmpty(), qPrintable(frame));
    QCOMPARE(caption, QStringLiteral("Tesselのﾊﾞｰｼﾞｮﾝ情報"));
    QCOMPARE(product, QStringLiteral("Tessel 地図データ編集ユーティリティ"));
    QCOMPARE(version, QStringLiteral("Version 0.52"));
    QCOMPARE(button, QStringLiteral("OK"));
    QVERIFY(hasIcon);
    QCOMPARE(app.MainFrame()->MessageText(), QStringLiteral("ﾚﾃﾞｨ"));
  }
};

// Supplies main() with a QApplication and runs the private slots as tests.
QTEST_MAIN(TesselAppTest)
#include "tessel_app_test.moc"
