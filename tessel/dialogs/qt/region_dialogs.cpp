/*
 * Asks for a region's name, and lets the user recall or delete a saved region, in two modal Qt
 * dialogs. The list dialog shows what a RegionListForm gives it and passes deletion, recall and
 * cancel back to that form. A list item carries its entry's index in the form's working copy, and
 * the form's methods receive that index. A successful deletion refills the list, and the buttons
 * follow the selection. The runners build a dialog on the stack, run it and return its outcome.
 */
#include "tessel/dialogs/qt/region_dialogs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include "common/qt/dialog_frame.h"
#include "common/qt/qt_text.h"
#include "tessel/dialogs/qt/corner_entry.h"
#include "tessel/res/strings.h"

namespace tessel {
namespace {

namespace text = res::text;
using common::ToQString;

constexpr int kColumnWidth = 300;
// The desktop's usual hover time before a tracking list selects.
constexpr int kHoverMilliseconds = 400;
// Item data slot for the entry index. Row and index differ once free entries are skipped: with
// names in entries 0 and 3, the second row carries 3.
constexpr int kEntryRole = Qt::UserRole;

QPushButton* Button(std::string_view caption, res::ControlId id, QWidget* parent) {
  auto* button = new QPushButton(ToQString(caption), parent);
  button->setObjectName(ControlName(id));
  return button;
}

}  // namespace

CRegionNameDialog::CRegionNameDialog(common::Prompts& prompts, QWidget* parent) : QDialog(parent), prompts_(&prompts) {
  setWindowTitle(ToQString(text::kRegionNameCaption));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(ToQString(text::kRegionNameLabel), this));
  edit_ = new QLineEdit(this);
  edit_->setObjectName(ControlName(res::ControlId::kRegionNameEdit));
  edit_->setMinimumWidth(240);
  layout->addWidget(edit_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  QPushButton* save = Button(text::kRegionNameSave, res::ControlId::kOk, this);
  save->setDefault(true);
  QPushButton* cancel = Button(text::kCancel, res::ControlId::kCancel, this);
  buttons->addWidget(save);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(save, &QPushButton::clicked, this, &CRegionNameDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &CRegionNameDialog::reject);
  common::FixDialogFrame(*this);
}

// Save, the default button, leads here. A refused name shows its message and returns before
// QDialog::accept, so the dialog stays open and its runner returns only a name that passed.
void CRegionNameDialog::accept() {
  if (const std::optional<std::string_view> refusal = RegionNameRefusal(Name())) {
    prompts_->Show(*refusal, common::PromptIcon::kWarning);
    edit_->setFocus(Qt::OtherFocusReason);
    return;
  }
  QDialog::accept();
}

std::string CRegionNameDialog::Name() const { return common::ToUtf8(edit_->text()); }

CRegionListDialog::CRegionListDialog(RegionListForm& form, QWidget* parent) : QDialog(parent), form_(&form) {
  setWindowTitle(ToQString(text::kRegionListCaption));
  auto* layout = new QVBoxLayout(this);
  list_ = new QTreeWidget(this);
  list_->setObjectName(ControlName(res::ControlId::kRegionListView));
  list_->setColumnCount(1);
  list_->setHeaderLabels({ToQString(text::kRegionListColumn)});
  list_->header()->setSectionsClickable(false);
  list_->header()->setSectionResizeMode(QHeaderView::Interactive);
  list_->header()->setStretchLastSection(false);
  list_->setColumnWidth(0, kColumnWidth);
  list_->setRootIsDecorated(false);
  list_->setItemsExpandable(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setAllColumnsShowFocus(true);
  // Without tracking, itemEntered would come only while a mouse button is held, and a resting
  // pointer would select nothing.
  list_->setMouseTracking(true);
  list_->setMinimumWidth(kColumnWidth + 24);
  layout->addWidget(list_);

  scroll_ = new QCheckBox(ToQString(text::kRegionListScrollToCenter), this);
  scroll_->setObjectName(ControlName(res::ControlId::kRegionListScrollToCenter));
  scroll_->setChecked(form.scrollToCenter);
  layout->addWidget(scroll_);

  auto* buttons = new QHBoxLayout;
  recall_ = Button(text::kRegionListRecall, res::ControlId::kOk, this);
  recall_->setDefault(true);
  delete_ = Button(text::kRegionListDelete, res::ControlId::kRegionListDelete, this);
  // With auto-default on, Delete would become the default button whenever it had the focus, and
  // Enter would delete instead of recall.
  delete_->setAutoDefault(false);
  QPushButton* cancel = Button(text::kCancel, res::ControlId::kCancel, this);
  cancel->setAutoDefault(false);
  buttons->addWidget(recall_);
  buttons->addWidget(delete_);
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  connect(recall_, &QPushButton::clicked, this, &CRegionListDialog::accept);
  connect(delete_, &QPushButton::clicked, this, [this] { DeleteSelected(); });
  connect(cancel, &QPushButton::clicked, this, &CRegionListDialog::reject);
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    if (item != nullptr && item->isSelected()) accept();
  });
  // Entering another item restarts the single-shot timer, so sweeping across rows selects nothing
  // until the pointer has stayed on one for 400 ms.
  hover_.setSingleShot(true);
  hover_.setInterval(kHoverMilliseconds);
  connect(list_, &QTreeWidget::itemEntered, this, [this](QTreeWidgetItem* item) {
    hovered_ = item;
    hover_.start();
  });
  connect(&hover_, &QTimer::timeout, this, [this] {
    // The pointer may have left the list before the timer fires, hence the check. In single
    // selection mode, making the item current also selects it, which updates the buttons.
    if (hovered_ != nullptr && list_->underMouse()) list_->setCurrentItem(hovered_);
  });
  Fill();
  common::FixDialogFrame(*this);
}

