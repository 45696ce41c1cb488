#pragma once
// The frame of the programs' dialogs: a caption and a close button, no
// minimise or maximise button, and the size of their contents, which the
// user cannot change, as the dialogs were laid out for. Window managers
// that honour a window's hints then draw only the close button; those that
// draw every button whatever the hints say (openbox) keep maximise and
// resize from doing anything.

#include <QDialog>

namespace common {

// Call once the dialog's layout is in place, or for a wizard once its pages
// are.
void FixDialogFrame(QDialog& dialog);

}  // namespace common
