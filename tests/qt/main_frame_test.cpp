/*
 * Drives the main window through its menus, keys, tool bar, status bar, title and stored
 * placement. Each test builds its own window over settings kept in a MemoryProfile, so no state
 * passes from one test to the next. A command goes from a QAction, found by id or by its place in
 * a menu, through the window's routing to a FakeTarget that records it; enabled and checked states
 * are read back from the targets when a target is set, the document sends a notice or a menu
 * opens. Positions in menus count separators and hidden entries, so a new item shifts the numbers
 * used in several tests.
 */
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include <map>
#include <vector>

#include "tessel/res/document_observer.h"
#include "common/profile.h"
#include "common/qt/qt_text.h"
#include "tessel/res/command_ids.h"
#include "tessel/settings/settings_store.h"
#include "tessel/shell/qt/main_frame.h"

using tessel::CMainFrame;
using tessel::RouteSlot;
using tessel::res::CommandId;

Q_DECLARE_METATYPE(CommandId)

namespace {

// Handles the commands it is given, each enabled or not, and notes what ran.
class FakeTarget : public tessel::CommandTarget {
 public:
  // An entry of false still claims the command and keeps it disabled; a command with no entry is
  // not handled here at all, which leaves it to another target.
  std::map<CommandId, bool> enabled;
  std::map<CommandId, bool> checked;
  // Kept in the order of execution with repeats, so comparing the whole vector also catches a
  // command that ran twice.
  std::vector<CommandId> executed;

  bool Handles(CommandId id) const override { return enabled.contains(id); }
  // at() throws for a command without an entry, so Handles must be asked first.
  bool IsEnabled(CommandId id) const override { return enabled.at(id); }
  // Unlike IsEnabled this accepts a command without an entry and calls it unchecked, so a test
  // fills checked only where it matters.
  bool IsChecked(CommandId id) const override { return checked.contains(id) && checked.at(id); }
  void Execute(CommandId id) override { executed.push_back(id); }
};

// The index counts from the left of the menu bar, from 0. The result would be null for an entry
// without a popup.
QMenu* MenuAt(CMainFrame& frame, int index) { return frame.menuBar()->actions().at(index)->menu(); }

QString Prompt(const char* text) { return QString::fromUtf8(text); }

// What the message pane shows when the pointer is over no menu item or button.
const QString kIdle = QStringLiteral("ﾚﾃﾞｨ");

}  // namespace

// Qt Test runs each private slot as a test of its own. A slot whose name ends in _data is not a
// test: it supplies the rows for the slot of the same name, which then runs once per row and reads
// its columns with QFETCH.
class MainFrameTest : public QObject {
  Q_OBJECT

 private slots:
  void menuBarTitles() {
    common::MemoryProfile profile;
    tessel::SettingsStore settings(profile);
    CMainFrame frame(settings);
    QStringList titles;
    for (QAction* menu : frame.menuBar()->actions()) titles << menu->text();
    QCOMPARE(titles, (QStringList{"ﾌｧｲﾙ(&F)", "編集(&E)", "領域選択(&R)", "ツール(&T)", "ﾍﾙﾌﾟ(&H)"}));
    QCOMPARE(frame.windowTitle(), QStringLiteral("Tessel"));
  }

