#pragma once
// The program's icon: a map laid out in tiles with one tile being cut out.
// Also shown by the about box.

#include <QIcon>
#include <QImage>

namespace tessel {

QIcon TesselIcon();

// The icon at one size, for the desktop's icon theme as well.
QImage TesselIconImage(int size);

}  // namespace tessel
