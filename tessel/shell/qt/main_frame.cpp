#include "tessel/shell/qt/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <string>
#include <vector>

#include "common/qt/qt_text.h"
#include "tessel/res/strings.h"
#include "tessel/shell/qt/lock_key_reader.h"
#include "tessel/shell/qt/toolbar_images.h"
#include "tessel/shell/window_placement.h"

namespace tessel {

using res::CommandId;

// The window's own command: the exit closes the window the way its close
// box does, so that the placement is stored and the document is asked.
class CMainFrame::FrameCommands : public CommandTarget {
 public:
  explicit FrameCommands(CMainFrame& frame) : frame_(frame) {}
  bool Handles(CommandId id) const override { return id == CommandId::kAppExit; }
  bool IsEnabled(CommandId) const override { return true; }
  void Execute(CommandId) override { frame_.close(); }

 private:
  CMainFrame& frame_;
};

namespace {

// The item's text before its tab, the part a Qt action shows as its text.
QString ItemLabel(std::string_view itemText) {
  return common::ToQString(itemText.substr(0, itemText.find('\t')));
}

QString Tr(std::string_view text) { return common::ToQString(text); }

CommandId CommandOf(const QAction* action) { return static_cast<CommandId>(action->data().toInt()); }
bool HasCommand(const QAction* action) { return action->data().isValid() && res::IsCommandId(action->data().toInt()); }

// A path in a menu item: '&' would become a mnemonic, a tab the start of a
// shortcut.
QString MenuSafe(const QString& text) {
  QString safe = text;
  safe.replace(QLatin1Char('&'), QStringLiteral("&&"));
  safe.replace(QLatin1Char('\t'), QLatin1Char(' '));
  return safe;
}

}  // namespace

CMainFrame::CMainFrame(SettingsStore& settings, QWidget* parent)
    : QMainWindow(parent), settings_(settings), frameCommands_(std::make_unique<FrameCommands>(*this)) {
  router_.SetTarget(RouteSlot::kFrame, frameCommands_.get());
  setWindowTitle(Tr(res::text::kAppTitle));
  CreateActions();
  CreateMenus();
  CreateToolBar();
  CreateStatusBar();

  auto* placeholder = new QWidget;
  placeholder->setObjectName("viewPlaceholder");
  placeholder->setAutoFillBackground(true);
  QPalette white = placeholder->palette();
  white.setColor(QPalette::Window, Qt::white);
  placeholder->setPalette(white);
  setCentralWidget(placeholder);

  PlaceWindow();
  RefreshRecentFiles();
  RefreshCommandStates();
  ShowIdlePrompt();
  // Key events of every window of the program tell when a lock key changed.
  qApp->installEventFilter(this);
  RefreshLockKeys();
}

CMainFrame::~CMainFrame() {
  if (qApp != nullptr) qApp->removeEventFilter(this);
  if (observed_ != nullptr) observed_->Remove(this);
}

void CMainFrame::CreateActions() {
  // The keys of each command, the one its menu item shows first, so that the
  // menu shows it.
  std::map<CommandId, std::vector<QKeySequence>> keys;
  for (const res::Accelerator& accelerator : res::MainAccelerators()) {
    keys[accelerator.command].push_back(QKeySequence(Tr(accelerator.keys), QKeySequence::PortableText));
  }
  for (CommandId id : res::kAllCommandIds) {
    auto* action = new QAction(this);
    action->setData(static_cast<int>(id));
    const std::string_view menuText = res::CommandMenuText(id);
    QString label = ItemLabel(menuText);
    std::vector<QKeySequence> bound = keys[id];
    if (const std::string_view shown = res::MenuShortcut(menuText); !shown.empty()) {
      const QKeySequence shownKeys(Tr(shown), QKeySequence::PortableText);
      auto found = std::find(bound.begin(), bound.end(), shownKeys);
      if (found != bound.end()) {
        std::rotate(bound.begin(), found, found + 1);
      } else {
        // Shown beside the item but bound to nothing: the text carries it.
        label += QLatin1Char('\t') + Tr(shown);
      }
    }
    action->setText(label);
    action->setShortcuts(QList<QKeySequence>(bound.begin(), bound.end()));
    action->setToolTip(Tr(res::CommandTooltip(id)));
    action->setIcon(QIcon(ToolBarImage(id)));
    action->setIconVisibleInMenu(false);
    // Keys work while the window is active, whether or not a menu holds the
    // command.
    addAction(action);
    connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    actions_[id] = action;
  }
  for (int k = 0; k < res::kRecentFileCount; ++k) recentActions_[k] = actions_[res::RecentFileCommand(k)];
}

void CMainFrame::CreateMenus() {
  for (const res::Menu& menu : res::MainMenuBar()) {
    QMenu* qmenu = menuBar()->addMenu(Tr(menu.title));
    FillMenu(qmenu, menu.items);
  }
}

void CMainFrame::FillMenu(QMenu* menu, std::span<const res::MenuItem> items) {
  WatchMenu(menu);
  for (const res::MenuItem& item : items) {
    switch (item.kind) {
      case res::MenuItemKind::kCommand:
        menu->addAction(actions_.at(item.command));
        break;
      case res::MenuItemKind::kSeparator:
        menu->addSeparator();
        break;
      case res::MenuItemKind::kSubmenu:
        FillMenu(menu->addMenu(Tr(item.text)), item.items);
        break;
      case res::MenuItemKind::kRecentFiles:
        recentPlaceholder_ = menu->addAction(Tr(item.text));
        recentPlaceholder_->setEnabled(false);
        for (QAction* recent : recentActions_) menu->addAction(recent);
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::RefreshRecentFiles);
        break;
    }
  }
}

