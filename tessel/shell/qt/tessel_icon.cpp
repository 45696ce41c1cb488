#include "tessel/shell/qt/tessel_icon.h"

#include <QPainter>
#include <QPixmap>

namespace tessel {
namespace {

// Drawn rather than loaded, so that it is crisp at each size the desktop asks.
QImage DrawIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 32.0, size / 32.0);
  const QRectF sheet(2, 4, 24, 24);
  // Sea and land.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(120, 180, 230));
  p.drawRect(sheet);
  p.setBrush(QColor(150, 200, 110));
  QPolygonF land;
  land << QPointF(2, 4) << QPointF(18, 4) << QPointF(12, 15) << QPointF(16, 28) << QPointF(2, 28);
  p.drawPolygon(land);
  p.setPen(QPen(QColor(190, 60, 40), 1.2));
  p.drawLine(QPointF(2, 22), QPointF(15, 8));
  // The tile grid over it.
  p.setPen(QPen(QColor(30, 40, 70), 0.8));
  p.setBrush(Qt::NoBrush);
  p.drawRect(sheet);
  for (int k = 1; k < 3; ++k) {
    p.drawLine(QPointF(sheet.left() + 8 * k, sheet.top()), QPointF(sheet.left() + 8 * k, sheet.bottom()));
    p.drawLine(QPointF(sheet.left(), sheet.top() + 8 * k), QPointF(sheet.right(), sheet.top() + 8 * k));
  }
  // The bottom-right tile lifted out toward the handheld.
  p.setBrush(QColor(255, 255, 255));
  p.drawRect(QRectF(18, 20, 8, 8));
  const QRectF lifted(21, 17, 9, 9);
  p.setPen(QPen(QColor(200, 30, 30), 1.4));
  p.setBrush(QColor(120, 180, 230));
  p.drawRect(lifted);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(150, 200, 110));
  p.drawRect(QRectF(lifted.left() + 0.7, lifted.top() + 0.7, 3.5, lifted.height() - 1.4));
  return image;
}

}  // namespace

QIcon TesselIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64}) icon.addPixmap(QPixmap::fromImage(DrawIcon(size)));
  return icon;
}

QImage TesselIconImage(int size) { return DrawIcon(size); }

}  // namespace tessel
