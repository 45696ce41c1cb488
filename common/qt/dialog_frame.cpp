#include "common/qt/dialog_frame.h"

#include <QLayout>

namespace common {

void FixDialogFrame(QDialog& dialog) {
  dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowCloseButtonHint);
  if (QLayout* layout = dialog.layout(); layout != nullptr) {
    layout->setSizeConstraint(QLayout::SetFixedSize);
  } else {
    // A wizard lays its pages out itself; its hint covers the largest.
    dialog.setFixedSize(dialog.sizeHint());
  }
}

}  // namespace common
