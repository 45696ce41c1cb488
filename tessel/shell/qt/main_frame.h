#pragma once
// The editor's main window: the menu bar, the toolbar, the status bar and the
// one view. It runs no command itself except the exit: every menu item,
// toolbar button and key goes through the command router to the view, the
// document, the window and the application, and shows disabled while none of
// them handles and enables it. The document sets the title.

#include <QMainWindow>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string_view>

#include "tessel/res/document_observer.h"
#include "tessel/document/frame_port.h"
#include "tessel/res/command_ids.h"
#include "tessel/res/menus.h"
#include "tessel/settings/settings_store.h"
#include "tessel/shell/command_router.h"
#include "tessel/shell/lock_keys.h"

class QAction;
class QLabel;
class QMenu;
class QToolBar;

namespace tessel {

class CMainFrame : public QMainWindow, public FramePort, public DocumentObserver {
  Q_OBJECT

 public:
  // Takes its placement from settings, which must outlive the window, and
  // stores it there again at every close attempt. The window is not shown.
  explicit CMainFrame(SettingsStore& settings, QWidget* parent = nullptr);
  ~CMainFrame() override;

  // The targets the commands go to; the window itself fills kFrame (the exit).
  // target is not owned; it must stay until it is replaced or the window goes.
  void SetCommandTarget(RouteSlot slot, CommandTarget* target);
  const CommandRouter& Router() const { return router_; }

  // Asked at every close attempt after the placement is stored; false keeps
  // the window open. Without it every close goes ahead.
  void SetCanClose(std::function<bool()> canClose);

  // Adds the window to observers (and takes it out of the ones it observed
  // before); the window takes itself out when it goes, so observers must
  // outlive it or be replaced by nullptr first.
  void ObserveDocument(DocumentObservers* observers);

  // Puts view in the middle of the window in place of the empty white one
  // and owns it.
  void SetView(QWidget* view);
  QWidget* View() const;

  // Shows the window maximized when the settings say so, else normally.
  void ShowAtStartPlacement();

  // Asks the targets again which commands are enabled and checked.
  void RefreshCommandStates();

  // The one action of a command, shared by its menu item, its toolbar button
  // and its keys; a popup menu of the view can hold the same actions.
  QAction* CommandAction(res::CommandId id) const;
  // A popup menu of items, using the actions above; owned by parent.
  QMenu* CreatePopupMenu(std::span<const res::MenuItem> items, QWidget* parent);

  // What the status bar shows.
  QString MessageText() const;
  QString IndicatorText(LockKey key) const;
  void ShowLockKeys(const LockKeyStates& states);

  // FramePort.
  void SetTitle(std::string_view title) override;

  // DocumentObserver.
  void OnUpdate(UpdateHint hint) override;
  void OnCommandStateChanged() override;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  class FrameCommands;

  void CreateActions();
  void CreateMenus();
  void CreateToolBar();
  void CreateStatusBar();
  void PlaceWindow();
  void FillMenu(QMenu* menu, std::span<const res::MenuItem> items);
  void WatchMenu(QMenu* menu);
  void RunCommand(res::CommandId id);
  void ShowPromptOf(QAction* action);
  void ShowIdlePrompt();
  void RefreshRecentFiles();
  void RefreshLockKeys();

  SettingsStore& settings_;
  CommandRouter router_;
  std::unique_ptr<FrameCommands> frameCommands_;
  std::function<bool()> canClose_;
  DocumentObservers* observed_ = nullptr;  // not owned

  std::map<res::CommandId, QAction*> actions_;
  QAction* recentPlaceholder_ = nullptr;  // "最近使ったﾌｧｲﾙ", shown while the list is empty
  std::array<QAction*, res::kRecentFileCount> recentActions_{};
  std::map<QObject*, res::CommandId> toolButtons_;
  QToolBar* toolBar_ = nullptr;
  QLabel* message_ = nullptr;
  std::array<QLabel*, kIndicatorOrder.size()> indicators_{};
};

}  // namespace tessel
