#pragma once
// The canvas seen as a QImage, for painting it onto a window.

#include <QImage>

#include "imaging/canvas.h"

namespace imaging {

// A read-only QImage over the canvas's own pixels (Format_RGB32, the
// canvas's layout), made without a copy: what is drawn into the canvas
// shows through it at once. It is valid only while the canvas lives and is
// not assigned a new size. Painting onto the QImage or writing its bits()
// makes Qt copy the pixels first and leaves the canvas as it was. An empty
// canvas gives a null image.
QImage WrapCanvas(const Canvas& canvas);

}  // namespace imaging
