/*
 * Shows the map information form modally and closes with OK only once the form has taken the
 * input. The constructor fills the entry from the form, and accept hands the texts and the layer
 * back through Apply.
 */
#include "tessel/dialogs/qt/map_info_dialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "common/qt/dialog_frame.h"
#include "common/qt/qt_text.h"
#include "tessel/res/strings.h"

namespace tessel {

CMapInfoDialog::CMapInfoDialog(MapInfoForm& form, common::Prompts& prompts, QWidget* parent)
    : QDialog(parent), form_(&form), prompts_(&prompts) {
  setWindowTitle(common::ToQString(res::text::kMapInfoCaption));
  auto* layout = new QVBoxLayout(this);
  entry_ = new CornerEntry(res::text::kMapInfoLayerLabel, this);
  entry_->SetTexts(form.InitialTexts());
  entry_->SetLayerIndex(form.InitialLayerIndex());
  layout->addWidget(entry_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  ok_ = new QPushButton(common::ToQString(res::text::kOk), this);
  ok_->setObjectName(ControlName(res::ControlId::kOk));
  ok_->setDefault(true);
  auto* cancel = new QPushButton(common::ToQString(res::text::kCancel), this);
  cancel->setObjectName(ControlName(res::ControlId::kCancel));
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok_, &QPushButton::clicked, this, &CMapInfoDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &CMapInfoDialog::reject);
  common::FixDialogFrame(*this);
}

void CMapInfoDialog::accept() {
  // An empty result means the values were taken. On a refusal the early return skips
  // QDialog::accept, so the dialog stays open with the user's input.
  if (const std::optional<FieldRefusal> refusal = form_->Apply(entry_->Texts(), entry_->LayerIndex())) {
    prompts_->Show(refusal->message, common::PromptIcon::kWarning);
    entry_->FocusField(refusal->field);
    return;
  }
  QDialog::accept();
}

bool QtMapInfoDialogRunner::Run(MapInfoForm& form) {
  CMapInfoDialog dialog(form, *prompts_, parent_);
  // True means Apply has already succeeded; a cancelled dialog gives false.
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace tessel
