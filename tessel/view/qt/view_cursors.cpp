#include "tessel/view/qt/view_cursors.h"

#include <QBitmap>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace tessel {
namespace {

// What a cursor pixel does to the screen under it. There is no inverting
// ink: X shows such pixels as nothing, so every cursor here is drawn in
// black and white, each shape with a rim of the other colour.
enum class Ink { kClear, kWhite, kBlack };

// A cursor picture drawn with QPainter: transparent where the cursor shows
// the screen, white or black where it covers it. Drawn without smoothing so
// that every pixel is one of the three.
class Sketch {
 public:
  Sketch() : image_(kViewCursorSize, kViewCursorSize, QImage::Format_ARGB32) { image_.fill(Qt::transparent); }

  // A white shape with a black outline one pixel wide.
  void Shape(const QPainterPath& path) {
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillPath(path, Qt::white);
    p.strokePath(path, QPen(Qt::black, 0));
  }
  // A black stroke of the given width with a white rim around it.
  void Stroke(const QPainterPath& path, qreal width) {
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.strokePath(path, QPen(Qt::white, width + 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.strokePath(path, QPen(Qt::black, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  }
  // Black lines one pixel wide inside a shape.
  void Lines(const QPainterPath& path) {
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.strokePath(path, QPen(Qt::black, 0));
  }
  Ink At(int x, int y) const {
    const QRgb rgb = image_.pixel(x, y);
    if (qAlpha(rgb) < 128) return Ink::kClear;
    return qGray(rgb) < 128 ? Ink::kBlack : Ink::kWhite;
  }

 private:
  QImage image_;
};

QImage MonoImage() {
  QImage mono(kViewCursorSize, kViewCursorSize, QImage::Format_Mono);
  // Index 0 is Qt's color0 and index 1 its color1, as QBitmap takes them.
  mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
  mono.fill(0);
  return mono;
}

// Bitmap and mask as the window system takes a cursor: mask 1 covers the
// screen with the bitmap's colour (1 black, 0 white); mask 0 with bitmap 0
// leaves the screen as it is.
template <typename InkAt>
QCursor MakeCursor(InkAt inkAt, QPoint hotSpot) {
  QImage bitmap = MonoImage();
  QImage mask = MonoImage();
  for (int y = 0; y < kViewCursorSize; ++y) {
    for (int x = 0; x < kViewCursorSize; ++x) {
      switch (inkAt(x, y)) {
        case Ink::kClear:
          break;
        case Ink::kWhite:
          mask.setPixel(x, y, 1);
          break;
        case Ink::kBlack:
          mask.setPixel(x, y, 1);
          bitmap.setPixel(x, y, 1);
          break;
      }
    }
  }
  return QCursor(QBitmap::fromImage(bitmap), QBitmap::fromImage(mask), hotSpot.x(), hotSpot.y());
}

QCursor FromSketch(const Sketch& sketch, QPoint hotSpot) {
  return MakeCursor([&sketch](int x, int y) { return sketch.At(x, y); }, hotSpot);
}

QPainterPath Rounded(qreal x, qreal y, qreal w, qreal h, qreal r) {
  QPainterPath path;
  path.addRoundedRect(QRectF(x, y, w, h), r, r);
  return path;
}

// 156: a fist seen from its back, the knuckles on top, the second one
// highest at the hot spot.
QCursor Grabbing() {
  QPainterPath hand = Rounded(8, 6, 17, 17, 4);
  hand = hand.united(Rounded(7, 3, 5, 9, 2));
  hand = hand.united(Rounded(10, 1, 5, 10, 2));
  hand = hand.united(Rounded(14, 2, 5, 10, 2));
  hand = hand.united(Rounded(18, 4, 5, 9, 2));
  hand = hand.united(Rounded(3, 10, 8, 6, 3));
  Sketch sketch;
  sketch.Shape(hand.simplified());
  // The gaps between the curled fingers.
  QPainterPath gaps;
  for (qreal x : {11.5, 15.5, 19.5}) {
    gaps.moveTo(x, 7);
    gaps.lineTo(x, 11);
  }
  sketch.Lines(gaps);
  return FromSketch(sketch, kGrabbingHotSpot);
}

// 160: an open hand raising its index finger, whose tip is the hot spot.
QCursor Hand() {
  QPainterPath hand = Rounded(10, 1, 5, 17, 2);   // the index finger
  hand = hand.united(Rounded(14, 8, 5, 11, 2));   // the folded fingers
  hand = hand.united(Rounded(18, 9, 5, 10, 2));
  hand = hand.united(Rounded(22, 10, 5, 10, 2));
  hand = hand.united(Rounded(10, 14, 17, 13, 4));  // the palm
  QPainterPath thumb;
  thumb.moveTo(11, 17);
  thumb.lineTo(5, 13);
  thumb.lineTo(3, 15);
  thumb.lineTo(10, 23);
  thumb.closeSubpath();
  hand = hand.united(thumb);
  Sketch sketch;
  sketch.Shape(hand.simplified());
  return FromSketch(sketch, kHandHotSpot);
}

// 161: the arrow with a question mark beside it; the arrow's tip is the hot
// spot.
QCursor TrackPointArrow() {
  QPainterPath arrow;
  arrow.moveTo(5, 7);
  arrow.lineTo(5, 24);
  arrow.lineTo(9, 20);
  arrow.lineTo(12, 27);
  arrow.lineTo(15, 26);
  arrow.lineTo(12, 19);
  arrow.lineTo(17, 19);
  arrow.closeSubpath();
  Sketch sketch;
  sketch.Shape(arrow);
  QPainterPath question;
  question.moveTo(19, 6);
  question.arcTo(QRectF(19, 2, 8, 8), 180, -270);
  question.lineTo(23, 12);
  question.moveTo(23, 15);
  question.lineTo(23, 16);
  sketch.Stroke(question, 2);
  return FromSketch(sketch, kTrackPointHotSpot);
}

// 157: a thin cross through the hot spot, black with a white rim, so that
// it shows over any map, dark sea and white snow alike. Inverting the
// screen under it would not do: the X server has no inverting cursor
// pixels and shows them as nothing at all.
QCursor Select() {
  constexpr int kArm = 14;  // pixels of each arm beyond the hot spot
  const auto onCross = [](int x, int y) {
    const int dx = x - kSelectHotSpot.x();
    const int dy = y - kSelectHotSpot.y();
    return (dy == 0 && dx >= -kArm && dx <= kArm) || (dx == 0 && dy >= -kArm && dy <= kArm);
  };
  return MakeCursor(
      [&onCross](int x, int y) {
        if (onCross(x, y)) return Ink::kBlack;
        for (int ny = y - 1; ny <= y + 1; ++ny) {
          for (int nx = x - 1; nx <= x + 1; ++nx) {
            if (onCross(nx, ny)) return Ink::kWhite;
          }
        }
        return Ink::kClear;
      },
      kSelectHotSpot);
}

}  // namespace

QCursor ViewCursorShape(ViewCursor cursor) {
  switch (cursor) {
    case ViewCursor::kDefault:
      break;
    case ViewCursor::kGrabbing: {
      static const QCursor shape = Grabbing();
      return shape;
    }
    case ViewCursor::kSelect: {
      static const QCursor shape = Select();
      return shape;
    }
    case ViewCursor::kHand: {
      static const QCursor shape = Hand();
      return shape;
    }
    case ViewCursor::kTrackPoint: {
      static const QCursor shape = TrackPointArrow();
      return shape;
    }
    case ViewCursor::kSizeNwse:
      return QCursor(Qt::SizeFDiagCursor);
    case ViewCursor::kSizeNesw:
      return QCursor(Qt::SizeBDiagCursor);
    case ViewCursor::kSizeNs:
      return QCursor(Qt::SizeVerCursor);
    case ViewCursor::kSizeWe:
      return QCursor(Qt::SizeHorCursor);
    case ViewCursor::kSizeAll:
      return QCursor(Qt::SizeAllCursor);
  }
  return QCursor(Qt::ArrowCursor);
}

}  // namespace tessel
