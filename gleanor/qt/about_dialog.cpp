/*
 * Shows a small box with the program's icon beside its version text and an OK button that closes
 * it through accept().
 */
#include "gleanor/qt/about_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "common/qt/dialog_frame.h"
#include "common/qt/qt_text.h"
#include "gleanor/messages.h"
#include "gleanor/qt/gleanor_icon.h"

namespace gleanor {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(common::ToQString(text::kAboutCaption));
  auto* icon = new QLabel;
  icon->setPixmap(GleanorIcon().pixmap(32, 32));
  auto* version = new QLabel(common::ToQString(text::kAboutText));
  version->setObjectName("version");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* row = new QHBoxLayout;
  row->addWidget(icon);
  row->addSpacing(12);
  row->addWidget(version, 1);
  // The labels, the button box and the row are created without a parent; adding them to this
  // layout, which belongs to the dialog, makes the dialog their owner.
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(buttons);
  common::FixDialogFrame(*this);
}

}  // namespace gleanor
