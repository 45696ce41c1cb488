// write_icons DIR: the programs' icons, drawn by the code the windows use, as
// DIR/NxN/apps/tessel.png and gleanor.png in the layout of an icon theme, so
// that the menu shows the picture the program shows.
// write_icons --compare NAME PNG: whether PNG, the scalable icon as a desktop
// renders it, shows the same picture as the program's icon of that size.

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "gleanor/qt/gleanor_icon.h"
#include "tessel/shell/qt/tessel_icon.h"

namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

std::optional<QImage> IconImage(const char* name, int size) {
  if (std::strcmp(name, "tessel") == 0) return tessel::TesselIconImage(size);
  if (std::strcmp(name, "gleanor") == 0) return gleanor::GleanorIconImage(size);
  return std::nullopt;
}

// The icon as it shows on a white menu.
QImage OnWhite(const QImage& image) {
  QImage result(image.size(), QImage::Format_RGB32);
  result.fill(Qt::white);
  QPainter p(&result);
  p.drawImage(0, 0, image);
  return result;
}

int WriteTheme(const QString& root) {
  for (int size : kSizes) {
    const QString folder = QString("%1/%2x%2/apps").arg(root).arg(size);
    if (!QDir().mkpath(folder)) {
      std::fprintf(stderr, "write_icons: cannot make %s\n", qPrintable(folder));
      return 1;
    }
    for (const char* name : {"tessel", "gleanor"}) {
      const QString path = QString("%1/%2.png").arg(folder, name);
      if (!IconImage(name, size)->save(path, "PNG")) {
        std::fprintf(stderr, "write_icons: cannot write %s\n", qPrintable(path));
        return 1;
      }
    }
  }
  return 0;
}

// Edges are smoothed a little differently by each renderer, so a mean
// difference is compared; a shape or colour that differs moves it by far more.
int Compare(const char* name, const char* path) {
  QImage rendered;
  if (!rendered.load(QString::fromLocal8Bit(path))) {
    std::fprintf(stderr, "write_icons: cannot read %s\n", path);
    return 2;
  }
  const std::optional<QImage> drawn = IconImage(name, rendered.width());
  if (!drawn || rendered.width() != rendered.height()) {
    std::fprintf(stderr, "write_icons: no square icon %s to compare\n", name);
    return 2;
  }
  const QImage a = OnWhite(*drawn);
  const QImage b = OnWhite(rendered.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  double sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  }
  const double mean = sum / (3.0 * a.width() * a.height());
  constexpr double kMostMeanDifference = 1.0;
  std::printf("%s: mean difference %.3f of 255\n", name, mean);
  return mean <= kMostMeanDifference ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2) return WriteTheme(QString::fromLocal8Bit(argv[1]));
  if (argc == 4 && std::strcmp(argv[1], "--compare") == 0) return Compare(argv[2], argv[3]);
  std::fprintf(stderr, "Usage: write_icons DIR\n       write_icons --compare tessel|gleanor PNG\n");
  return 2;
}
