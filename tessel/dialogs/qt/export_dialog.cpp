/*
 * Runs the export dialog as a layer over form_, which holds the choices and decides whether they
 * can be saved. A change in a widget is written to the form first, and ShowTexts then reads back
 * the path, the size, whether saving is possible and the conversion for the preview. The preview
 * exists only when a map is given, and is built before the first ShowTexts. RunExportDialog shows
 * the dialog modally and reports whether it was accepted.
 */
#include "tessel/dialogs/qt/export_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "common/qt/dialog_frame.h"
#include "common/qt/qt_text.h"
#include "tessel/dialogs/qt/export_preview_view.h"
#include "tessel/res/strings.h"

namespace tessel {

using common::ToQString;
using res::ControlId;
namespace text = res::text;

namespace {

constexpr int kMinimumPathWidth = 300;
// The preview shows at most this much at once; the rest is scrolled to.
constexpr int kPreviewWidth = 720;
constexpr int kPreviewHeight = 480;
// The least of a tile the preview shows at once, however small the screen.
constexpr int kTileSizeShown = mapdata::kTileSize;

// Qt's -1 for no selection becomes an empty optional, while an index such as 2 is passed on as it
// is.
std::optional<int> ItemOf(const QComboBox* list) {
  const int index = list->currentIndex();
  return index < 0 ? std::nullopt : std::optional<int>(index);
}

}  // namespace

CExportDialog::CExportDialog(SettingsStore& settings, const imaging::Rect& selection, common::FolderBrowser& browser,
                             QWidget* parent, CMapSource* map)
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
  // Push buttons in a dialog start out auto-default and would take Enter from save_ while they
  // have the focus.
  cancel->setAutoDefault(false);
  save_->setDefault(true);

  auto* colourLabel = new QLabel(ToQString(text::kColourLabel));
  colourLabel->setBuddy(colour_);
  auto* layerLabel = new QLabel(ToQString(text::kLayerLabel));
  layerLabel->setBuddy(layer_);
  matching_ = new QComboBox;
  for (std::string_view item : text::kExportMatchItems) matching_->addItem(ToQString(item));
  dithering_ = new QComboBox;
  for (std::string_view item : text::kExportDitherItems) dithering_->addItem(ToQString(item));
  auto* matchLabel = new QLabel(ToQString(text::kExportMatchLabel));
  matchLabel->setBuddy(matching_);
  auto* ditherLabel = new QLabel(ToQString(text::kExportDitherLabel));
  ditherLabel->setBuddy(dithering_);
  previewButton_ = new QPushButton(ToQString(text::kExportPreview));
  previewButton_->setCheckable(true);
  previewButton_->setAutoDefault(false);

  controls_ = {{ControlId::kOk, save_},
               {ControlId::kCancel, cancel},
               {ControlId::kExportOutputPath, outputPath_},
               {ControlId::kExportFolder, folder},
               {ControlId::kExportColourList, colour_},
               {ControlId::kExportDatabaseCheck, database_},
               {ControlId::kExportLayerList, layer_},
               {ControlId::kExportSize, size_},
               {ControlId::kExportMatchList, matching_},
               {ControlId::kExportDitherList, dithering_},
               {ControlId::kExportPreview, previewButton_}};
  // Names only the controls entered so far; BuildPreview runs later and has to name its own three.
  for (const auto& [id, widget] : controls_) widget->setObjectName(QStringLiteral("control%1").arg(static_cast<int>(id)));

  auto* grid = new QGridLayout;
  grid->addWidget(colourLabel, 0, 0);
  grid->addWidget(colour_, 0, 1);
  grid->addWidget(layerLabel, 1, 0);
  grid->addWidget(layer_, 1, 1);
  grid->addWidget(matchLabel, 2, 0);
  grid->addWidget(matching_, 2, 1);
  grid->addWidget(ditherLabel, 3, 0);
  grid->addWidget(dithering_, 3, 1);
  grid->addWidget(database_, 4, 0, 1, 2);
  grid->setColumnStretch(1, 1);

  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(outputPath_, 1);
  pathRow->addWidget(folder);

