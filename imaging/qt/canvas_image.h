#pragma once
// The canvas seen as a QImage, for painting it onto a window.

#include <QImage>
#include <QPainter>

#include "imaging/canvas.h"

namespace imaging {

// A read-only QImage over the canvas's own pixels (Format_RGB32, the
// canvas's layout), made without a copy: what is drawn into the canvas
// shows through it at once. It is valid only while the canvas lives and is
// not assigned a new size. Painting onto the QImage or writing its bits()
// makes Qt copy the pixels first and leaves the canvas as it was. An empty
// canvas gives a null image.
QImage WrapCanvas(const Canvas& canvas);

// Paints the canvas's device picture with its top-left corner at the
// painter's (0, 0), from wrapped, the canvas's WrapCanvas image: a rotated
// canvas (Canvas::ScrollContents) is painted in its pieces.
void PaintCanvas(QPainter& painter, const QImage& wrapped, const Canvas& canvas);

}  // namespace imaging
