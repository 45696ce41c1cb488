/*
 * Lets the user pick a place by clicking on a map shown pixel for pixel inside a scroll area. The
 * widget paints the exposed part and turns a left-button release into a signal carrying map pixel
 * coordinates. The dialog converts these through the same map, stores the result and accepts;
 * cancelling leaves the stored place empty.
 */
#include "tessel/view/qt/map_place_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "common/qt/qt_text.h"
#include "imaging/canvas.h"
#include "imaging/qt/canvas_image.h"
#include "tessel/res/strings.h"

namespace tessel {
namespace {

constexpr imaging::Rgb kBackground{160, 160, 160};

}  // namespace

MapPlaceWidget::MapPlaceWidget(CMapSource& map, QWidget* parent) : QWidget(parent), map_(&map) {
  setObjectName("mapPlace");
  setCursor(Qt::CrossCursor);
  resize(sizeHint());
}

// At least 1 by 1, even for a map without pixels. The constructor resizes to this, and the scroll
// area keeps that size and scrolls over it.
QSize MapPlaceWidget::sizeHint() const {
  const PixelSize size = map_->GetPixelSize();
  return {std::max(1, size.width), std::max(1, size.height)};
}

void MapPlaceWidget::paintEvent(QPaintEvent* event) {
  const QRect exposed = event->rect();
  if (exposed.isEmpty()) return;
  imaging::Canvas canvas(exposed.width(), exposed.height(), kBackground);
  // From here on drawing uses widget coordinates: with an exposed corner at (300, 200), map pixel
  // (300, 200) lands on canvas pixel (0, 0).
  canvas.SetViewportOrigin({-exposed.left(), -exposed.top()});
  const PixelSize size = map_->GetPixelSize();
  const imaging::Rect area = imaging::Intersect(
      imaging::Rect{exposed.left(), exposed.top(), exposed.left() + exposed.width(), exposed.top() + exposed.height()},
      imaging::Rect{0, 0, size.width, size.height});
  // What fails to draw stays the background here: the main view tells it.
  DrawReport report;
  if (!area.IsEmpty()) map_->Draw(canvas, area, {area.left, area.top}, report, &kBackground);
  QPainter painter(this);
  painter.drawImage(exposed.topLeft(), imaging::WrapCanvas(canvas));
}

void MapPlaceWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  const PixelSize size = map_->GetPixelSize();
  // Qt sends the release to the widget that was pressed even when the pointer has left it, so the
  // position can lie outside the map.
  if (at.x() < 0 || at.y() < 0 || at.x() >= size.width || at.y() >= size.height) return;
  emit Clicked(at.x(), at.y());
}

CMapPlaceDialog::CMapPlaceDialog(CMapSource& map, imaging::Point centre, const std::string& caption,
                                 QWidget* parent)
    : QDialog(parent), map_(&map), centre_(centre) {
  setWindowTitle(common::ToQString(caption));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("開いている地図で、基準点の場所をクリックしてください。"), this));
  area_ = new QScrollArea(this);
  area_->setObjectName("mapArea");
  // Made without a parent, because setWidget hands it to the scroll area, which then owns it.
  widget_ = new MapPlaceWidget(map);
  area_->setWidget(widget_);
  area_->setBackgroundRole(QPalette::Dark);
  layout->addWidget(area_, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setText(common::ToQString(res::text::kCancel));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  connect(widget_, &MapPlaceWidget::Clicked, this, [this](int x, int y) {
    place_ = std::pair{map_->YToLatitude(y), map_->XToLongitude(x)};
    accept();
  });
  resize(760, 560);
}

void CMapPlaceDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (centred_) return;
  centred_ = true;
  // Waits for the first show, when the viewport has its laid-out size. The bar clamps the value:
  // in a viewport 700 wide, a centre of 1000 gives 650, while 100 gives -250 and so 0.
  area_->horizontalScrollBar()->setValue(centre_.x - area_->viewport()->width() / 2);
  area_->verticalScrollBar()->setValue(centre_.y - area_->viewport()->height() / 2);
}

}  // namespace tessel