  auto* sizeRow = new QHBoxLayout;
  sizeRow->addWidget(new QLabel(ToQString(text::kExportSizeLabel)));
  sizeRow->addWidget(size_, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(previewButton_);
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
  // The pane is created without a parent and gets the dialog as its parent when the layout takes
  // it in. Without a map there is no preview_, so the button that would open the pane is disabled.
  if (map != nullptr) {
    BuildPreview(*map);
    layout->addWidget(previewPane_);
  } else {
    previewButton_->setEnabled(false);
  }

  // The stored choices, a stored value that names no item selecting none.
  colour_->setCurrentIndex(form_.ColourItem().value_or(-1));
  layer_->setCurrentIndex(form_.LayerItem().value_or(-1));
  database_->setChecked(form_.Database());
  // The enum's value serves as the item's index here, and the handler below turns the index back
  // into a value, so the items must stand in the order of the codes.
  matching_->setCurrentIndex(static_cast<int>(form_.Matching()));
  dithering_->setCurrentIndex(static_cast<int>(form_.Dithering()));
  // The signals are connected only after this, so showing the stored choices does not write them
  // back to the form. The texts therefore have to be filled in by hand once.
  ShowTexts();

  connect(colour_, &QComboBox::currentIndexChanged, this, [this] {
    form_.SetColourItem(ItemOf(colour_));
    ShowTexts();
  });
  connect(layer_, &QComboBox::currentIndexChanged, this, [this] {
    form_.SetLayerItem(ItemOf(layer_));
    ShowTexts();
  });
  connect(matching_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // An index without a code, such as -1, falls back to kRgb instead of leaving the form without
    // a value.
    form_.SetMatching(mapdata::ColourMatchFromCode(index).value_or(mapdata::ColourMatch::kRgb));
    ShowTexts();
  });
  connect(dithering_, &QComboBox::currentIndexChanged, this, [this](int index) {
    form_.SetDithering(mapdata::DitherFromCode(index).value_or(mapdata::Dither::kNone));
    ShowTexts();
  });
  connect(previewButton_, &QPushButton::toggled, this, &CExportDialog::ShowPreview);
  connect(database_, &QCheckBox::toggled, this, [this](bool checked) {
    form_.SetDatabase(checked);
    ShowTexts();
  });
  connect(folder, &QPushButton::clicked, this, [this] {
    // When no folder is chosen the form reports false and the texts shown stay as they are.
    if (form_.ChooseFolder(*browser_)) ShowTexts();
  });
  connect(save_, &QPushButton::clicked, this, &CExportDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &CExportDialog::reject);
  common::FixDialogFrame(*this);
}

CExportDialog::~CExportDialog() = default;

// Below the buttons, hidden until "プレビュー" is pressed: a note, the
// choice of the map instead of the tiles, and the tiles in a scrolled area.
void CExportDialog::BuildPreview(CMapSource& map) {
  // Must come before the view, which is handed a reference to this object and draws from it.
  preview_ = std::make_unique<CExportPreview>(map, form_.Selection());
  preview_->SetConversion(form_.Conversion());
  previewPane_ = new QWidget;
  auto* original = new QCheckBox(ToQString(text::kExportPreviewOriginal));
  previewView_ = new CExportPreviewView(*preview_);
  previewScroll_ = new QScrollArea;
  auto* scroll = previewScroll_;
  // The scroll area takes ownership of the view. It is not set to be resizable, so the view keeps
  // its own size and is scrolled when larger.
  scroll->setWidget(previewView_);
  scroll->setAlignment(Qt::AlignCenter);
  auto* note = new QLabel(ToQString(text::kExportPreviewNote));
  controls_[ControlId::kExportPreviewOriginal] = original;
  controls_[ControlId::kExportPreviewView] = previewView_;
  controls_[ControlId::kExportPreviewNote] = note;
  original->setObjectName(QStringLiteral("control%1").arg(static_cast<int>(ControlId::kExportPreviewOriginal)));
  previewView_->setObjectName(QStringLiteral("control%1").arg(static_cast<int>(ControlId::kExportPreviewView)));
  note->setObjectName(QStringLiteral("control%1").arg(static_cast<int>(ControlId::kExportPreviewNote)));
  auto* top = new QHBoxLayout;
  top->addWidget(note, 1);
  top->addWidget(original);
  auto* pane = new QVBoxLayout(previewPane_);
  pane->setContentsMargins(0, 0, 0, 0);
  pane->addLayout(top);
  pane->addWidget(scroll);
  // Hidden explicitly, so that showing the dialog does not bring the pane up with it; ShowPreview
  // does that.
  previewPane_->hide();
  connect(original, &QCheckBox::toggled, this, [this, note](bool checked) {
    previewView_->SetShown(checked ? CExportPreview::Shown::kMap : CExportPreview::Shown::kTiles);
    note->setText(ToQString(checked ? text::kExportPreviewNoteOriginal : text::kExportPreviewNote));
  });
}

