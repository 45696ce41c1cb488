// Run once per screen: TESSEL_TEST_SCREEN holds the screen's width and
// height and the window's x, y, width and height on the first start.

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "common/profile.h"
#include "tessel/settings/settings_store.h"
#include "tessel/shell/qt/main_frame.h"

// QTEST_MAIN finds the test among the private slots; the expected numbers come from the
// environment because one process sees only one primary screen.
class MainFrameScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void theFirstStartCentresTheDefaultOrFillsASmallScreen() {
    QList<int> expected;
    for (const QByteArray& number : qgetenv("TESSEL_TEST_SCREEN").split(',')) expected << number.toInt();
    // Must pass before expected is indexed: an unset variable splits into a single entry and stops
    // the test here.
    QCOMPARE(expected.size(), 6);
    QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, expected[0], expected[1]));

    common::MemoryProfile profile;
    tessel::SettingsStore settings(profile);
    // With no stored rectangle, ShowAtStartPlacement has to work out the placement itself.
    QVERIFY(settings.windowRect.IsNone());
    tessel::CMainFrame frame(settings);
    frame.ShowAtStartPlacement();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QCOMPARE(frame.geometry(), QRect(expected[2], expected[3], expected[4], expected[5]));
    QVERIFY(frame.close());
    // WindowRect holds edges, not a size: x 100 with width 640 is stored as left 100, right 740.
    QCOMPARE(settings.windowRect,
             (tessel::WindowRect{expected[2], expected[3], expected[2] + expected[4], expected[3] + expected[5]}));
  }
};

QTEST_MAIN(MainFrameScreenTest)
#include "main_frame_screen_test.moc"
