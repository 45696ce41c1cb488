#include "tessel/dialogs/qt/export_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/qt/dialog_frame.h"
#include "common/qt/qt_text.h"
#include "tessel/res/strings.h"

namespace tessel {

using common::ToQString;
using res::ControlId;
namespace text = res::text;

namespace {

constexpr int kMinimumPathWidth = 300;

std::optional<int> ItemOf(const QComboBox* list) {
  const int index = list->currentIndex();
  return index < 0 ? std::nullopt : std::optional<int>(index);
}

}  // namespace

CExportDialog::CExportDialog(SettingsStore& settings, const imaging::Rect& selection, common::FolderBrowser& browser,
                             QWidget* parent)
    : QDialog(parent), form_(settings, selection), browser_(&browser) {
  setWindowTitle(ToQString(text::kExportCaption));

  colour_ = new QComboBox;
  for (std::string_view item : text::kColourItems) colour_->addItem(ToQString(item));
  layer_ = new QComboBox;
  for (std::string_view item : text::kLayerItems) layer_->addItem(ToQString(item));
  database_ = new QCheckBox(ToQString(text::kExportDatabaseCheck));
  outputPath_ = new QLineEdit;
  outputPath_->setReadOnly(true);
  outputPath_->setMinimumWidth(kMinimumPathWidth);
  auto* folder = new QPushButton(ToQString(text::kExportFolder));
  size_ = new QLabel;
  save_ = new QPushButton(ToQString(text::kExportSave));
  auto* cancel = new QPushButton(ToQString(text::kCancel));
  // Enter saves wherever the focus is; Esc and the close box cancel.
  folder->setAutoDefault(false);
  cancel->setAutoDefault(false);
  save_->setDefault(true);

  auto* colourLabel = new QLabel(ToQString(text::kColourLabel));
  colourLabel->setBuddy(colour_);
  auto* layerLabel = new QLabel(ToQString(text::kLayerLabel));
  layerLabel->setBuddy(layer_);

  controls_ = {{ControlId::kOk, save_},
               {ControlId::kCancel, cancel},
               {ControlId::kExportOutputPath, outputPath_},
               {ControlId::kExportFolder, folder},
               {ControlId::kExportColourList, colour_},
               {ControlId::kExportDatabaseCheck, database_},
               {ControlId::kExportLayerList, layer_},
               {ControlId::kExportSize, size_}};
  for (const auto& [id, widget] : controls_) widget->setObjectName(QStringLiteral("control%1").arg(static_cast<int>(id)));

  auto* grid = new QGridLayout;
  grid->addWidget(colourLabel, 0, 0);
  grid->addWidget(colour_, 0, 1);
  grid->addWidget(layerLabel, 1, 0);
  grid->addWidget(layer_, 1, 1);
  grid->addWidget(database_, 2, 0, 1, 2);
  grid->setColumnStretch(1, 1);

  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(outputPath_, 1);
  pathRow->addWidget(folder);

  auto* sizeRow = new QHBoxLayout;
  sizeRow->addWidget(new QLabel(ToQString(text::kExportSizeLabel)));
  sizeRow->addWidget(size_, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(save_);
  buttons->addWidget(cancel);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(new QLabel(ToQString(text::kExportOutputLabel)));
  layout->addLayout(pathRow);
  layout->addLayout(sizeRow);
  layout->addSpacing(6);
  layout->addLayout(buttons);

  // The stored choices, a stored value that names no item selecting none.
  colour_->setCurrentIndex(form_.ColourItem().value_or(-1));
  layer_->setCurrentIndex(form_.LayerItem().value_or(-1));
  database_->setChecked(form_.Database());
  ShowTexts();

  connect(colour_, &QComboBox::currentIndexChanged, this, [this] {
    form_.SetColourItem(ItemOf(colour_));
    ShowTexts();
  });
  connect(layer_, &QComboBox::currentIndexChanged, this, [this] {
    form_.SetLayerItem(ItemOf(layer_));
    ShowTexts();
  });
  connect(database_, &QCheckBox::toggled, this, [this](bool checked) {
    form_.SetDatabase(checked);
    ShowTexts();
  });
  connect(folder, &QPushButton::clicked, this, [this] {
    if (form_.ChooseFolder(*browser_)) ShowTexts();
  });
  connect(save_, &QPushButton::clicked, this, &CExportDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &CExportDialog::reject);
  common::FixDialogFrame(*this);
}

QWidget* CExportDialog::Control(ControlId id) const {
  const auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

void CExportDialog::accept() {
  // Enter reaches here even while the button is disabled.
  if (!form_.Confirm()) return;
  QDialog::accept();
}

void CExportDialog::ShowTexts() {
  outputPath_->setText(ToQString(form_.OutputPathText()));
  size_->setText(ToQString(form_.SizeText()));
  save_->setEnabled(form_.CanConfirm());
}

bool QtExportDialogPort::RunExportDialog(const imaging::Rect& selection) {
  CExportDialog dialog(*settings_, selection, *browser_, mainWindow_);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace tessel
