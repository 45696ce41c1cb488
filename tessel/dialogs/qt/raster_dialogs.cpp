/*
 * Asks for what a raster or tile import needs: a zoom level, an area in degrees, or a tile
 * server's address with zoom, area and offline use. GeoAreaFields is the part two of the dialogs
 * share: Set writes the edges as text, and Area parses and checks them, shows its own warning and
 * returns nothing on a refusal. Both dialogs call Area from accept and close only when it gives an
 * area.
 */
#include "tessel/dialogs/qt/raster_dialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QMessageBox>
#include <QVBoxLayout>

#include <cmath>

#include "common/qt/dialog_frame.h"
#include "common/qt/qt_text.h"

namespace tessel {
namespace {

QString Q(const std::string& text) { return common::ToQString(text); }

QDialogButtonBox* OkCancel(QDialog* dialog, const QString& ok) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(ok);
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
  // accept is virtual, so this connection also reaches the overrides below with their checks.
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

// Six decimals, so 35.5 shows as 35.500000. Finer digits are lost once a value has gone through
// the text fields.
QString Degrees(double v) { return QString::number(v, 'f', 6); }

}  // namespace

CZoomLevelDialog::CZoomLevelDialog(const std::string& name, const std::vector<int>& levels, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("ズームレベル"));
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel(Q(name) + QStringLiteral(" には解像度の異なる複数のズームレベルがあります。\n読み込むズームレベルを選んでください。"), this);
  text->setWordWrap(true);
  layout->addWidget(text);
  auto* form = new QFormLayout;
  levels_ = new QComboBox(this);
  // Goes from the back, so levels must come in ascending order: 5, 8, 12 is listed as 12, 8, 5,
  // with 12 marked as the most detailed and preselected. The number travels as item data, apart
  // from the decorated label.
  for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
    QString item = QString::number(*it);
    if (it == levels.rbegin()) item += QStringLiteral("（最も詳細）");
    levels_->addItem(item, *it);
  }
  form->addRow(QStringLiteral("ズームレベル(&Z):"), levels_);
  layout->addLayout(form);
  layout->addWidget(OkCancel(this, QStringLiteral("OK")));
  setMinimumWidth(380);
  common::FixDialogFrame(*this);
}

// With no levels the list has no current data, and this gives 0.
int CZoomLevelDialog::Level() const { return levels_->currentData().toInt(); }

GeoAreaFields::GeoAreaFields(QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  // Each field takes two grid columns, caption and edit: column 1 puts them in grid columns 2 and
  // 3. The buddy lets the caption's mnemonic focus the edit.
  auto field = [&](const QString& label, int row, int column) {
    auto* edit = new QLineEdit(this);
    edit->setMinimumWidth(110);
    auto* caption = new QLabel(label, this);
    caption->setBuddy(edit);
    grid->addWidget(caption, row, column * 2);
    grid->addWidget(edit, row, column * 2 + 1);
    return edit;
  };
  north_ = field(QStringLiteral("北(&N):"), 0, 0);
  west_ = field(QStringLiteral("西(&W):"), 0, 1);
  south_ = field(QStringLiteral("南(&S):"), 1, 0);
  east_ = field(QStringLiteral("東(&E):"), 1, 1);
}

void GeoAreaFields::Set(const GeoCorners& a) {
  north_->setText(Degrees(a.north));
  west_->setText(Degrees(a.west));
  south_->setText(Degrees(a.south));
  east_->setText(Degrees(a.east));
}

std::optional<GeoCorners> GeoAreaFields::Area() {
  double v[4] = {};
  // The arrays share one order, north, west, south, east; the limits and the indices used below
  // depend on it.
  QLineEdit* edits[4] = {north_, west_, south_, east_};
  const double limits[4] = {90, 180, 90, 180};
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    v[i] = edits[i]->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v[i]) || std::fabs(v[i]) > limits[i]) {
      QMessageBox::warning(this, window()->windowTitle(),
                           QStringLiteral("緯度は -90 から 90、経度は -180 から 180 の度で入力してください。"));
      edits[i]->setFocus();
      edits[i]->selectAll();
      return std::nullopt;
    }
  }
  // Equal edges are refused too, as is an area crossing the 180th meridian, such as west 170 and
  // east -170.
  if (!(v[2] < v[0]) || !(v[1] < v[3])) {
    QMessageBox::warning(this, window()->windowTitle(), QStringLiteral("南は北より南に、東は西より東にしてください。"));
    // If south is in order, the fault lies in the longitudes and east gets the focus. With north
    // 36, south 35, west 140 and east 139, that is index 3.
    edits[v[2] < v[0] ? 3 : 2]->setFocus();
    return std::nullopt;
  }
  return GeoCorners{v[0], v[1], v[2], v[3]};
}

