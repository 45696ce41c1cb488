/*
 * Builds the about box entirely in its constructor: the widgets first, then a row with the icon
 * beside the two text lines, and the button box below it. Nothing is kept in members, since Qt's
 * parent ownership holds the widgets.
 */
#include "tessel/shell/qt/about_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/qt/dialog_frame.h"
#include "common/qt/qt_text.h"
#include "tessel/res/strings.h"
#include "tessel/shell/qt/tessel_icon.h"

namespace tessel {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(common::ToQString(res::text::kAboutCaption));
  auto* icon = new QLabel;
  icon->setObjectName("icon");
  icon->setPixmap(TesselIcon().pixmap(32, 32));
  auto* product = new QLabel(common::ToQString(res::text::kAboutProduct));
  product->setObjectName("product");
  auto* version = new QLabel(common::ToQString(res::text::kAboutVersion));
  version->setObjectName("version");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  buttons->button(QDialogButtonBox::Ok)->setText(common::ToQString(res::text::kOk));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* texts = new QVBoxLayout;
  texts->addWidget(product);
  texts->addWidget(version);
  auto* row = new QHBoxLayout;
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addSpacing(12);
  // Stretch 1 against the icon's 0 gives spare width to the texts.
  row->addLayout(texts, 1);
  // The labels and buttons were made without a parent; joining this layout makes them children of
  // the dialog, which deletes them.
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(buttons);
  common::FixDialogFrame(*this);
}

}  // namespace tessel
