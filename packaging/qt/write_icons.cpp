// write_icons DIR: the programs' icons, drawn by the code the windows use, as
// DIR/NxN/apps/tessel.png and gleanor.png in the layout of an icon theme, so
// that the menu shows the picture the program shows.

#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

#include "gleanor/qt/gleanor_icon.h"
#include "tessel/shell/qt/tessel_icon.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: write_icons DIR\n");
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString folder = QString("%1/%2x%2/apps").arg(root).arg(size);
    if (!QDir().mkpath(folder)) {
      std::fprintf(stderr, "write_icons: cannot make %s\n", qPrintable(folder));
      return 1;
    }
    const struct {
      const char* name;
      QImage image;
    } icons[] = {{"tessel", tessel::TesselIconImage(size)}, {"gleanor", gleanor::GleanorIconImage(size)}};
    for (const auto& icon : icons) {
      const QString path = QString("%1/%2.png").arg(folder, icon.name);
      if (!icon.image.save(path, "PNG")) {
        std::fprintf(stderr, "write_icons: cannot write %s\n", qPrintable(path));
        return 1;
      }
    }
  }
  return 0;
}
