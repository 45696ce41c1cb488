#pragma once
// The program's icon: a folded sheet of map tiles.

#include <QIcon>

namespace gleanor {

QIcon GleanorIcon();

}  // namespace gleanor