void CRegionListDialog::Fill() {
  // The timer and the pointer must be reset before clear() destroys the items, or a pending
  // timeout would use a deleted item.
  hover_.stop();
  hovered_ = nullptr;
  list_->clear();
  for (const RegionListForm::Item& entry : form_->Items()) {
    auto* item = new QTreeWidgetItem(list_, {ToQString(entry.name)});
    item->setData(0, kEntryRole, entry.entry);
  }
  // Recall and Delete stay disabled until a row is picked; the direct call below covers a refill
  // that signals no selection change.
  list_->clearSelection();
  list_->setCurrentItem(nullptr);
  UpdateButtons();
}

int CRegionListDialog::SelectedEntry() const {
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  if (selected.isEmpty()) return -1;
  return selected.front()->data(0, kEntryRole).toInt();
}

void CRegionListDialog::UpdateButtons() {
  const bool selected = SelectedEntry() >= 0;
  recall_->setEnabled(selected);
  delete_->setEnabled(selected);
}

void CRegionListDialog::DeleteSelected() {
  const int entry = SelectedEntry();
  if (entry < 0) return;
  if (form_->Delete(entry)) Fill();
}

void CRegionListDialog::accept() {
  const int entry = SelectedEntry();
  if (entry < 0) return;
  // The form needs the box's state before Recall, which stores it in the settings. If Recall
  // refuses, the dialog stays open.
  form_->scrollToCenter = scroll_->isChecked();
  if (form_->Recall(entry)) QDialog::accept();
}

void CRegionListDialog::reject() {
  form_->Cancel();
  QDialog::reject();
}

std::optional<std::string> QtRegionNameDialogRunner::Run() {
  CRegionNameDialog dialog(*prompts_, parent_);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Name();
}

bool QtRegionListDialogRunner::Run(RegionListForm& form) {
  CRegionListDialog dialog(form, parent_);
  // The region itself is not returned here: after true, the caller finds it in form.Result().
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace tessel
