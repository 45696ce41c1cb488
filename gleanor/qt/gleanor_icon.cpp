#include "gleanor/qt/gleanor_icon.h"

#include <QPainter>
#include <QPixmap>

namespace gleanor {
namespace {

// Drawn rather than loaded, so that it is crisp at each size the desktop asks.
QImage DrawIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size / 32.0;
  const QRectF sheet(3 * s, 5 * s, 26 * s, 22 * s);
  p.setPen(QPen(QColor(40, 60, 90), 1.2 * s));
  p.setBrush(QColor(214, 232, 200));
  p.drawRect(sheet);
  // A river and a road across the tiles.
  p.setPen(QPen(QColor(70, 130, 210), 2 * s));
  p.drawLine(QPointF(3 * s, 20 * s), QPointF(29 * s, 10 * s));
  p.setPen(QPen(QColor(200, 90, 50), 1.5 * s));
  p.drawLine(QPointF(11 * s, 5 * s), QPointF(20 * s, 27 * s));
  // The tile grid.
  p.setPen(QPen(QColor(40, 60, 90, 160), 0.8 * s));
  for (int k = 1; k < 3; ++k) {
    const qreal x = sheet.left() + sheet.width() * k / 3;
    const qreal y = sheet.top() + sheet.height() * k / 3;
    p.drawLine(QPointF(x, sheet.top()), QPointF(x, sheet.bottom()));
    p.drawLine(QPointF(sheet.left(), y), QPointF(sheet.right(), y));
  }
  return image;
}

}  // namespace

QIcon GleanorIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64}) icon.addPixmap(QPixmap::fromImage(DrawIcon(size)));
  return icon;
}

QImage GleanorIconImage(int size) { return DrawIcon(size); }

}  // namespace gleanor
