/*
 * Shows an export's progress in a small frameless window and carries the wish to abort back to the
 * export. Begin makes the window, Report moves the bar and handles waiting events, among them a
 * click that sets aborted_, and End removes the window. Since the main window may delete its child
 * at any time events run, the port holds both through QPointer and tests for null.
 */
#include "tessel/dialogs/qt/export_progress_dialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/qt/qt_text.h"
#include "tessel/res/strings.h"

namespace tessel {

using common::ToQString;
using res::ControlId;

namespace {
constexpr int kPercentMax = 100;
constexpr int kMinimumBarWidth = 260;
}  // namespace

CExportProgressDialog::CExportProgressDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("dialog%1").arg(static_cast<int>(res::ResourceId::kDialogExportProgress)));
  setModal(false);
  // Without a caption the window system draws no border either; the panel
  // gives the window its edge.
  auto* panel = new QFrame;
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Raised);
  panel->setLineWidth(2);

  bar_ = new QProgressBar;
  bar_->setRange(0, kPercentMax);
  bar_->setValue(0);
  bar_->setTextVisible(false);  // a bar alone, as the window always showed it
  bar_->setMinimumWidth(kMinimumBarWidth);
  abort_ = new QPushButton(ToQString(res::text::kExportAbort));
  // An auto-default button would answer the Enter key, and a stray key press would abort the
  // export.
  abort_->setAutoDefault(false);
  bar_->setObjectName(QStringLiteral("control%1").arg(static_cast<int>(ControlId::kProgressBar)));
  abort_->setObjectName(QStringLiteral("control%1").arg(static_cast<int>(ControlId::kProgressAbort)));

  auto* buttonRow = new QHBoxLayout;
  buttonRow->addStretch(1);
  buttonRow->addWidget(abort_);
  buttonRow->addStretch(1);

  auto* inner = new QVBoxLayout(panel);
  inner->addWidget(new QLabel(ToQString(res::text::kExportProgress)));
  inner->addWidget(bar_);
  inner->addLayout(buttonRow);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(panel);
  outer->setSizeConstraint(QLayout::SetFixedSize);

  // The click only sets a flag; the window stays until End. The flag is not reset, as each Begin
  // makes a new window.
  connect(abort_, &QPushButton::clicked, this, [this] { aborted_ = true; });
}

void CExportProgressDialog::SetPosition(int percent) { bar_->setValue(percent); }

QWidget* CExportProgressDialog::Control(ControlId id) const {
  if (id == ControlId::kProgressBar) return bar_;
  if (id == ControlId::kProgressAbort) return abort_;
  return nullptr;
}

// A refused close leaves the window up; End therefore uses hide() and delete, which do not pass
// through here.
void CExportProgressDialog::closeEvent(QCloseEvent* event) { event->ignore(); }

QtExportProgress::~QtExportProgress() { delete dialog_.data(); }

void QtExportProgress::Begin() {
  // Removes a window left by a Begin without an End; deleting null does nothing.
  delete dialog_.data();
  dialog_ = new CExportProgressDialog(mainWindow_.data());
  dialog_->adjustSize();
  if (mainWindow_ != nullptr) {
    const QRect frame = mainWindow_->frameGeometry();
    // Needs the size settled by adjustSize. With the frame's centre at (500, 400) and a dialog of
    // 300 by 100, whose own centre is (149, 49), the corner goes to (351, 351).
    dialog_->move(frame.center() - dialog_->rect().center());
  }
  dialog_->show();
  // Shown before the first tile is drawn, not when the loop next waits.
  QCoreApplication::processEvents();
}

bool QtExportProgress::Report(int percent) {
  // True means go on: without a window nobody can abort, so the export continues.
  if (!dialog_) return true;
  dialog_->SetPosition(percent);
  dialog_->repaint();
  QCoreApplication::processEvents();
  // The dialog may have gone with its main window while events ran.
  return dialog_ == nullptr || !dialog_->Aborted();
}

void QtExportProgress::End() {
  if (dialog_ == nullptr) return;
  dialog_->hide();
  delete dialog_.data();
}

}  // namespace tessel
