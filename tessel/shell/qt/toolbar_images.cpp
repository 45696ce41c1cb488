#include "tessel/shell/qt/toolbar_images.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "tessel/res/menus.h"

namespace tessel {
namespace {

// The sixteen colours of the old button strips, so the pictures keep their
// look beside each other.
const QColor kBlack(0, 0, 0);
const QColor kNavy(0, 0, 128);
const QColor kDarkGreen(0, 128, 0);
const QColor kDarkYellow(128, 128, 0);
const QColor kGray(128, 128, 128);
const QColor kSilver(192, 192, 192);
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kYellow(255, 255, 0);
const QColor kBlue(0, 0, 255);
const QColor kAqua(0, 255, 255);
const QColor kWhite(255, 255, 255);

// A scrap of map: sea, two green shores and a road, shown inside the open
// and the selection pictures.
void DrawMapScrap(QPainter& p, const QRectF& r) {
  p.save();
  p.setClipRect(r);
  p.fillRect(r, kAqua);
  p.setPen(Qt::NoPen);
  p.setBrush(kGreen);
  QPolygonF land;
  land << r.topLeft() << QPointF(r.left() + r.width() * 0.55, r.top())
       << QPointF(r.left() + r.width() * 0.35, r.top() + r.height() * 0.5)
       << QPointF(r.left() + r.width() * 0.45, r.bottom()) << r.bottomLeft();
  p.drawPolygon(land);
  QPolygonF island;
  island << QPointF(r.right(), r.top() + r.height() * 0.3) << QPointF(r.left() + r.width() * 0.75, r.top() + r.height() * 0.55)
         << QPointF(r.left() + r.width() * 0.85, r.bottom()) << r.bottomRight();
  p.drawPolygon(island);
  p.setPen(QPen(kRed, 1.5));
  p.drawLine(QPointF(r.left(), r.top() + r.height() * 0.8), QPointF(r.left() + r.width() * 0.4, r.top() + r.height() * 0.2));
  p.restore();
  p.setPen(QPen(kBlack, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(r);
}

void DrawOpen(QPainter& p) {
  // A folder with a map sheet lifted out of it.
  p.setPen(QPen(kBlack, 1));
  p.setBrush(kDarkYellow);
  QPolygonF back;
  back << QPointF(8.5, 9.5) << QPointF(17.5, 9.5) << QPointF(20.5, 12.5) << QPointF(38.5, 12.5) << QPointF(38.5, 29.5)
       << QPointF(8.5, 29.5);
  p.drawPolygon(back);
  DrawMapScrap(p, QRectF(14.5, 4.5, 20, 16));
  p.setPen(QPen(kBlack, 1));
  p.setBrush(kYellow);
  QPolygonF front;
  front << QPointF(8.5, 29.5) << QPointF(13.5, 17.5) << QPointF(43.5, 17.5) << QPointF(38.5, 29.5);
  p.drawPolygon(front);
}

void DrawSave(QPainter& p) {
  // A diskette.
  const QRectF body(11.5, 3.5, 26, 27);
  p.setPen(QPen(kBlack, 1));
  p.setBrush(kNavy);
  QPolygonF outline;
  outline << body.topLeft() << QPointF(body.right() - 3, body.top()) << QPointF(body.right(), body.top() + 3)
          << body.bottomRight() << body.bottomLeft();
  p.drawPolygon(outline);
  // The shutter with its window.
  p.setBrush(kSilver);
  p.drawRect(QRectF(16.5, 3.5, 15, 9));
  p.setBrush(kNavy);
  p.setPen(Qt::NoPen);
  p.drawRect(QRectF(26, 5, 3, 6));
  // The label.
  p.setPen(QPen(kBlack, 1));
  p.setBrush(kWhite);
  p.drawRect(QRectF(14.5, 17.5, 20, 13));
  p.setPen(QPen(kGray, 1));
  for (double y : {21.5, 24.5, 27.5}) p.drawLine(QPointF(16.5, y), QPointF(32.5, y));
}

void DrawHand(QPainter& p) {
  // An open hand, the grip that drags the map along.
  p.setPen(QPen(kBlack, 1));
  p.setBrush(kWhite);
  p.save();
  p.translate(16.5, 24);
  p.rotate(-40);
  p.drawRoundedRect(QRectF(-2.5, -11, 5, 13), 2.5, 2.5);  // the thumb
  p.restore();
  const double fingerTops[] = {8, 4.5, 5.5, 9};
  for (int k = 0; k < 4; ++k) {
    p.drawRoundedRect(QRectF(17.5 + 4.5 * k, fingerTops[k], 4.5, 14), 2.2, 2.2);
  }
  p.drawRoundedRect(QRectF(17.5, 15.5, 18, 15), 4, 4);
  // The palm runs into the fingers without a line between them.
  p.setPen(Qt::NoPen);
  p.drawRect(QRectF(18.2, 14.5, 16.6, 3.5));
  p.setPen(QPen(kGray, 1));
  for (int k = 1; k < 4; ++k) p.drawLine(QPointF(17.5 + 4.5 * k, 15), QPointF(17.5 + 4.5 * k, 18));

  // Arrows to the sides it drags the map to.
  p.setPen(Qt::NoPen);
  p.setBrush(kNavy);
  QPolygonF left;
  left << QPointF(1, 18) << QPointF(5.5, 13.5) << QPointF(5.5, 22.5);
  QPolygonF right;
  right << QPointF(46, 18) << QPointF(41.5, 13.5) << QPointF(41.5, 22.5);
  p.drawPolygon(left);
  p.drawPolygon(right);
}

void DrawSelection(QPainter& p) {
  // A map with a dashed frame dragged over it and the cross of the pointer.
  DrawMapScrap(p, QRectF(7.5, 4.5, 33, 25));
  const QRectF frame(13.5, 9.5, 18, 13);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kWhite, 1));
  p.drawRect(frame);
  QPen dashes(kBlack, 1);
  dashes.setDashPattern({2, 2});
  p.setPen(dashes);
  p.drawRect(frame);
  // The pointer that dragged it, at the corner it let go.
  const QPointF tip = frame.bottomRight();
  QPolygonF arrow;
  arrow << QPointF(0, 0) << QPointF(0, 10) << QPointF(2.5, 7.5) << QPointF(4.5, 11.5) << QPointF(6.3, 10.7)
        << QPointF(4.4, 6.8) << QPointF(7.5, 6.8);
  arrow.translate(tip);
  p.setPen(QPen(kBlack, 1));
  p.setBrush(kWhite);
  p.drawPolygon(arrow);
}

void DrawAbout(QPainter& p) {
  // A speech balloon with a question mark.
  p.setPen(QPen(kBlack, 1));
  p.setBrush(kYellow);
  QPainterPath balloon;
  balloon.addEllipse(QRectF(11.5, 2.5, 25, 22));
  QPainterPath tail;
  tail.moveTo(17, 20);
  tail.lineTo(13, 31);
  tail.lineTo(24, 23);
  tail.closeSubpath();
  p.drawPath(balloon.united(tail).simplified());
  QFont font;
  font.setFamily(QStringLiteral("DejaVu Sans"));
  font.setBold(true);
  font.setPixelSize(17);
  p.setFont(font);
  p.setPen(kBlue);
  p.drawText(QRectF(11.5, 2.5, 25, 22), Qt::AlignCenter, QStringLiteral("?"));
}

}  // namespace

QPixmap ToolBarImage(res::CommandId id) {
  void (*draw)(QPainter&) = nullptr;
  switch (id) {
    case res::CommandId::kFileOpen:
      draw = DrawOpen;
      break;
    case res::CommandId::kFileSave:
      draw = DrawSave;
      break;
    case res::CommandId::kModeScroll:
      draw = DrawHand;
      break;
    case res::CommandId::kModeSelect:
      draw = DrawSelection;
      break;
    case res::CommandId::kAppAbout:
      draw = DrawAbout;
      break;
    default:
      return {};
  }
  QPixmap pixmap(res::kToolBarButtonWidth, res::kToolBarButtonHeight);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  return pixmap;
}

}  // namespace tessel
