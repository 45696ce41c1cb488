#pragma once
// The map view's window: a scroll area that shows the frame the view model
// draws, one screen pixel per map pixel, and hands every mouse, key, wheel,
// scroll-bar and drop event to the model. It decides nothing itself beyond
// what only a window can do: the cursor shapes, the popup menu, the
// point-information dialog, the clipboard and the files dropped on it.

#include <QAbstractScrollArea>
#include <QImage>
#include <QTimer>

#include <filesystem>
#include <functional>

#include "tessel/view/image_clipboard.h"
#include "common/prompts.h"
#include "tessel/res/command_target.h"
#include "tessel/view/file_drop.h"
#include "tessel/view/view_model.h"

class QMenu;

namespace tessel {

class CTesselView : public QAbstractScrollArea, public ViewWindow, public CommandTarget {
  Q_OBJECT

 public:
  // The model must outlive the window; the window becomes its ViewWindow
  // and leaves it again when it goes.
  explicit CTesselView(TesselViewModel& model, QWidget* parent = nullptr);
  ~CTesselView() override;

  TesselViewModel& Model() const { return *model_; }

  // Where the copy command puts its picture; null disables the command.
  // Not owned.
  void SetClipboard(ImageClipboard* clipboard) { clipboard_ = clipboard; }
  // Where the tiles a paint could not draw are told, after the paint; null:
  // nowhere. Not owned.
  void SetPrompts(common::Prompts* prompts) { prompts_ = prompts; }
  // Makes the right-button menu, owned by its parent argument, from the
  // menu data (the main window's, whose items run the commands through it).
  // Without one the view makes its own menu whose items run its commands.
  using PopupMenuFactory = std::function<QMenu*(QWidget* parent)>;
  void SetPopupMenuFactory(PopupMenuFactory factory) { popupFactory_ = std::move(factory); }
  // What a dropped map or image file starts; it runs from the event loop
  // after the drop has returned, so the program that dragged is not kept
  // waiting by what the file brings up.
  using DropHandler = std::function<void(DropAction action, const std::filesystem::path& file)>;
  void SetDropHandler(DropHandler handler) { dropHandler_ = std::move(handler); }

  // The copy: the client area as the window shows it, the rubber band of a
  // drag under way left out.
  void CopyToClipboard();
  // The point-information dialog for the model's press point; returns when
  // the user has closed it.
  void ShowPointInformation();
  // The popup menu shown last, while it is open; for tests.
  QMenu* PopupMenu() const { return popup_; }

  // CommandTarget: the copy and the point information here, the two modes
  // in the model.
  bool Handles(res::CommandId id) const override;
  bool IsEnabled(res::CommandId id) const override;
  bool IsChecked(res::CommandId id) const override;
  void Execute(res::CommandId id) override;

  // ViewWindow.
  void FrameChanged() override;
  void ScrollChanged() override;

 signals:
  // The selection or the mode changed: which commands are enabled may have
  // changed with it.
  void CommandStatesChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void OnScrollAction(Qt::Orientation orientation);
  void UpdateCursor(QPoint client);
  void FollowAutoScroll();
  void ShowPopupMenu(QPoint globalPosition);
  void ShowPendingFailures();
  void AfterMouse(QPoint client);

  TesselViewModel* model_;                        // not owned
  ImageClipboard* clipboard_ = nullptr;   // not owned
  common::Prompts* prompts_ = nullptr;            // not owned
  PopupMenuFactory popupFactory_;
  DropHandler dropHandler_;
  QMenu* popup_ = nullptr;  // owned by the view while open
  QTimer autoScroll_;
  bool failuresQueued_ = false;

  // The frame's pixels seen as an image; made again whenever the frame has
  // been given new pixels.
  QImage frameImage_;
  const void* wrappedPixels_ = nullptr;
};

}  // namespace tessel
