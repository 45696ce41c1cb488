#pragma once
// The frame of the programs' dialogs: a caption and a close button, no
// minimise or maximise button, and the size of their contents, which the
// user cannot change, as the dialogs were laid out for. Window managers
// that honour a window's hints then draw only the close button; those that
// draw every button whatever the hints say (openbox) keep maximise and
// resize from doing anything. A dialog is never so narrow that the title
// bar cuts its caption down ("Glean…ｮﾝ情報").

#include <QDialog>

namespace common {

// Call once the dialog's layout and caption are in place, or for a wizard
// once its pages are; a dialog without a layout must have fixed its size
// itself.
void FixDialogFrame(QDialog& dialog);

// The width a title bar needs for the window's caption beside its icon and
// buttons, as the usual window managers draw them.
int CaptionRoom(const QWidget& window);

}  // namespace common