// Follows the preview button. The sizes are measured while the pane is still hidden, so the
// dialog's height does not yet include it.
void CExportDialog::ShowPreview(bool shown) {
  if (previewPane_ == nullptr) return;
  if (!shown) {
    previewPane_->hide();
    return;
  }
  // As large as the tiles, up to the preview's size and to what the screen
  // leaves beside the rest of the dialog, with room for the scroll bars;
  // the dialog then moves to stay on the screen.
  const QRect room = screen() != nullptr ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
  // The height of the title bar and borders, which frameGeometry counts and geometry does not.
  const int frame = frameGeometry().height() - geometry().height();
  const int bar = previewScroll_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * previewScroll_->frameWidth();
  // The pane's hint less the scroll area's is what the note row and spacing need. With a screen
  // 768 high, a dialog of 400, a frame of 30 and hints of 300 and 270, this leaves 768 - 400 - 30
  // - 300 + 270 = 308.
  const int spare = room.height() - frameGeometry().height() - frame - previewPane_->sizeHint().height() +
                    previewScroll_->sizeHint().height();
  // The limits apply to the visible tiles, and bar is added afterwards for the scroll bar and
  // frame. With a bar of 18 on a screen 1024 wide, tiles 2000 wide are cut to 720 and the area
  // becomes 738; tiles 256 wide give 274. In height, half of kTileSizeShown wins over a small or
  // negative spare.
  previewScroll_->setFixedSize(std::min({preview_->Width(), kPreviewWidth, room.width() - 4 * bar}) + bar,
                               std::max(std::min({preview_->Height(), kPreviewHeight, spare - bar}), kTileSizeShown / 2) + bar);
  previewPane_->show();
  // The dialog has to grow around the pane before its frame is read again, or the position would
  // be worked out from the old size.
  adjustSize();
  const QRect now = frameGeometry();
  // right() is the last pixel inside, hence the + 1. On a screen from 0 to 1024, a dialog 738 wide
  // at 400 moves to 286. One wider than the screen would give an upper bound below the lower,
  // which std::clamp does not allow; the max lines it up with the left edge instead.
  const int x = std::clamp(now.left(), room.left(), std::max(room.left(), room.right() + 1 - now.width()));
  const int y = std::clamp(now.top(), room.top(), std::max(room.top(), room.bottom() + 1 - now.height()));
  if (x != now.left() || y != now.top()) move(x, y);
}

// Null for an id that was never entered, as the three preview controls are without a map.
QWidget* CExportDialog::Control(ControlId id) const {
  const auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

// Reached from the save button as well. If the form does not confirm, the dialog stays open with
// its choices.
void CExportDialog::accept() {
  // Enter reaches here even while the button is disabled.
  if (!form_.Confirm()) return;
  QDialog::accept();
}

// Has to follow each change to the form, since nothing else here refreshes these widgets after a
// choice. The view is only marked for repainting, and without a map there is none to mark.
void CExportDialog::ShowTexts() {
  outputPath_->setText(ToQString(form_.OutputPathText()));
  size_->setText(ToQString(form_.SizeText()));
  save_->setEnabled(form_.CanConfirm());
  if (preview_) {
    preview_->SetConversion(form_.Conversion());
    previewView_->update();
  }
}

bool QtExportDialogPort::RunExportDialog(const imaging::Rect& selection) {
  // The map is asked for anew on each run; with no function set, or a null from it, the dialog
  // opens without a preview. The map must last until exec returns, as the preview draws from it.
  CExportDialog dialog(*settings_, selection, *browser_, mainWindow_, map_ ? map_() : nullptr);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace tessel
