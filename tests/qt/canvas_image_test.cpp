/*
 * Checks that a canvas can be shown through a QImage that looks straight at the canvas pixels. The
 * tests wrap a canvas and compare addresses or single pixels, in part after painting the image
 * into a second QImage that stands for a window. The wrapped image borrows its memory, so a canvas
 * that is drawn from is declared before its image and destroyed after it.
 */
#include <QImage>
#include <QPainter>
#include <QTest>

#include "imaging/canvas.h"
#include "imaging/qt/canvas_image.h"

class CanvasImageTest : public QObject {
  Q_OBJECT

 private slots:
  void wrapsTheCanvasPixelsWithoutACopy() {
    imaging::Canvas canvas(5, 3, imaging::kWhite);
    const QImage image = imaging::WrapCanvas(canvas);
    QCOMPARE(image.constBits(), reinterpret_cast<const uchar*>(canvas.Pixels()));
    QCOMPARE(image.size(), QSize(5, 3));
    QCOMPARE(image.bytesPerLine(), qsizetype{5 * 4});
    QCOMPARE(image.format(), QImage::Format_RGB32);

    // The right and bottom edges are exclusive: this fills columns 1 and 2 of row 1 only, so (3,
    // 1) and (2, 2) stay white. Drawing after the wrap also shows that the image follows the
    // canvas.
    canvas.FillRect({1, 1, 3, 2}, {0x12, 0x34, 0x56});
    QCOMPARE(image.pixel(2, 1), 0xFF123456u);
    QCOMPARE(image.pixel(3, 1), 0xFFFFFFFFu);
    QCOMPARE(image.pixel(2, 2), 0xFFFFFFFFu);
  }

  // The view paints the wrapped canvas onto its window; painting from it
  // must neither copy it nor change what it shows.
  void paintsFromTheCanvasAsItIs() {
    imaging::Canvas canvas(4, 4, imaging::kBlack);
    canvas.FillRect({0, 0, 2, 2}, {0xFF, 0, 0});
    const QImage image = imaging::WrapCanvas(canvas);
    QImage window(6, 6, QImage::Format_RGB32);
    window.fill(0xFF00FF00u);
    {
      QPainter painter(&window);
      painter.drawImage(1, 2, image);
    }
    QCOMPARE(image.constBits(), reinterpret_cast<const uchar*>(canvas.Pixels()));
    // The image was drawn at (1, 2), so window pixel (2, 3) is canvas pixel (1, 1), the last red
    // one, and (3, 4) is canvas pixel (2, 2), still black.
    QCOMPARE(window.pixel(1, 2), 0xFFFF0000u);
    QCOMPARE(window.pixel(2, 3), 0xFFFF0000u);
    QCOMPARE(window.pixel(3, 4), 0xFF000000u);
    QCOMPARE(window.pixel(0, 0), 0xFF00FF00u);
  }

  // The canvas is handed over read-only: writing into the QImage copies it
  // first and the canvas keeps its pixels.
  void writingIntoTheImageLeavesTheCanvas() {
    imaging::Canvas canvas(2, 2, imaging::kWhite);
    QImage image = imaging::WrapCanvas(canvas);
    // The non-const bits() is what makes QImage detach; constBits() would hand out the canvas
    // memory itself.
    reinterpret_cast<std::uint32_t*>(image.bits())[0] = 0xFF000000u;
    QVERIFY(image.constBits() != reinterpret_cast<const uchar*>(canvas.Pixels()));
    QCOMPARE(image.pixel(0, 0), 0xFF000000u);
    QCOMPARE(canvas.Pixel(0, 0), 0xFFFFFFFFu);
  }

  // A scrolled canvas is rotated in memory; painted, it shows its device
  // picture.
  void paintsARotatedCanvasAsItsDevicePicture() {
    imaging::Canvas canvas(7, 5, imaging::kBlack);
    for (int y = 0; y < 5; ++y) {
      // With x below 16 no two pixels get the same value, so a picture shifted by even one pixel
      // is noticed.
      for (int x = 0; x < 7; ++x) canvas.Row(y)[x] = 0xFF000000u | static_cast<std::uint32_t>(16 * y + x);
    }
    // The scrolls add up on the same canvas: the offsets reached are (0, 0), (3, 0), (3, -2) and
    // (-1, 1).
    for (const QPoint scroll : {QPoint(0, 0), QPoint(3, 0), QPoint(0, -2), QPoint(-4, 3)}) {
      canvas.ScrollContents(scroll.x(), scroll.y());
      const QImage image = imaging::WrapCanvas(canvas);
      QImage window(7, 5, QImage::Format_RGB32);
      window.fill(0xFF00FF00u);
      {
        QPainter painter(&window);
        imaging::PaintCanvas(painter, image, canvas);
      }
      for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) QCOMPARE(window.pixel(x, y), canvas.Pixel(x, y));
      }
    }
  }

  void anEmptyCanvasGivesANullImage() {
    QVERIFY(imaging::WrapCanvas(imaging::Canvas()).isNull());
    QVERIFY(imaging::WrapCanvas(imaging::Canvas(0, 4)).isNull());
    QVERIFY(imaging::WrapCanvas(imaging::Canvas(4, 0)).isNull());
  }
};

QTEST_MAIN(CanvasImageTest)
#include "canvas_image_test.moc"