  void menuItems_data() {
    QTest::addColumn<int>("menu");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<int>("command");
    // An empty shortcut means the action has none, since an empty key sequence also turns into an
    // empty string. The column order here must match the addColumn calls above.
    auto row = [](const char* name, int menu, int position, const char* text, const char* shortcut, int command) {
      QTest::newRow(name) << menu << position << QString::fromUtf8(text) << QString::fromUtf8(shortcut) << command;
    };
    row("new", 0, 0, "地図ﾃﾞｰﾀの新規作成(&N)...", "Ctrl+N", 32778);
    row("open", 0, 1, "地図データを開く(&O)...", "Ctrl+O", 57601);
    row("save", 0, 2, "上書き保存(&S)", "Ctrl+S", 57603);
    row("save as", 0, 3, "名前を付けて保存(&A)...", "", 57604);
    // Position 13 is the end of the menu: commands at 0 to 3, a separator at 4, the export submenu
    // at 5, a separator at 6, the placeholder at 7, recent files at 8 to 11 and a separator at 12.
    row("exit", 0, 13, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)", "", 57665);
    row("edit map info", 1, 0, "地図情報の編集(&R)...", "", 32779);
    row("copy", 1, 2, "クリップボードにコピー(&C)", "Ctrl+C", 57634);
    row("select all", 2, 0, "全範囲を選択(&A)", "Ctrl+A", 32772);
    row("clear selection", 2, 1, "選択を解除(&U)", "Ctrl+U", 32774);
    row("recall regions", 2, 3, "保存した選択領域の呼び出し・削除(&R)...", "Ctrl+R", 32777);
    row("save region", 2, 4, "選択領域の保存(&S)...", "", 32776);
    row("track log", 3, 0, "ﾄﾗｯｸﾛｸﾞﾃﾞｰﾀの表示(&T)...", "", 32782);
    row("about", 4, 0, "Tessel のﾊﾞｰｼﾞｮﾝ情報(&A)...", "", 57664);
  }

  void menuItems() {
    QFETCH(int, menu);
    QFETCH(int, position);
    QFETCH(QString, text);
    QFETCH(QString, shortcut);
    QFETCH(int, command);
    common::MemoryProfile profile;
    tessel::SettingsStore settings(profile);
    CMainFrame frame(settings);
    QAction* action = MenuAt(frame, menu)->actions().at(position);
    QCOMPARE(action->text(), text);
    // PortableText gives the same spelling on every platform and in every language. shortcut()
    // returns only the first key of an action, so for copy Ctrl+C must come before Ctrl+Ins.
    QCOMPARE(action->shortcut().toString(QKeySequence::PortableText), shortcut);
    // The action carries its command id as data, which ties the text at this position to the
    // command it runs.
    QCOMPARE(action->data().toInt(), command);
    QVERIFY(action->isVisible());
  }

  void fileMenuSeparatorsAndSubmenu() {
    common::MemoryProfile profile;
    tessel::SettingsStore settings(profile);
    CMainFrame frame(settings);
    const QList<QAction*> items = MenuAt(frame, 0)->actions();
    // Counts the recent file entries too, although they are hidden while the list is empty.
    QCOMPARE(items.size(), 14);
    for (int k : {4, 6, 12}) QVERIFY2(items[k]->isSeparator(), qPrintable(QString::number(k)));
    QMenu* exportMenu = items[5]->menu();
    QVERIFY(exportMenu != nullptr);
    QCOMPARE(items[5]->text(), QStringLiteral("ﾃﾞｰﾀの書き出し"));
    QCOMPARE(exportMenu->actions().size(), 2);
    QCOMPARE(exportMenu->actions()[0]->text(), QStringLiteral("選択範囲の切り出し(&S)..."));
    QCOMPARE(exportMenu->actions()[1]->text(), QStringLiteral("ﾎﾟｲﾝﾄの書き出し(&T)..."));
    // No handler: visible and disabled.
    QVERIFY(exportMenu->actions()[1]->isVisible());
    // Disabled rather than hidden: the item keeps its place in the submenu.
    QVERIFY(!exportMenu->actions()[1]->isEnabled());
    QVERIFY(MenuAt(frame, 1)->actions()[1]->isSeparator());
    QVERIFY(MenuAt(frame, 2)->actions()[2]->isSeparator());
  }

