#include "tessel/view/qt/tessel_view.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaObject>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "common/qt/qt_text.h"
#include "imaging/qt/canvas_image.h"
#include "tessel/res/menus.h"
#include "tessel/view/qt/point_info_dialog.h"
#include "tessel/view/qt/view_cursors.h"

namespace tessel {
namespace {

using res::CommandId;

// While a selection drag has the pointer outside the window the map keeps
// scrolling; this is the pace of its steps.
constexpr int kAutoScrollIntervalMs = 20;

imaging::Point ClientPoint(const QPointF& position) {
  const QPoint p = position.toPoint();
  return {p.x(), p.y()};
}

// The first file of a drag, as a path of the local file system; empty when
// the drag brings no local file first.
std::filesystem::path DraggedFile(const QMimeData* mime) {
  if (mime == nullptr || !mime->hasUrls()) return {};
  const QList<QUrl> urls = mime->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) return {};
  // The file system's own bytes, whatever the name's encoding.
  return std::filesystem::path(QFile::encodeName(urls.first().toLocalFile()).toStdString());
}

std::optional<ScrollKey> ScrollKeyOf(int key) {
  switch (key) {
    case Qt::Key_Up:
      return ScrollKey::kLineUp;
    case Qt::Key_Down:
      return ScrollKey::kLineDown;
    case Qt::Key_Left:
      return ScrollKey::kLineLeft;
    case Qt::Key_Right:
      return ScrollKey::kLineRight;
    case Qt::Key_PageUp:
      return ScrollKey::kPageUp;
    case Qt::Key_PageDown:
      return ScrollKey::kPageDown;
    case Qt::Key_Home:
      return ScrollKey::kHome;
    case Qt::Key_End:
      return ScrollKey::kEnd;
    default:
      return std::nullopt;
  }
}

// The dashes of the outline, in pixels, black and white in turn from each
// edge's first pixel, so that they move with the map when it scrolls.
constexpr int kDashLength = 4;

// One edge of a ring, one pixel thick, at the row or column at, from first
// to last (inclusive) along it: white with black dashes, painted only where
// it meets clip. In 64 bits: a ring may reach far beyond the window.
void PaintDashedEdge(QPainter& painter, Qt::Orientation along, std::int64_t first, std::int64_t last,
                     std::int64_t at, const QRect& clip) {
  const bool horizontal = along == Qt::Horizontal;
  const std::int64_t low = horizontal ? clip.left() : clip.top();
  const std::int64_t high = horizontal ? clip.right() : clip.bottom();
  const std::int64_t atLow = horizontal ? clip.top() : clip.left();
  const std::int64_t atHigh = horizontal ? clip.bottom() : clip.right();
  const std::int64_t from = std::max(first, low);
  const std::int64_t to = std::min(last, high);
  if (at < atLow || at > atHigh || from > to) return;
  // Every number here now lies within the clip rectangle.
  const auto fill = [&](std::int64_t a, std::int64_t b, const QColor& colour) {
    const QPoint start = horizontal ? QPoint(int(a), int(at)) : QPoint(int(at), int(a));
    const QPoint end = horizontal ? QPoint(int(b), int(at)) : QPoint(int(at), int(b));
    painter.fillRect(QRect(start, end), colour);
  };
  fill(from, to, Qt::white);
  // The dashes count from the edge's first pixel, seen or not.
  constexpr std::int64_t kPeriod = 2 * kDashLength;
  for (std::int64_t dash = first + (from - first) / kPeriod * kPeriod; dash <= to; dash += kPeriod) {
    const std::int64_t a = std::max(dash, from);
    const std::int64_t b = std::min(dash + kDashLength - 1, to);
    if (a <= b) fill(a, b, Qt::black);
  }
}

// The ring one pixel inside r (client pixels, right and bottom exclusive),
// that is inside the red border or the band on r's own outermost pixels.
void PaintOutline(QPainter& painter, const imaging::Rect& r, const QRect& clip) {
  const std::int64_t left = std::int64_t{r.left} + 1;
  const std::int64_t top = std::int64_t{r.top} + 1;
  const std::int64_t right = std::int64_t{r.right} - 2;
  const std::int64_t bottom = std::int64_t{r.bottom} - 2;
  if (right < left || bottom < top) return;
  PaintDashedEdge(painter, Qt::Horizontal, left, right, top, clip);
  if (bottom != top) PaintDashedEdge(painter, Qt::Horizontal, left, right, bottom, clip);
  PaintDashedEdge(painter, Qt::Vertical, top, bottom, left, clip);
  if (right != left) PaintDashedEdge(painter, Qt::Vertical, top, bottom, right, clip);
}

ControlKey ControlOf(Qt::KeyboardModifiers modifiers) {
  return modifiers.testFlag(Qt::ControlModifier) ? ControlKey::kDown : ControlKey::kUp;
}

// A dragged file is only ever copied. Answering "move" would let the
// program that dragged it delete the user's map once it was opened here.
bool AcceptDrag(QDropEvent* event) {
  const DropEffect effect = DragEffectFor(DraggedFile(event->mimeData()).string(), ControlOf(event->modifiers()));
  if (effect == DropEffect::kNone || !event->possibleActions().testFlag(Qt::CopyAction)) {
    event->ignore();
    return false;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  return true;
}

}  // namespace

CTesselView::CTesselView(TesselViewModel& model, QWidget* parent) : QAbstractScrollArea(parent), model_(&model) {
  setObjectName(QStringLiteral("tesselView"));
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  viewport()->setMouseTracking(true);
  // Every pixel of the viewport is the frame's; nothing is to be erased.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAutoFillBackground(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Only what the user does with a scroll bar reaches the model; the bars
  // follow the model's position otherwise (ScrollChanged).
  connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
          [this] { OnScrollAction(Qt::Horizontal); });
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { OnScrollAction(Qt::Vertical); });
  autoScroll_.setInterval(kAutoScrollIntervalMs);
  connect(&autoScroll_, &QTimer::timeout, this, [this] {
    model_->OnAutoScrollTick();
    FollowAutoScroll();
  });
  model_->SetWindow(this);
  ScrollChanged();
}