void CMainFrame::WatchMenu(QMenu* menu) {
  connect(menu, &QMenu::aboutToShow, this, &CMainFrame::RefreshCommandStates);
  // The keys move only over enabled items; the pointer's moves are watched
  // as well, because a menu does not make a disabled item current, and its
  // prompt says what the item would do.
  connect(menu, &QMenu::hovered, this, &CMainFrame::ShowPromptOf);
  menu->installEventFilter(this);
  // Moving from one open menu to the next closes one and opens the other;
  // the idle text returns only when no menu is left open.
  connect(menu, &QMenu::aboutToHide, this, [this] {
    QTimer::singleShot(0, this, [this] {
      if (QApplication::activePopupWidget() == nullptr) ShowIdlePrompt();
    });
  });
}

QMenu* CMainFrame::CreatePopupMenu(std::span<const res::MenuItem> items, QWidget* parent) {
  auto* menu = new QMenu(parent);
  FillMenu(menu, items);
  return menu;
}

void CMainFrame::CreateToolBar() {
  toolBar_ = addToolBar(QString());
  toolBar_->setObjectName("toolBar");
  toolBar_->setIconSize(QSize(res::kToolBarButtonWidth, res::kToolBarButtonHeight));
  toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  for (const res::ToolBarEntry& entry : res::MainToolBar()) {
    if (entry.kind == res::ToolBarEntryKind::kSeparator) {
      toolBar_->addSeparator();
      continue;
    }
    QAction* action = actions_.at(entry.command);
    toolBar_->addAction(action);
    QWidget* button = toolBar_->widgetForAction(action);
    button->installEventFilter(this);
    toolButtons_[button] = entry.command;
  }
}

void CMainFrame::CreateStatusBar() {
  message_ = new QLabel;
  message_->setObjectName("messagePane");
  statusBar()->addWidget(message_, 1);
  for (std::size_t k = 0; k < kIndicatorOrder.size(); ++k) {
    auto* pane = new QLabel;
    const QString name = Tr(IndicatorName(kIndicatorOrder[k]));
    pane->setObjectName(QStringLiteral("indicator") + QString::number(k));
    pane->setAlignment(Qt::AlignCenter);
    pane->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // A pane keeps the width of its name while its key is not locked.
    pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(name) + 8);
    statusBar()->addPermanentWidget(pane);
    indicators_[k] = pane;
  }
}

void CMainFrame::PlaceWindow() {
  WindowGeometry screen{0, 0, 0, 0};
  if (QScreen* primary = QGuiApplication::primaryScreen(); primary != nullptr) {
    const QRect area = primary->geometry();
    screen = {area.x(), area.y(), area.width(), area.height()};
  }
  const WindowGeometry start = StartGeometry(settings_.windowRect, screen);
  setGeometry(start.x, start.y, start.width, start.height);
}

void CMainFrame::ShowAtStartPlacement() {
  if (settings_.Maximized()) {
    showMaximized();
  } else {
    show();
  }
}

void CMainFrame::SetCommandTarget(RouteSlot slot, CommandTarget* target) {
  // The window's exit stays with the window unless something takes its place.
  router_.SetTarget(slot, slot == RouteSlot::kFrame && target == nullptr ? frameCommands_.get() : target);
  RefreshCommandStates();
}

void CMainFrame::SetCanClose(std::function<bool()> canClose) { canClose_ = std::move(canClose); }

