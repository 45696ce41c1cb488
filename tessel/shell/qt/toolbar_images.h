#pragma once
// The pictures of the toolbar's buttons, drawn here at the toolbar's button
// size so that they need no image files.

#include <QPixmap>

#include "tessel/res/command_ids.h"

namespace tessel {

// The picture of a toolbar command; a null pixmap for a command that has no
// button.
QPixmap ToolBarImage(res::CommandId id);

}  // namespace tessel