CTesselView::~CTesselView() { model_->SetWindow(nullptr); }

// --- Commands ---

bool CTesselView::Handles(CommandId id) const {
  return id == CommandId::kEditCopy || id == CommandId::kPointInfo || model_->Handles(id);
}

bool CTesselView::IsEnabled(CommandId id) const {
  if (id == CommandId::kEditCopy) return clipboard_ != nullptr && model_->CanCopy();
  if (id == CommandId::kPointInfo) return model_->HasMap();
  return model_->IsEnabled(id);
}

bool CTesselView::IsChecked(CommandId id) const { return model_->IsChecked(id); }

void CTesselView::Execute(CommandId id) {
  if (id == CommandId::kEditCopy) {
    CopyToClipboard();
  } else if (id == CommandId::kPointInfo) {
    ShowPointInformation();
  } else {
    model_->Execute(id);
    UpdateCursor(viewport()->mapFromGlobal(QCursor::pos()));
    emit CommandStatesChanged();
  }
}

void CTesselView::CopyToClipboard() {
  if (clipboard_ == nullptr || !model_->CanCopy()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const PixelSize size = model_->ClientSize();
  imaging::Canvas picture(size.width, size.height, kWindowBackground);
  model_->Draw(picture);
  clipboard_->PutImage({picture.Pixels(), picture.Width(), picture.Height(), picture.Stride()});
  QApplication::restoreOverrideCursor();
  ShowPendingFailures();
}

void CTesselView::ShowPointInformation() {
  const std::optional<PointInfoTexts> texts = model_->PointInformation();
  if (!texts) return;
  CPointInfoDialog dialog(*texts, this);
  dialog.exec();
}

// --- What the model tells ---

void CTesselView::FrameChanged() { viewport()->update(); }

void CTesselView::ScrollChanged() {
  const imaging::Point limit = model_->ScrollLimit();
  const imaging::Point position = model_->ScrollPosition();
  // The bars' own value changes are not listened to (scrollContentsBy), so
  // nothing here comes back to the model; their range changes still show
  // or hide them.
  // A click in the trough moves by a page, which is never more than the
  // window shows; the slider's length tells the same share of the map.
  const PixelSize page = model_->PageStep();
  const PixelSize line = model_->LineStep();
  QScrollBar* h = horizontalScrollBar();
  h->setRange(0, limit.x);
  h->setPageStep(page.width);
  h->setSingleStep(line.width);
  h->setValue(position.x);
  QScrollBar* v = verticalScrollBar();
  v->setRange(0, limit.y);
  v->setPageStep(page.height);
  v->setSingleStep(line.height);
  v->setValue(position.y);
}

void CTesselView::scrollContentsBy(int, int) {}

void CTesselView::OnScrollAction(Qt::Orientation orientation) {
  // The slider has taken its new position; its value follows after this.
  if (orientation == Qt::Horizontal) {
    model_->OnHScroll(horizontalScrollBar()->sliderPosition());
  } else {
    model_->OnVScroll(verticalScrollBar()->sliderPosition());
  }
}

// --- Painting and size ---

void CTesselView::paintEvent(QPaintEvent*) {
  const imaging::Canvas& frame = model_->PreparedFrame();
  // A resize gives the frame new pixels; the image must not keep the old.
  if (frame.Pixels() != wrappedPixels_ || frameImage_.width() != frame.Width() ||
      frameImage_.height() != frame.Height()) {
    frameImage_ = imaging::WrapCanvas(frame);
    wrappedPixels_ = frame.Pixels();
  }
  QPainter painter(viewport());
  imaging::PaintCanvas(painter, frameImage_, frame);
  const QRect client = viewport()->rect();
  for (const imaging::Rect& r : model_->OutlinedRects()) PaintOutline(painter, r, client);
  if (model_->Failures().HasPending()) ShowPendingFailures();
}

void CTesselView::ShowPendingFailures() {
  if (failuresQueued_ || prompts_ == nullptr) return;
  failuresQueued_ = true;
  // A message box opened inside a paint would be painted over and paint
  // again; it waits until the paint has returned.
  QMetaObject::invokeMethod(
      this,
      [this] {
        failuresQueued_ = false;
        if (prompts_ != nullptr) model_->Failures().ShowPending(*prompts_);
      },
      Qt::QueuedConnection);
}

void CTesselView::resizeEvent(QResizeEvent*) { model_->SetClientSize(viewport()->width(), viewport()->height()); }

// --- Mouse and keys ---

void CTesselView::mousePressEvent(QMouseEvent* event) {
  const imaging::Point p = ClientPoint(event->position());
  if (event->button() == Qt::LeftButton) {
    if (model_->OnLButtonDown(p) == MouseOutcome::kShowPointInfo) {
      // After the press has been handled, so the dialog does not open
      // inside the mouse grab.
      QMetaObject::invokeMethod(this, [this] { ShowPointInformation(); }, Qt::QueuedConnection);
    }
  } else if (event->button() == Qt::RightButton) {
    if (model_->OnRButtonDown(p) == MouseOutcome::kShowPopupMenu) {
      ShowPopupMenu(event->globalPosition().toPoint());
    }
  }
  AfterMouse(event->position().toPoint());
  event->accept();
}

void CTesselView::mouseMoveEvent(QMouseEvent* event) {
  model_->OnMouseMove(ClientPoint(event->position()));
  AfterMouse(event->position().toPoint());
  event->accept();
}

void CTesselView::mouseReleaseEvent(QMouseEvent* event) {
  const bool tracking = model_->IsTracking();
  if (event->button() == Qt::LeftButton) {
    model_->OnLButtonUp(ClientPoint(event->position()));
  } else if (event->button() == Qt::RightButton) {
    model_->OnRButtonUp();
  }
  AfterMouse(event->position().toPoint());
  // The selection the export and the regions read may have changed.
  if (tracking) emit CommandStatesChanged();
  event->accept();
}

void CTesselView::mouseDoubleClickEvent(QMouseEvent* event) {
  const imaging::Point p = ClientPoint(event->position());
  if (event->button() == Qt::LeftButton) {
    model_->OnLButtonDblClk(p);
  } else if (event->button() == Qt::RightButton) {
    // The second press of a right double-click is a press like the first.
    if (model_->OnRButtonDown(p) == MouseOutcome::kShowPopupMenu) {
      ShowPopupMenu(event->globalPosition().toPoint());
    }
  }
  AfterMouse(event->position().toPoint());
  event->accept();
}

void CTesselView::AfterMouse(QPoint client) {
  UpdateCursor(client);
  FollowAutoScroll();
}

void CTesselView::wheelEvent(QWheelEvent* event) {
  // 120 per notch, and the share of one for the finer steps of
  // high-resolution wheels and touch pads.
  const int delta = event->angleDelta().y();
  if (delta != 0) model_->OnMouseWheel(delta);
  event->accept();
}

void CTesselView::keyPressEvent(QKeyEvent* event) {
  if (model_->IsTracking()) {
    model_->OnKeyDown();
    FollowAutoScroll();
    UpdateCursor(viewport()->mapFromGlobal(QCursor::pos()));
    event->accept();
    return;
  }
  // The keys every viewer scrolls with; any other is the window's.
  const std::optional<ScrollKey> key = ScrollKeyOf(event->key());
  if (!key || !model_->HasMap()) {
    event->ignore();
    return;
  }
  model_->OnScrollKey(*key);
  UpdateCursor(viewport()->mapFromGlobal(QCursor::pos()));
  event->accept();
}

bool CTesselView::viewportEvent(QEvent* event) {
  // During a selection drag a key only cancels it, even one that is a
  // shortcut of the window.
  if (event->type() == QEvent::ShortcutOverride && model_->IsTracking()) {
    event->accept();
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void CTesselView::changeEvent(QEvent* event) {
  // Another window took the pointer: the drag cannot see its release.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow() &&
      (model_->IsDragging() || model_->IsTracking())) {
    model_->OnCaptureLost();
    FollowAutoScroll();
  }
  QAbstractScrollArea::changeEvent(event);
}

void CTesselView::UpdateCursor(QPoint client) {
  const ViewCursor cursor = model_->CursorAt({client.x(), client.y()});
  if (cursor == ViewCursor::kDefault) {
    viewport()->unsetCursor();
  } else {
    viewport()->setCursor(ViewCursorShape(cursor));
  }
}

void CTesselView::FollowAutoScroll() {
  if (model_->WantsAutoScroll()) {
    if (!autoScroll_.isActive()) autoScroll_.start();
  } else {
    autoScroll_.stop();
  }
}

void CTesselView::ShowPopupMenu(QPoint globalPosition) {
  if (popup_ != nullptr) popup_->close();
  QMenu* menu = nullptr;
  if (popupFactory_) {
    menu = popupFactory_(this);
  } else {
    menu = new QMenu(this);
    for (const res::MenuItem& item : res::ViewPopupMenu()) {
      if (item.kind != res::MenuItemKind::kCommand) {
        menu->addSeparator();
        continue;
      }
      const CommandId id = item.command;
      QAction* action = menu->addAction(common::ToQString(item.text));
      action->setEnabled(Handles(id) && IsEnabled(id));
      connect(action, &QAction::triggered, this, [this, id] {
        if (Handles(id) && IsEnabled(id)) Execute(id);
      });
    }
  }
  if (menu == nullptr) return;
  menu->setAttribute(Qt::WA_DeleteOnClose);
  popup_ = menu;
  connect(menu, &QObject::destroyed, this, [this, menu] {
    if (popup_ == menu) popup_ = nullptr;
  });
  menu->popup(globalPosition);
}

// --- Files dropped on the view ---

void CTesselView::dragEnterEvent(QDragEnterEvent* event) { AcceptDrag(event); }

void CTesselView::dragMoveEvent(QDragMoveEvent* event) { AcceptDrag(event); }

void CTesselView::dragLeaveEvent(QDragLeaveEvent* event) { event->accept(); }

void CTesselView::dropEvent(QDropEvent* event) {
  const std::filesystem::path file = DraggedFile(event->mimeData());
  const DropAction action = DropActionFor(file.string());
  if (action == DropAction::kRefuse) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  if (!dropHandler_) return;
  QMetaObject::invokeMethod(
      this, [this, action, file] {
        if (dropHandler_) dropHandler_(action, file);
      },
      Qt::QueuedConnection);
}

}  // namespace tessel