void CMainFrame::ObserveDocument(DocumentObservers* observers) {
  if (observed_ != nullptr) observed_->Remove(this);
  observed_ = observers;
  if (observed_ != nullptr) observed_->Add(this);
  RefreshCommandStates();
}

void CMainFrame::SetView(QWidget* view) { setCentralWidget(view); }

QWidget* CMainFrame::View() const { return centralWidget(); }

void CMainFrame::RefreshCommandStates() {
  for (const auto& [id, action] : actions_) {
    const CommandState state = router_.StateOf(id);
    action->setEnabled(state.enabled);
    // Only a checked command looks like a switch; the others stay plain
    // buttons and items.
    action->setCheckable(state.checked);
    action->setChecked(state.checked);
  }
}

void CMainFrame::RefreshRecentFiles() {
  const std::vector<std::string>& entries = settings_.RecentFiles().Entries();
  recentPlaceholder_->setVisible(entries.empty());
  for (std::size_t k = 0; k < recentActions_.size(); ++k) {
    QAction* action = recentActions_[k];
    action->setVisible(k < entries.size());
    if (k < entries.size()) {
      action->setText(QStringLiteral("&%1 ").arg(k + 1) + MenuSafe(common::ToQString(entries[k])));
    }
  }
}

QAction* CMainFrame::CommandAction(CommandId id) const {
  const auto found = actions_.find(id);
  return found == actions_.end() ? nullptr : found->second;
}

void CMainFrame::RunCommand(CommandId id) {
  router_.Execute(id);
  ShowIdlePrompt();
  RefreshCommandStates();
}

void CMainFrame::ShowPromptOf(QAction* action) {
  message_->setText(action != nullptr && HasCommand(action) ? Tr(res::StatusPrompt(CommandOf(action))) : QString());
}

void CMainFrame::ShowIdlePrompt() { message_->setText(Tr(res::TableString(res::StringId::kIdlePrompt))); }

QString CMainFrame::MessageText() const { return message_->text(); }

QString CMainFrame::IndicatorText(LockKey key) const {
  for (std::size_t k = 0; k < kIndicatorOrder.size(); ++k) {
    if (kIndicatorOrder[k] == key) return indicators_[k]->text();
  }
  return {};
}

void CMainFrame::ShowLockKeys(const LockKeyStates& states) {
  for (std::size_t k = 0; k < kIndicatorOrder.size(); ++k) {
    indicators_[k]->setText(Tr(tessel::IndicatorText(kIndicatorOrder[k], states)));
  }
}

void CMainFrame::RefreshLockKeys() { ShowLockKeys(ReadLockKeys().value_or(LockKeyStates{})); }

void CMainFrame::SetTitle(std::string_view title) {
  // "[*]" in a path is no mark of a modified document.
  QString text = Tr(title);
  text.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
  setWindowTitle(text);
}

void CMainFrame::OnUpdate(UpdateHint) { RefreshCommandStates(); }

void CMainFrame::OnCommandStateChanged() { RefreshCommandStates(); }

bool CMainFrame::event(QEvent* event) {
  // The message pane follows the menus and buttons itself (see ShowPromptOf);
  // Qt's own status tips would blank it.
  if (event->type() == QEvent::StatusTip) return true;
  // A lock key pressed in another window shows once the pointer or the
  // focus comes back.
  if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Enter) RefreshLockKeys();
  return QMainWindow::event(event);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      // A key event passes by every widget up to its window; ask once, when
      // the window system hands it to the window.
      if (watched->isWindowType()) RefreshLockKeys();
      break;
    case QEvent::MouseMove:
      if (auto* menu = qobject_cast<QMenu*>(watched); menu != nullptr) {
        QAction* under = menu->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (under != nullptr) ShowPromptOf(under);
      }
      break;
    case QEvent::Enter:
      if (const auto found = toolButtons_.find(watched); found != toolButtons_.end()) {
        message_->setText(Tr(res::StatusPrompt(found->second)));
      }
      break;
    case QEvent::Leave:
      if (toolButtons_.contains(watched)) ShowIdlePrompt();
      break;
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // The placement is stored at every attempt, also one the document refuses,
  // and always as the normal rectangle, so that the next start can restore a
  // maximized window to it.
  const bool maximized = isMaximized();
  const bool notNormal = maximized || isMinimized() || isFullScreen();
  const QRect normal = notNormal ? normalGeometry() : geometry();
  StorePlacement(settings_, {normal.x(), normal.y(), normal.width(), normal.height()}, maximized);
  if (notNormal) showNormal();
  if (canClose_ && !canClose_()) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace tessel
