#include "common/qt/dialog_frame.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QSpacerItem>
#include <QWizard>

#include <algorithm>

namespace common {
namespace {

// What a title bar needs beside its caption: the window's icon, the
// buttons and the margins.
constexpr int kTitleBarAllowance = 160;

}  // namespace

int CaptionRoom(const QWidget& window) {
  // Title bars draw their captions larger or bolder than the window's text.
  return QFontMetrics(window.font()).horizontalAdvance(window.windowTitle()) * 3 / 2 + kTitleBarAllowance;
}

void FixDialogFrame(QDialog& dialog) {
  dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowCloseButtonHint);
  const int room = CaptionRoom(dialog);
  if (QLayout* layout = dialog.layout(); layout != nullptr) {
    // A line of no height as wide as the caption needs keeps the layout,
    // and so the dialog, at least that wide.
    if (auto* box = qobject_cast<QBoxLayout*>(layout); box != nullptr) {
      box->addItem(new QSpacerItem(room - box->contentsMargins().left() - box->contentsMargins().right(), 0,
                                   QSizePolicy::Minimum, QSizePolicy::Minimum));
    }
    layout->setSizeConstraint(QLayout::SetFixedSize);
  } else if (qobject_cast<QWizard*>(&dialog) != nullptr) {
    // A wizard lays its pages out itself; its hint covers the largest.
    const QSize hint = dialog.sizeHint();
    dialog.setFixedSize(std::max(hint.width(), room), hint.height());
  } else if (dialog.minimumWidth() == dialog.maximumWidth() && dialog.width() < room) {
    // A dialog that places its controls itself has fixed its own size.
    dialog.setFixedWidth(room);
  }
}

}  // namespace common
