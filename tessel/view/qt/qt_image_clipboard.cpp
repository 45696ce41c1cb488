#include "tessel/view/qt/qt_image_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

namespace tessel {

void QtImageClipboard::PutImage(const RgbImageView& image) {
  if (image.IsEmpty()) return;
  const QImage wrapped(reinterpret_cast<const uchar*>(image.pixels), image.width, image.height,
                       static_cast<qsizetype>(image.stride) * static_cast<qsizetype>(sizeof(std::uint32_t)),
                       QImage::Format_RGB32);
  // The clipboard holds on to the image it is given, long after the
  // caller's pixels have been drawn over, so it gets pixels of its own.
  const QImage owned = wrapped.copy();
  if (owned.isNull()) return;  // too large for Qt, or no memory: the copy is lost
  QGuiApplication::clipboard()->setImage(owned);
}

}  // namespace tessel