CRasterAreaDialog::CRasterAreaDialog(const std::string& text, const std::optional<GeoCorners>& proposal,
                                     QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("読み込む範囲"));
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(Q(text), this);
  label->setWordWrap(true);
  layout->addWidget(label);
  fields_ = new GeoAreaFields(this);
  // Without a proposal the fields stay empty, and OK is refused until all four are filled.
  if (proposal) fields_->Set(*proposal);
  layout->addWidget(fields_);
  layout->addWidget(OkCancel(this, QStringLiteral("OK")));
  setMinimumWidth(460);
  common::FixDialogFrame(*this);
}

void CRasterAreaDialog::accept() {
  const std::optional<GeoCorners> area = fields_->Area();
  // Area has already told the user why, so the dialog just stays open.
  if (!area) return;
  area_ = *area;
  QDialog::accept();
}

CTileServerDialog::CTileServerDialog(const TileServerChoice& last, const std::vector<NamedArea>& areas, QWidget* parent)
    : QDialog(parent), named_(areas), choice_(last) {
  setWindowTitle(QStringLiteral("タイルサーバーから地図を作成"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  url_ = new QLineEdit(Q(last.urlTemplate), this);
  url_->setPlaceholderText(QStringLiteral("https://tiles.example/{z}/{x}/{y}.png"));
  url_->setMinimumWidth(420);
  form->addRow(QStringLiteral("タイルのアドレス(&U):"), url_);
  auto* hint = new QLabel(QStringLiteral("{z} {x} {y}（南から数える行は {-y}）をアドレスに含めてください。"), this);
  form->addRow(QString(), hint);
  zoom_ = new QSpinBox(this);
  // The range is set before the value, so a stored zoom outside it is clamped: 25 becomes 22.
  zoom_->setRange(0, 22);
  zoom_->setValue(last.zoom);
  form->addRow(QStringLiteral("ズームレベル(&Z):"), zoom_);
  layout->addLayout(form);
  auto* areaLabel = new QLabel(QStringLiteral("範囲（緯度・経度、度）:"), this);
  layout->addWidget(areaLabel);
  fields_ = new GeoAreaFields(this);
  fields_->Set(last.area);
  layout->addWidget(fields_);
  areas_ = new QComboBox(this);
  // Entry 0 is a prompt and not an area, so entry i stands for named_[i - 1].
  areas_->addItem(QStringLiteral("範囲を地図から取る..."));
  for (const NamedArea& a : named_) areas_->addItem(Q(a.name));
  areas_->setEnabled(!named_.empty());
  // activated reports only the user's own choices, so the reset to the prompt does not call this
  // again. It also lets the same area be picked twice in a row, for instance after the fields were
  // edited.
  connect(areas_, &QComboBox::activated, this, [this](int index) {
    if (index >= 1 && static_cast<std::size_t>(index) <= named_.size()) fields_->Set(named_[static_cast<std::size_t>(index - 1)].area);
    areas_->setCurrentIndex(0);
  });
  layout->addWidget(areas_);
  offline_ = new QCheckBox(QStringLiteral("オフライン（取得済みのタイルだけを使う）(&O)"), this);
  offline_->setChecked(last.offline);
  layout->addWidget(offline_);
  layout->addWidget(OkCancel(this, QStringLiteral("作成")));
  common::FixDialogFrame(*this);
}

void CTileServerDialog::accept() {
  const QString url = url_->text().trimmed();
  if (url.isEmpty()) {
    QMessageBox::warning(this, windowTitle(), QStringLiteral("タイルのアドレスを入力してください。"));
    url_->setFocus();
    return;
  }
  const std::optional<GeoCorners> area = fields_->Area();
  if (!area) return;
  // choice_ is written only after address and area have passed, so a refused OK leaves the earlier
  // choice whole.
  choice_.urlTemplate = common::ToUtf8(url);
  choice_.zoom = zoom_->value();
  choice_.area = *area;
  choice_.offline = offline_->isChecked();
  QDialog::accept();
}

}  // namespace tessel
