#pragma once
// The program's icon: a folded sheet of map tiles.

#include <QIcon>
#include <QImage>

namespace gleanor {

QIcon GleanorIcon();

// The icon at one size, for the desktop's icon theme as well.
QImage GleanorIconImage(int size);

}  // namespace gleanor
