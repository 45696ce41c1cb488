#pragma once
// The program's icon: a map laid out in tiles with one tile being cut out.
// Also shown by the about box.

#include <QIcon>

namespace tessel {

QIcon TesselIcon();

}  // namespace tessel