  void recentFilesFollowTheList() {
    FakeTarget document;
    common::MemoryProfile profile;
    tessel::SettingsStore settings(profile);
    CMainFrame frame(settings);
    QMenu* file = MenuAt(frame, 0);
    QAction* placeholder = file->actions()[7];
    // Emitting the signal by hand makes the window refresh the menu without putting a popup on the
    // screen.
    emit file->aboutToShow();
    QCOMPARE(placeholder->text(), QStringLiteral("最近使ったﾌｧｲﾙ"));
    QVERIFY(placeholder->isVisible());
    QVERIFY(!placeholder->isEnabled());
    // The four recent file entries exist from the start and are only shown or hidden, so the
    // positions after them never move.
    for (int k = 8; k < 12; ++k) QVERIFY(!file->actions()[k]->isVisible());

    // The file added last comes first, so this one ends up as number 2. Its ampersand must be
    // doubled in the menu text, or Qt would take it as the mark of a shortcut letter.
    settings.RecentFiles().Add("/maps/a&b.mbp");
    settings.RecentFiles().Add("/maps/関東.mbp");
    // The document has to handle the recent file commands as well: a file in the list makes an
    // entry visible, but its target is what enables it.
    document.enabled[CommandId::kRecentFile1] = true;
    document.enabled[CommandId::kRecentFile2] = true;
    frame.SetCommandTarget(RouteSlot::kDocument, &document);
    emit file->aboutToShow();
    QVERIFY(!placeholder->isVisible());
    QCOMPARE(file->actions()[8]->text(), QStringLiteral("&1 /maps/関東.mbp"));
    QCOMPARE(file->actions()[9]->text(), QStringLiteral("&2 /maps/a&&b.mbp"));
    QVERIFY(file->actions()[8]->isVisible() && file->actions()[8]->isEnabled());
    QVERIFY(!file->actions()[10]->isVisible());
    // Position 9 is the second recent file (8 is the first), hence kRecentFile2 below.
    file->actions()[9]->trigger();
    QCOMPARE(document.executed, (std::vector<CommandId>{CommandId::kRecentFile2}));
  }

