/*
 * Shows a canvas through Qt without copying it, putting each piece of its memory at its device
 * position.
 */
#include "imaging/qt/canvas_image.h"

#include <cstdint>

namespace imaging {

QImage WrapCanvas(const Canvas& canvas) {
  if (canvas.Width() <= 0 || canvas.Height() <= 0) return QImage();
  // Stride() counts 32-bit words but QImage takes bytes per line: 100 words become 400.
  return QImage(reinterpret_cast<const uchar*>(canvas.Pixels()), canvas.Width(), canvas.Height(),
                static_cast<qsizetype>(canvas.Stride()) * static_cast<qsizetype>(sizeof(std::uint32_t)),
                QImage::Format_RGB32);
}

void PaintCanvas(QPainter& painter, const QImage& wrapped, const Canvas& canvas) {
  if (wrapped.isNull()) return;
  for (const Canvas::Piece& piece : canvas.Pieces()) {
    const Rect& m = piece.memory;
    // With only a point as target, the piece is drawn unscaled.
    painter.drawImage(QPoint(piece.device.x, piece.device.y), wrapped,
                      QRect(m.left, m.top, static_cast<int>(m.Width()), static_cast<int>(m.Height())));
  }
}

}  // namespace imaging