  void acceleratorsAreBound_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("command");
    // Two keys may name one command, as Ctrl+C and Ctrl+Ins do with 57634. Some of these commands,
    // such as 57637, are not in the table of menu items, so their keys are checked only here.
    const std::pair<const char*, int> rows[] = {
        {"Ctrl+N", 32778}, {"Ctrl+O", 57601},    {"Ctrl+S", 57603},   {"Ctrl+A", 32772},   {"Ctrl+U", 32774},
        {"Ctrl+R", 32777}, {"Ctrl+C", 57634},    {"Ctrl+Ins", 57634}, {"Ctrl+V", 57637},   {"Shift+Ins", 57637},
        {"Ctrl+X", 57635}, {"Shift+Del", 57635}, {"Ctrl+Z", 57643},   {"Alt+Backspace", 57643}, {"F6", 57680},
        {"Shift+F6", 57681},
    };
    for (const auto& [keys, command] : rows) QTest::newRow(keys) << QString::fromLatin1(keys) << command;
  }

  void acceleratorsAreBound() {
    QFETCH(QString, keys);
    QFETCH(int, command);
    common::MemoryProfile profile;
    tessel::SettingsStore settings(profile);
    CMainFrame frame(settings);
    const QKeySequence sequence(keys, QKeySequence::PortableText);
    // Collects every command that has the key, not just the expected one. Qt treats a key shared
    // by two enabled actions as ambiguous and triggers neither, so the list must hold exactly one
    // id.
    QList<CommandId> boundTo;
    for (CommandId id : tessel::res::kAllCommandIds) {
      if (frame.CommandAction(id)->shortcuts().contains(sequence)) boundTo << id;
    }
    QCOMPARE(boundTo, QList<CommandId>{static_cast<CommandId>(command)});
  }

  void aKeyRunsTheCommandOfItsTarget() {
    FakeTarget document;
    common::MemoryProfile profile;
    tessel::SettingsStore settings(profile);
    CMainFrame frame(settings);
    document.enabled[CommandId::kFileOpen] = true;
    // The entry makes the document handle save but leaves it disabled, so the key has a target and
    // still must not run it.
    document.enabled[CommandId::kFileSave] = false;
    frame.SetCommandTarget(RouteSlot::kDocument, &document);
    frame.show();
    // Shortcuts reach only an active window; being exposed would not be enough for the key clicks
    // below.
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    QTest::keyClick(&frame, Qt::Key_S, Qt::ControlModifier);  // disabled: nothing runs
    QTest::keyClick(&frame, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(document.executed, (std::vector<CommandId>{CommandId::kFileOpen}));
  }

  void enablingFollowsTheTargets() {
    // The targets and the observers outlive the window.
    FakeTarget view, document, application;
    tessel::DocumentObservers observers;
    common::MemoryProfile profile;
    tessel::SettingsStore settings(profile);
    CMainFrame frame(settings);
    // Only the window's own exit is handled before anything is linked.
    for (CommandId id : tessel::res::kAllCommandIds) {
      // A command that no target handles is disabled, and with no targets set that leaves only the
      // exit.
      QCOMPARE(frame.CommandAction(id)->isEnabled(), id == CommandId::kAppExit);
    }
    view.enabled[CommandId::kModeScroll] = true;
    view.checked[CommandId::kModeScroll] = true;
    document.enabled[CommandId::kFileSave] = false;
    document.enabled[CommandId::kFileOpen] = true;
    // The view handles copy first, so the document's enabling does not count.
    view.enabled[CommandId::kEditCopy] = false;
    document.enabled[CommandId::kEditCopy] = true;
    application.enabled[CommandId::kAppAbout] = true;
    frame.SetCommandTarget(RouteSlot::kView, &view);
    frame.SetCommandTarget(RouteSlot::kDocument, &document);
    frame.SetCommandTarget(RouteSlot::kApplication, &application);
    // These states hold without a notice or an opened menu: setting a target must itself refresh
    // the actions.
    QVERIFY(frame.CommandAction(CommandId::kFileOpen)->isEnabled());
    QVERIFY(!frame.CommandAction(CommandId::kFileSave)->isEnabled());
    QVERIFY(!frame.CommandAction(CommandId::kEditCopy)->isEnabled());
    QVERIFY(frame.CommandAction(CommandId::kAppAbout)->isEnabled());
    QVERIFY(frame.CommandAction(CommandId::kModeScroll)->isChecked());
    // No target has an entry for kModeSelect, so it stays disabled even with all three targets
    // linked.
    QVERIFY(!frame.CommandAction(CommandId::kModeSelect)->isEnabled());

    // A change shows once the document says so.
    frame.ObserveDocument(&observers);
    document.enabled[CommandId::kFileSave] = true;
    // The action still has the state from the last refresh; changing the target's answer does not
    // reach it by itself.
    QVERIFY(!frame.CommandAction(CommandId::kFileSave)->isEnabled());
    observers.NotifyCommandStateChanged();
    QVERIFY(frame.CommandAction(CommandId::kFileSave)->isEnabled());

    // And whenever a menu opens.
    document.enabled[CommandId::kFileSave] = false;
    view.checked[CommandId::kModeScroll] = false;
    // One menu's signal has to refresh all commands, not just its own items: kModeScroll is not in
    // this menu, yet its check mark must follow.
    emit MenuAt(frame, 0)->aboutToShow();
    QVERIFY(!frame.CommandAction(CommandId::kFileSave)->isEnabled());
    QVERIFY(!frame.CommandAction(CommandId::kModeScroll)->isChecked());

    // A triggered item runs on its target only.
    frame.CommandAction(CommandId::kFileOpen)->trigger();
    // Exactly one entry: the command ran once, and none of the refreshes above executed anything.
    QCOMPARE(document.executed, (std::vector<CommandId>{CommandId::kFileOpen}));
    QVERIFY(view.executed.empty());
  }

  void theWindowLeavesTheObserversItWatched() {
    tessel::DocumentObservers observers;
    {
      // The inner block destroys the window while the observers live on. A window that stayed
      // registered would be called after its death by the next notice.
      common::MemoryProfile profile;
      tessel::SettingsStore settings(profile);
      CMainFrame frame(settings);
      frame.ObserveDocument(&observers);
      QCOMPARE(observers.Count(), std::size_t{1});
    }
    QCOMPARE(observers.Count(), std::size_t{0});
  }

  void menuPromptsShowWhileHoveredAndTheIdleTextAfter_data() {
    QTest::addColumn<int>("menu");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("new") << 0 << 0 << Prompt("生ﾋﾞｯﾄﾏｯﾌﾟﾃﾞｰﾀから地図ﾃﾞｰﾀを新規作成します");
    // Open has a tooltip but no prompt in the string table: the status bar
    // says what it does all the same.
    QTest::newRow("open") << 0 << 1 << Prompt("既存の地図ﾃﾞｰﾀを開きます");
    // Position 2, because the separator at 1 counts as well.
    QTest::newRow("copy") << 1 << 2 << Prompt("表示範囲をｺﾋﾟｰしてｸﾘｯﾌﾟﾎﾞｰﾄﾞに保存");
    // The space at the end belongs to the expected prompt; the comparison is exact.
    QTest::newRow("select all") << 2 << 0 << Prompt("全ての範囲を切り出し領域として選択します ");
    QTest::newRow("track log") << 3 << 0 << Prompt("orvanta2のﾄﾗｯｸﾛｸﾞﾃﾞｰﾀを地図上に表示します");
  }

  void menuPromptsShowWhileHoveredAndTheIdleTextAfter() {
    QFETCH(int, menu);
    QFETCH(int, position);
    QFETCH(QString, prompt);
    common::MemoryProfile profile;
    tessel::SettingsStore settings(profile);
    CMainFrame frame(settings);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QMenu* popup = MenuAt(frame, menu);
    // Over the empty view, so that the pointer comes to rest on no button
    // when the menu closes.
    popup->popup(frame.centralWidget()->mapToGlobal(QPoint(20, 20)));
    // The popup must be on the screen before the pointer is moved over it, or the move would reach
    // no item.
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    QAction* item = popup->actions().at(position);
    // Nothing handles these commands here: disabled items show their prompt too.
    QVERIFY(!item->isEnabled());
    QTest::mouseMove(popup, popup->actionGeometry(item).center());
    // The prompt arrives through the event loop, so the check repeats until it matches or times
    // out.
    QTRY_COMPARE(frame.MessageText(), prompt);
    // Hiding the popup chooses nothing, so the return to the idle text comes from the closing
    // alone.
    popup->hide();
    QTRY_COMPARE(frame.MessageText(), kIdle);
  }

  void toolBar_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<QString>("prompt");
    // Positions skip 2, which is the separator. The tooltip and the status bar prompt are separate
    // texts, so each has a column.
    QTest::newRow("open") << 0 << 57601 << Prompt("地図ﾃﾞｰﾀを開く") << Prompt("既存の地図ﾃﾞｰﾀを開きます");
    QTest::newRow("save") << 1 << 57603 << Prompt("保存") << Prompt("地図ﾃﾞｰﾀを上書き保存します");
    QTest::newRow("scroll") << 3 << 32784 << Prompt("地図のｽｸﾛｰﾙ") << Prompt("ﾏｳｽ操作で地図をｽｸﾛｰﾙします");
    QTest::newRow("select") << 4 << 32785 << Prompt("切り出し範囲選択") << Prompt("切り出し範囲を選択します");
    QTest::newRow("about") << 5 << 57664 << Prompt("ﾊﾞｰｼﾞｮﾝ情報") << Prompt("ﾌﾟﾛｸﾞﾗﾑのﾊﾞｰｼﾞｮﾝ情報を表示します");
  }

  void toolBar() {
    QFETCH(int, position);
    QFETCH(int, command);
    QFETCH(QString, tooltip);
    QFETCH(QString, prompt);
    common::MemoryProfile profile;
    tessel::SettingsStore settings(profile);
    CMainFrame frame(settings);
    // The bar is found by its object name, so renaming it breaks this lookup.
    auto* bar = frame.findChild<QToolBar*>("toolBar");
    QVERIFY(bar != nullptr);
    QCOMPARE(bar->iconSize(), QSize(48, 34));
    const QList<QAction*> entries = bar->actions();
    QCOMPARE(entries.size(), 6);
    QVERIFY(entries[2]->isSeparator());
    QAction* action = entries[position];
    QCOMPARE(action->data().toInt(), command);
    QCOMPARE(action->toolTip(), tooltip);
    QCOMPARE(action->icon().pixmap(QSize(48, 34)).size(), QSize(48, 34));
    // The size check alone would accept a blank picture; one pixel that is not gray shows that the
    // icon has real artwork.
    QVERIFY(!action->icon().pixmap(QSize(48, 34)).toImage().allGray());

    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // The prompt depends on the pointer entering the button, so the test needs the widget the bar
    // made for the action, not the action itself.
    QWidget* button = bar->widgetForAction(action);
    QTest::mouseMove(button, button->rect().center());
    QTRY_COMPARE(frame.MessageText(), prompt);
    // Moving onto the view makes the pointer leave the button, which has to bring the idle text
    // back.
    QTest::mouseMove(frame.centralWidget(), frame.centralWidget()->rect().center());
    QTRY_COMPARE(frame.MessageText(), kIdle);
  }

  void statusBarPanes() {
    common::MemoryProfile profile;
    tessel::SettingsStore settings(profile);
    CMainFrame frame(settings);
    QList<QLabel*> panes;
    // Direct children only, so labels nested deeper are not counted. The order is that of the
    // children: the message pane at 0, then the four indicators.
    for (QLabel* pane : frame.statusBar()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) panes << pane;
    QCOMPARE(panes.size(), 5);
    QCOMPARE(panes[0]->objectName(), QStringLiteral("messagePane"));
    QCOMPARE(panes[0]->text(), kIdle);
    const QStringList names{"ｶﾅ", "CAP", "NUM", "SCRL"};
    for (int k = 0; k < 4; ++k) {
      // Offscreen nothing tells the keys' state: the panes are empty, at
      // the width of their names.
      QCOMPARE(panes[k + 1]->text(), QString());
      // A minimum width as wide as the name keeps the panes from shifting when a key is switched
      // on. Pane k + 1 belongs to names[k], since pane 0 is the message.
      QVERIFY(panes[k + 1]->minimumWidth() >= panes[k + 1]->fontMetrics().horizontalAdvance(names[k]));
    }
    // Num lock is left at its default, and its pane must stay empty below while the other two
    // fill.
    tessel::LockKeyStates states;
    states.caps = true;
    states.scroll = true;
    frame.ShowLockKeys(states);
    QCOMPARE(frame.IndicatorText(tessel::LockKey::kCaps), QStringLiteral("CAP"));
    QCOMPARE(frame.IndicatorText(tessel::LockKey::kScroll), QStringLiteral("SCRL"));
    QCOMPARE(frame.IndicatorText(tessel::LockKey::kNum), QString());
  }

  void theTitleIsTheDocumentsOwn() {
    common::MemoryProfile profile;
    tessel::SettingsStore settings(profile);
    CMainFrame frame(settings);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // Read from the QWindow, which holds the title handed to the window system after Qt has dealt
    // with any "[*]". The handle exists only once the window has been shown.
    QCOMPARE(frame.windowHandle()->title(), QStringLiteral("Tessel"));
    // "[*]" in a path is kept, not taken as the modified mark.
    frame.SetTitle("/maps/a[*]b.mbp - Tessel");
    QCOMPARE(frame.windowHandle()->title(), QStringLiteral("/maps/a[*]b.mbp - Tessel"));
    frame.SetTitle("/地図/関東.mbp - Tessel");
    QCOMPARE(frame.windowHandle()->title(), QStringLiteral("/地図/関東.mbp - Tessel"));
  }

  void theViewPlaceholderIsWhiteAndCanBeReplaced() {
    common::MemoryProfile profile;
    tessel::SettingsStore settings(profile);
    CMainFrame frame(settings);
    // View() is never null, even before SetView: a placeholder stands in.
    QCOMPARE(frame.View()->objectName(), QStringLiteral("viewPlaceholder"));
    QCOMPARE(frame.View()->palette().color(QPalette::Window), QColor(Qt::white));
    auto* view = new QWidget;
    frame.SetView(view);
    QCOMPARE(frame.View(), view);
  }

  void aStoredPlacementIsUsedAsItIs() {
    common::MemoryProfile profile;
    tessel::SettingsStore settings(profile);
    // Left, top, right, bottom: 690 - 50 = 640 wide and 540 - 60 = 480 high, as expected below.
    settings.windowRect = {50, 60, 690, 540};
    CMainFrame frame(settings);
    frame.ShowAtStartPlacement();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QCOMPARE(frame.geometry(), QRect(50, 60, 640, 480));
    QVERIFY(!frame.isMaximized());
  }

  void aMaximizedWindowStoresItsNormalRectangle() {
    common::MemoryProfile profile;
    tessel::SettingsStore settings(profile);
    settings.windowRect = {30, 40, 530, 440};
    CMainFrame frame(settings);
    frame.ShowAtStartPlacement();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // From here geometry() is that of the maximized window, so closing has to store the normal
    // rectangle instead, which is still the one the window started with.
    frame.showMaximized();
    QTRY_VERIFY(frame.isMaximized());
    QVERIFY(frame.close());
    QCOMPARE(settings.windowRect, (tessel::WindowRect{30, 40, 530, 440}));
    QVERIFY(settings.Maximized());

    // The next start opens maximized, and restoring gives the stored rectangle.
    CMainFrame next(settings);
    next.ShowAtStartPlacement();
    QTRY_VERIFY(next.isMaximized());
    next.showNormal();
    // 530 - 30 = 500 wide and 440 - 40 = 400 high: the rectangle survived both the store and the
    // maximized start.
    QTRY_COMPARE(next.geometry(), QRect(30, 40, 500, 400));
  }

  void aRefusedCloseStillStoresThePlacement() {
    common::MemoryProfile profile;
    tessel::SettingsStore settings(profile);
    settings.windowRect = {30, 40, 530, 440};
    settings.SetMaximized(true);
    CMainFrame frame(settings);
    int asked = 0;
    bool maximizedWhenAsked = true;
    // Records the window's state at the moment of the question; after close() returns it would be
    // too late to tell the order of the steps.
    frame.SetCanClose([&] {
      ++asked;
      maximizedWhenAsked = frame.isMaximized();
      return false;
    });
    frame.ShowAtStartPlacement();
    QTRY_VERIFY(frame.isMaximized());
    // Cleared once the window is up, so that the values found below can only have been written by
    // close().
    settings.windowRect = {};
    settings.SetMaximized(false);
    // close() returns false when the window refuses the close event, which is how the callback's
    // answer shows here.
    QVERIFY(!frame.close());
    QCOMPARE(asked, 1);
    QVERIFY(frame.isVisible());
    // Stored before the document was asked, and restored to the normal size.
    QCOMPARE(settings.windowRect, (tessel::WindowRect{30, 40, 530, 440}));
    QVERIFY(settings.Maximized());
    QVERIFY(!maximizedWhenAsked);

    // After the first refusal the window is no longer maximized, so this time its own geometry is
    // stored: 70 + 400 = 470 and 80 + 300 = 380, with the maximized flag off.
    frame.setGeometry(70, 80, 400, 300);
    QVERIFY(!frame.close());
    QCOMPARE(settings.windowRect, (tessel::WindowRect{70, 80, 470, 380}));
    QVERIFY(!settings.Maximized());
    QCOMPARE(asked, 2);
  }

  void theExitCommandClosesTheWayTheCloseBoxDoes() {
    common::MemoryProfile profile;
    tessel::SettingsStore settings(profile);
    CMainFrame frame(settings);
    // Captured by reference, so changing it later changes the answer without setting a new
    // callback.
    bool allow = false;
    frame.SetCanClose([&] { return allow; });
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    frame.setGeometry(20, 30, 400, 300);
    // The exit is handled by the window itself, with no target set. Even refused, it must have
    // stored the rectangle, just as close() does.
    frame.CommandAction(CommandId::kAppExit)->trigger();
    QVERIFY(frame.isVisible());
    QCOMPARE(settings.windowRect, (tessel::WindowRect{20, 30, 420, 330}));
    allow = true;
    frame.CommandAction(CommandId::kAppExit)->trigger();
    QVERIFY(!frame.isVisible());
  }
};

// QTEST_MAIN creates the application object that widgets need before any test runs. The moc output
// is included below because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(MainFrameTest)
#include "main_frame_test.moc"
