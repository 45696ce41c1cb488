/*
 * Lets the user tie pixels of an image to latitudes and longitudes and gives back the placement
 * worked out from those points. The runner decodes the image, makes a ControlPointForm for it and
 * runs the dialog over that form. The form holds the points; clicks, drags, ticks and typed
 * coordinates go into it, and Refresh then fills the table and the image widget from it again.
 * Positions are kept in pixels of the full image, and the widget applies the zoom when it draws or
 * reads the mouse. refreshing_ keeps the table's signals during a refill from being taken for
 * edits.
 */
#include "tessel/dialogs/qt/control_point_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

#include <cmath>
#include <cstdint>
#include <memory>

#include "common/qt/dialog_frame.h"
#include "common/qt/qt_text.h"
#include "common/text_format.h"
#include "imaging/canvas.h"
#include "imaging/image_decoder.h"
#include "imaging/qt/canvas_image.h"
#include "tessel/res/strings.h"

namespace tessel {
namespace {

using common::ToQString;

// A point is picked up within this many pixels of the screen.
constexpr double kPickRadius = 7.0;

// The header labels and the texts array in Refresh follow this order. The eight columns before
// kEnabled hold text, so kEnabled doubles as their count; kEnabled itself holds the check box, and
// kColumns is the total, 9.
enum Column { kNumber, kPixelX, kPixelY, kLatitude, kLongitude, kResidualX, kResidualY, kResidual, kEnabled, kColumns };

}  // namespace

CControlPointCoordinatesDialog::CControlPointCoordinatesDialog(const QString& caption,
                                                               std::optional<std::pair<double, double>> shown,
                                                               common::Prompts& prompts, QWidget* parent,
                                                               OpenMapPicker* picker)
    : QDialog(parent), prompts_(&prompts) {
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  auto* hint = new QLabel(QStringLiteral("度・分・秒（例 35 30 15.5）または 10 進の度（例 35.50431）で入力してください。"
                                         "南緯・西経は先頭に - を付けます。"),
                          this);
  hint->setWordWrap(true);
  layout->addWidget(hint);
  auto* fields = new QFormLayout;
  latitudeEdit_ = new QLineEdit(this);
  latitudeEdit_->setObjectName("latitude");
  longitudeEdit_ = new QLineEdit(this);
  longitudeEdit_->setObjectName("longitude");
  fields->addRow(QStringLiteral("緯度(&A):"), latitudeEdit_);
  fields->addRow(QStringLiteral("経度(&O):"), longitudeEdit_);
  layout->addLayout(fields);
  // Coordinates are passed when an existing point is edited; for a new point the fields start
  // empty.
  if (shown) {
    latitudeEdit_->setText(ToQString(CoordinateText(shown->first)));
    longitudeEdit_->setText(ToQString(CoordinateText(shown->second)));
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(ToQString(res::text::kOk));
  buttons->button(QDialogButtonBox::Cancel)->setText(ToQString(res::text::kCancel));
  // HasMap is asked once, here, so the button does not appear later if a map is opened while the
  // dialog is up. The click handler keeps the picker's pointer, so the picker must outlive the
  // dialog.
  if (picker != nullptr && picker->HasMap()) {
    pick_ = buttons->addButton(QStringLiteral("開いている地図で指定(&M)..."), QDialogButtonBox::ActionRole);
    pick_->setObjectName("pickOnMap");
    connect(pick_, &QPushButton::clicked, this, [this, picker, caption] {
      const std::optional<std::pair<double, double>> place = picker->Pick(common::ToUtf8(caption));
      if (!place) return;
      // The picked place goes into the fields as text, so it can still be corrected by hand and
      // passes through the same reading in accept as typed values. A cancelled pick leaves the
      // fields as they were.
      latitudeEdit_->setText(ToQString(CoordinateText(place->first)));
      longitudeEdit_->setText(ToQString(CoordinateText(place->second)));
    });
  }
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  setMinimumWidth(420);
  common::FixDialogFrame(*this);
}

// Latitude is read first, and longitude not at all if latitude fails, so one press of OK brings up
// at most one message. Both members are set before QDialog::accept, because the caller reads them
// as soon as exec returns.
void CControlPointCoordinatesDialog::accept() {
  // The first field that is no coordinate gets the focus and says why.
  const auto read = [this](QLineEdit* edit, int maxDegrees, std::string_view message) -> std::optional<double> {
    const std::optional<double> value = ParseCoordinate(common::ToUtf8(edit->text()), maxDegrees);
    if (!value) {
      prompts_->Show(message, common::PromptIcon::kWarning);
      edit->setFocus();
      edit->selectAll();
    }
    return value;
  };
  const std::optional<double> lat =
      read(latitudeEdit_, 90, "緯度は -90 から 90 までの度・分・秒または度で入力してください。");
  if (!lat) return;
  const std::optional<double> lon =
      read(longitudeEdit_, 180, "経度は -180 から 180 までの度・分・秒または度で入力してください。");
  if (!lon) return;
  latitude_ = *lat;
  longitude_ = *lon;
  QDialog::accept();
}

ControlPointImage::ControlPointImage(QImage image, QWidget* parent) : QWidget(parent), image_(std::move(image)) {
  setObjectName("controlPointImage");
  // Without tracking, Qt sends move events while a button is held, which is all that dragging
  // needs.
  setMouseTracking(false);
  setCursor(Qt::CrossCursor);
  // Step 0 shows the image itself. QImage shares its pixels between copies, so this entry takes no
  // second buffer.
  reduced_[0] = image_;
  resize(sizeHint());
}

// The reduced picture for a step is scaled the first time the step is chosen and kept, so going
// back to it costs no new scaling. The size changes with the step, and the scroll area takes its
// range from that size.
void ControlPointImage::SetZoomStep(int step) {
  step_ = std::clamp(step, 0, kControlPointZoomSteps - 1);
  if (reduced_[static_cast<std::size_t>(step_)].isNull()) {
    const int d = ControlPointZoomDivisor(step_);
    reduced_[static_cast<std::size_t>(step_)] =
        image_.scaled(std::max(1, image_.width() / d), std::max(1, image_.height() / d), Qt::IgnoreAspectRatio,
                      Qt::SmoothTransformation);
  }
  resize(sizeHint());
  update();
}

// Takes a full copy of the points, replacing positions the widget changed itself during a drag. An
// index of -1 for worst or selected matches no point.
void ControlPointImage::SetPoints(std::vector<ControlPoint> points, int worst, int selected) {
  points_ = std::move(points);
  worst_ = worst;
  selected_ = selected;
  update();
}

// Turns a widget position into a pixel of the full image; WidgetPoint is the inverse. With a
// divisor of 4, widget x 100.5 is image x 402. Fractions are kept, so a point need not lie on a
// whole pixel.
QPointF ControlPointImage::ImagePixel(QPointF widget) const {
  const double d = ControlPointZoomDivisor(step_);
  return {widget.x() * d, widget.y() * d};
}

QPointF ControlPointImage::WidgetPoint(double pixelX, double pixelY) const {
  const double d = ControlPointZoomDivisor(step_);
  return {pixelX / d, pixelY / d};
}

// The division rounds down, as in SetZoomStep, so the widget is as large as the picture it draws:
// 1001 pixels at a divisor of 4 give 250. The lower bound of 1 keeps a very narrow image from
// vanishing.
QSize ControlPointImage::sizeHint() const {
  const int d = ControlPointZoomDivisor(step_);
  return {std::max(1, image_.width() / d), std::max(1, image_.height() / d)};
}

void ControlPointImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), reduced_[static_cast<std::size_t>(step_)]);
  painter.setRenderHint(QPainter::Antialiasing);
  QFont font = painter.font();
  font.setBold(true);
  painter.setFont(font);
  for (std::size_t i = 0; i < points_.size(); ++i) {
    const ControlPoint& p = points_[i];
    const QPointF at = WidgetPoint(p.pixelX, p.pixelY);
    const bool worst = static_cast<int>(i) == worst_;
    const bool selected = static_cast<int>(i) == selected_;
    // Gray wins over red: a point that is switched off is drawn gray even if its index is the
    // worst one.
    const QColor colour = !p.enabled ? QColor(128, 128, 128) : worst ? QColor(230, 0, 0) : QColor(0, 90, 230);
    // A white halo first, so the mark shows on dark and light scans alike.
    for (const auto& [pen, width] : {std::pair{QColor(Qt::white), 4.0}, {colour, 2.0}}) {
      painter.setPen(QPen(pen, width));
      // The four arms run from 3 to 9 screen pixels from the centre at each zoom, which leaves the
      // marked spot itself uncovered.
      painter.drawLine(at + QPointF(-9, 0), at + QPointF(-3, 0));
      painter.drawLine(at + QPointF(3, 0), at + QPointF(9, 0));
      painter.drawLine(at + QPointF(0, -9), at + QPointF(0, -3));
      painter.drawLine(at + QPointF(0, 3), at + QPointF(0, 9));
      if (selected) painter.drawEllipse(at, 6.0, 6.0);
    }
    const QString label = QString::number(i + 1);
    const QPointF textAt = at + QPointF(8, -8);
    painter.setPen(QPen(Qt::white, 3));
    QPainterPath path;
    // The number is drawn as a path so that its outline can be stroked in white before the fill,
    // which gives it the same halo as the cross.
    path.addText(textAt, font, label);
    painter.strokePath(path, QPen(Qt::white, 3));
    painter.fillPath(path, colour);
  }
}

// Distances are measured on the screen, so the reach is the same to the hand at each zoom: 7
// screen pixels cover 28 image pixels at a divisor of 4. On a tie the later point wins, which is
// also the one painted on top. Returns -1 when no point is near enough.
int ControlPointImage::PointAt(QPointF widget) const {
  int best = -1;
  double bestDistance = kPickRadius;
  for (std::size_t i = 0; i < points_.size(); ++i) {
    const QPointF at = WidgetPoint(points_[i].pixelX, points_[i].pixelY);
    const double d = std::hypot(at.x() - widget.x(), at.y() - widget.y());
    if (d <= bestDistance) {
      best = static_cast<int>(i);
      bestDistance = d;
    }
  }
  return best;
}

void ControlPointImage::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // A press on a point starts a possible drag; -1 means the press hit empty image, and the release
  // then decides whether it was a click for a new point.
  dragging_ = PointAt(event->position());
  moved_ = false;
  if (dragging_ >= 0) {
    dragAt_ = event->position();
    emit PointPressed(dragging_);
  }
}

void ControlPointImage::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_ < 0) return;
  const QPointF at = event->position();
  // Small movements of the hand while selecting a point must not shift it. Once the drag distance
  // has been passed, moved_ stays set, so the point can also be brought back close to where it
  // started.
  if (!moved_ && (at - dragAt_).manhattanLength() < QApplication::startDragDistance()) return;
  moved_ = true;
  // The mouse can leave the widget during a drag, so the position is held to its edges before it
  // is converted.
  const QPointF pixel = ImagePixel(QPointF(std::clamp(at.x(), 0.0, double(width())), std::clamp(at.y(), 0.0, double(height()))));
  // The widget's own copy is moved first, since mouseReleaseEvent reads the final position from
  // it. The signal then lets the dialog move the point in the form, and the Refresh that follows
  // sends the form's points back.
  points_[static_cast<std::size_t>(dragging_)].pixelX = pixel.x();
  points_[static_cast<std::size_t>(dragging_)].pixelY = pixel.y();
  update();
  emit PointDragged(dragging_, pixel.x(), pixel.y());
}

void ControlPointImage::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPointF at = event->position();
  if (dragging_ >= 0) {
    const int index = dragging_;
    // Cleared before the signal goes out, so the drag is over by the time the dialog handles the
    // drop.
    dragging_ = -1;
    if (moved_) {
      const ControlPoint& p = points_[static_cast<std::size_t>(index)];
      emit PointDropped(index, p.pixelX, p.pixelY);
    }
    // Releasing over a point that was pressed but not moved ends here, so selecting a point does
    // not also add a new one on top of it.
    return;
  }
  // Letting go outside the image abandons the click, which gives the user a way out after
  // pressing.
  if (at.x() < 0 || at.y() < 0 || at.x() > width() || at.y() > height()) return;
  const QPointF pixel = ImagePixel(at);
  emit Clicked(pixel.x(), pixel.y());
}

CControlPointDialog::CControlPointDialog(ControlPointForm& form, QImage image, common::Prompts& prompts,
                                         common::OpenFileChooser& chooser, QWidget* parent)
    : QDialog(parent), form_(&form), prompts_(&prompts), chooser_(&chooser) {
  setWindowTitle(QStringLiteral("基準点で位置合わせ - ") + ToQString(form.Image().filename().string()));
  // picker_ is read when the question is asked, not when this is built, so a picker set after
  // construction is still used.
  ask_ = [this](const QString& caption, std::optional<std::pair<double, double>> shown)
      -> std::optional<std::pair<double, double>> {
    CControlPointCoordinatesDialog d(caption, shown, *prompts_, this, picker_);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return std::pair{d.Latitude(), d.Longitude()};
  };

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("表示(&Z):"), this));
  zoom_ = new QComboBox(this);
  zoom_->setObjectName("zoom");
  zoom_->addItems({QStringLiteral("1:1"), QStringLiteral("1:2"), QStringLiteral("1:4"), QStringLiteral("1:8")});
  // Relies on the label being the first item added to top; a widget placed before it would be cast
  // to QLabel in its stead.
  static_cast<QLabel*>(top->itemAt(0)->widget())->setBuddy(zoom_);
  top->addWidget(zoom_);
  top->addSpacing(16);
  auto* transformLabel = new QLabel(QStringLiteral("変換(&T):"), this);
  top->addWidget(transformLabel);
  transforms_ = new QComboBox(this);
  transforms_->setObjectName("transform");
  // The enum value is stored as item data, and both the change handler and the initial selection
  // go by that data, so the order of the list is free to change.
  for (const PointTransform t : kAllPointTransforms) {
    transforms_->addItem(ToQString(std::string(TransformCaption(t)) + "（" + std::to_string(MinimumPoints(t)) +
                                   " 点以上）"),
                         static_cast<int>(t));
  }
  transformLabel->setBuddy(transforms_);
  top->addWidget(transforms_);
  top->addStretch(1);
  load_ = new QPushButton(QStringLiteral("基準点ファイルを開く(&L)..."), this);
  load_->setObjectName("load");
  // Qt makes push buttons in a dialog auto-default, and Enter could then open the file chooser.
  load_->setAutoDefault(false);
  top->addWidget(load_);
  layout->addLayout(top);

  auto* hint = new QLabel(QStringLiteral("画像上の位置が分かっている点（図郭の角、経緯線の交点、三角点など）をクリックし、"
                                         "その緯度・経度を入力します。点はドラッグで動かせます。"),
                          this);
  hint->setWordWrap(true);
  layout->addWidget(hint);

  auto* split = new QSplitter(Qt::Vertical, this);
  area_ = new QScrollArea(split);
  area_->setObjectName("imageArea");
  image_ = new ControlPointImage(std::move(image));
  // The scroll area takes ownership of the image widget, which was made without a parent.
  area_->setWidget(image_);
  area_->setWidgetResizable(false);
  area_->setBackgroundRole(QPalette::Dark);
  split->addWidget(area_);

  auto* lower = new QWidget(split);
  auto* lowerLayout = new QVBoxLayout(lower);
  lowerLayout->setContentsMargins(0, 0, 0, 0);
  table_ = new QTableWidget(0, kColumns, lower);
  table_->setObjectName("points");
  table_->setHorizontalHeaderLabels({QStringLiteral("番号"), QStringLiteral("X"), QStringLiteral("Y"),
                                     QStringLiteral("緯度"), QStringLiteral("経度"), QStringLiteral("残差 X"),
                                     QStringLiteral("残差 Y"), QStringLiteral("残差"), QStringLiteral("使用")});
  table_->verticalHeader()->hide();
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table_->horizontalHeader()->setStretchLastSection(true);
  // Wide enough for a residual before there is one.
  table_->horizontalHeader()->setMinimumSectionSize(table_->fontMetrics().horizontalAdvance(QStringLiteral("-0000.00")) + 12);
  lowerLayout->addWidget(table_);
  auto* row = new QHBoxLayout;
  summary_ = new QLabel(lower);
  summary_->setObjectName("summary");
  summary_->setWordWrap(true);
  row->addWidget(summary_, 1);
  residualHeading_ = new QLabel(lower);
  row->addWidget(residualHeading_);
  delete_ = new QPushButton(QStringLiteral("削除(&D)"), lower);
  delete_->setObjectName("delete");
  delete_->setAutoDefault(false);
  row->addWidget(delete_);
  lowerLayout->addLayout(row);
  split->addWidget(lower);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  layout->addWidget(split, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(ToQString(res::text::kWizardFinish));
  buttons->button(QDialogButtonBox::Ok)->setAutoDefault(false);
  buttons->button(QDialogButtonBox::Cancel)->setText(ToQString(res::text::kCancel));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  // The items were added before this connection, so the combo box's own jump to its first entry
  // does not run the handler during construction.
  connect(zoom_, &QComboBox::currentIndexChanged, this, [this](int step) {
    // The point at the middle of the view stays there.
    const QPointF middle = image_->ImagePixel(QPointF(area_->horizontalScrollBar()->value() + area_->viewport()->width() / 2.0,
                                                      area_->verticalScrollBar()->value() + area_->viewport()->height() / 2.0));
    // The middle had to be read before this call, because ImagePixel uses the current step.
    image_->SetZoomStep(step);
    const QPointF at = image_->WidgetPoint(middle.x(), middle.y());
    // Margins of half the viewport bring the point to the centre as far as the scroll range
    // allows. In a view 600 wide scrolled to 400 at 1:1, the middle is image x 700; at 1:2 that is
    // widget x 350, and the view scrolls to 50.
    area_->ensureVisible(int(at.x()), int(at.y()), area_->viewport()->width() / 2, area_->viewport()->height() / 2);
  });
  connect(transforms_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (refreshing_ || index < 0) return;
    form_->SetTransform(static_cast<PointTransform>(transforms_->itemData(index).toInt()));
    Refresh();
  });
  connect(image_, &ControlPointImage::Clicked, this, [this](double x, double y) { AddAt(x, y); });
  connect(image_, &ControlPointImage::PointPressed, this, [this](int index) { SelectPoint(index); });
  // The residuals follow a dragged point as it moves.
  const auto moved = [this](int index, double x, double y) {
    form_->Move(index, x, y);
    Refresh();
  };
  connect(image_, &ControlPointImage::PointDragged, this, moved);
  connect(image_, &ControlPointImage::PointDropped, this, moved);
  connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
    // Refresh restores the selection with refreshing_ set, so the image does not scroll with each
    // step of a drag, as it does when the user picks a row.
    if (refreshing_) return;
    const int index = SelectedRow();
    image_->SetPoints(form_->Points(), form_->Worst(), index);
    if (index >= 0) {
      const ControlPoint& p = form_->Points()[static_cast<std::size_t>(index)];
      const QPointF at = image_->WidgetPoint(p.pixelX, p.pixelY);
      area_->ensureVisible(int(at.x()), int(at.y()), 60, 60);
    }
  });
  connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // itemChanged is also sent when code changes an item, for instance in Refresh, so those
    // signals are dropped, as are changes outside the check box column.
    if (refreshing_ || item->column() != kEnabled) return;
    form_->SetEnabled(item->row(), item->checkState() == Qt::Checked);
    Refresh();
  });
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int r, int) { EditCoordinates(r); });
  connect(delete_, &QPushButton::clicked, this, [this] { DeleteSelected(); });
  connect(load_, &QPushButton::clicked, this, [this] { Load(); });

  // Showing the form's transform must not set it in the form again; the one Refresh needed follows
  // below.
  refreshing_ = true;
  transforms_->setCurrentIndex(transforms_->findData(static_cast<int>(form_->Transform())));
  refreshing_ = false;
  Refresh();
  resize(980, 760);
}

// Selection is by whole single rows, so the selected items share a row and the first one is
// enough.
int CControlPointDialog::SelectedRow() const {
  const QList<QTableWidgetItem*> items = table_->selectedItems();
  return items.isEmpty() ? -1 : items.front()->row();
}

void CControlPointDialog::SelectPoint(int index) {
  if (index < 0 || index >= table_->rowCount()) {
    table_->clearSelection();
  } else {
    table_->selectRow(index);
  }
  // Selecting a row that is already selected sends no itemSelectionChanged, so the image is told
  // here as well.
  image_->SetPoints(form_->Points(), form_->Worst(), SelectedRow());
}

// Rebuilds the table, the summary and the marks from the form; call it after each change to the
// form. The selected row number is taken before the row count changes and set again if that row
// still exists. It is a position, not a point: after a removal it may name another point, which is
// why DeleteSelected selects anew.
void CControlPointDialog::Refresh() {
  const int selected = SelectedRow();
  refreshing_ = true;
  const std::vector<ControlPointForm::Row> rows = form_->Rows();
  table_->setRowCount(static_cast<int>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ControlPointForm::Row& r = rows[i];
    const int row = static_cast<int>(i);
    const std::array<const std::string*, kEnabled> texts = {&r.number,    &r.x,  &r.y,  &r.latitude, &r.longitude,
                                                           &r.dx,        &r.dy, &r.length};
    for (int c = 0; c < kEnabled; ++c) {
      QString text = ToQString(*texts[static_cast<std::size_t>(c)]);
      if (c == kNumber && r.worst) text = QStringLiteral("▲ ") + text;
      auto* item = new QTableWidgetItem(text);
      item->setTextAlignment(c == kNumber ? Qt::AlignCenter : Qt::AlignRight | Qt::AlignVCenter);
      // Red for the worst point comes before gray for one that is switched off.
      if (r.worst) {
        item->setForeground(QColor(200, 0, 0));
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
      } else if (!r.enabled) {
        item->setForeground(QColor(128, 128, 128));
      }
      // The table owns the item from here and deletes the one it replaces.
      table_->setItem(row, c, item);
    }
    auto* on = new QTableWidgetItem;
    on->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    on->setCheckState(r.enabled ? Qt::Checked : Qt::Unchecked);
    table_->setItem(row, kEnabled, on);
  }
  if (selected >= 0 && selected < table_->rowCount()) table_->selectRow(selected);
  refreshing_ = false;
  summary_->setText(ToQString(form_->Summary()));
  const bool fitted = form_->Fit().Fitted();
  // Red text marks a state in which the points give no fit.
  summary_->setStyleSheet(fitted ? QString() : QStringLiteral("color: #b00000"));
  residualHeading_->setText(form_->ResidualsAreLeaveOneOut() ? QStringLiteral("残差は 1 点抜き誤差（ﾋﾟｸｾﾙ）")
                                                             : QStringLiteral("残差はﾋﾟｸｾﾙ"));
  delete_->setEnabled(SelectedRow() >= 0 || !form_->Points().empty());
  image_->SetPoints(form_->Points(), form_->Worst(), SelectedRow());
}

void CControlPointDialog::AddAt(double pixelX, double pixelY) {
  const QString caption = QStringLiteral("基準点 %1（X %2、Y %3）")
                              .arg(form_->Points().size() + 1)
                              .arg(pixelX, 0, 'f', 1)
                              .arg(pixelY, 0, 'f', 1);
  // Checked before the coordinates are asked for, so the user does not type them in vain. The
  // caption above already carries the number the new point would get: 4 when there are three.
  if (form_->Points().size() >= static_cast<std::size_t>(kMaxControlPoints)) {
    prompts_->Show(common::FormatText("基準点は %1!s! 点までです。", {std::to_string(kMaxControlPoints)}),
                   common::PromptIcon::kWarning);
    return;
  }
  const std::optional<std::pair<double, double>> place = ask_(caption, std::nullopt);
  if (!place) return;
  const int index = form_->Add(pixelX, pixelY, place->first, place->second);
  // A negative index means that the form did not take the point; there is then no row to select
  // and the table stays as it is.
  if (index < 0) {
    prompts_->Show("画像の外には基準点を置けません。", common::PromptIcon::kWarning);
    return;
  }
  Refresh();
  SelectPoint(index);
}

void CControlPointDialog::EditCoordinates(int index) {
  if (index < 0 || index >= static_cast<int>(form_->Points().size())) return;
  const ControlPoint& p = form_->Points()[static_cast<std::size_t>(index)];
  const QString caption = QStringLiteral("基準点 %1（X %2、Y %3）")
                              .arg(index + 1)
                              .arg(p.pixelX, 0, 'f', 1)
                              .arg(p.pixelY, 0, 'f', 1);
  const std::optional<std::pair<double, double>> place = ask_(caption, std::pair{p.latitude, p.longitude});
  if (!place) return;
  form_->SetCoordinates(index, place->first, place->second);
  Refresh();
}

void CControlPointDialog::DeleteSelected() {
  const int index = SelectedRow();
  // The button is enabled whenever there are points, so a click can come with no row selected.
  if (index < 0) return;
  form_->Remove(index);
  Refresh();
  // Selects the point that moved up into the gap, so Delete can be pressed repeatedly. After
  // removing the last of five, index 4, it is the new last, 3; after removing a single point the
  // result is -1, which clears the selection.
  SelectPoint(std::min(index, static_cast<int>(form_->Points().size()) - 1));
}

void CControlPointDialog::Load() {
  common::OpenFileRequest request;
  request.title = "基準点ファイルを開く";
  request.filter = "基準点ファイル (*.points;*.map)|*.points;*.map|すべてのファイル (*.*)|*.*|";
  request.initialPath = form_->Image().parent_path().string();
  const std::optional<common::OpenFileChoice> choice = chooser_->ChooseOpenFile(request);
  if (!choice) return;
  const std::string problem = form_->Load(choice->path);
  // An empty string from Load means success; otherwise it holds the reason to show.
  if (!problem.empty()) {
    prompts_->Show("基準点を読み込めません。\n" + problem, common::PromptIcon::kWarning);
    return;
  }
  Refresh();
}

void CControlPointDialog::keyPressEvent(QKeyEvent* event) {
  // Delete removes a point while the table has the focus. Other keys go on to QDialog, which
  // handles Escape and Enter.
  if (event->key() == Qt::Key_Delete && table_->hasFocus()) {
    DeleteSelected();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CControlPointDialog::accept() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ControlPointForm::Finished finished = form_->Finish();
  // The wait cursor is taken off before a prompt can appear.
  QApplication::restoreOverrideCursor();
  // Without a placement the dialog stays open with the message, so the points can be corrected. A
  // warning, in contrast, is shown and the dialog still closes with the placement, stored first
  // because Run reads it after exec.
  if (!finished.placed) {
    prompts_->Show(finished.message, common::PromptIcon::kWarning);
    return;
  }
  if (!finished.warning.empty()) prompts_->Show(finished.warning, common::PromptIcon::kWarning);
  placed_ = std::move(finished.placed);
  QDialog::accept();
}

// Cancel, Escape and the window's close button all arrive here, since QDialog turns a close into a
// reject. Any answer but Yes keeps the dialog open with its points.
void CControlPointDialog::reject() {
  if (form_->Changed() &&
      prompts_->Ask("基準点の変更は保存されていません。破棄して閉じますか？", common::PromptIcon::kWarning) !=
          common::PromptAnswer::kYes) {
    return;
  }
  QDialog::reject();
}

std::optional<PlacedImage> QtControlPointDialogRunner::Run(const std::filesystem::path& image,
                                                           const std::optional<PointPlacement>& start) {
  QImage shown;
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::string why;
    try {
      // The picture stays in the canvas it is drawn into, which the image
      // owns from then on: a scan of tens of megapixels is not copied.
      std::unique_ptr<imaging::Canvas> canvas;
      {
        // The bitmap lives in this inner block, so the decoded copy is released once it has been
        // drawn into the canvas.
        const imaging::Bitmap bitmap = imaging::ImageDecoder::Shared().DecodeFile(image);
        canvas = std::make_unique<imaging::Canvas>(bitmap.Width(), bitmap.Height(), imaging::kWhite);
        canvas->DrawBitmap(bitmap, {0, 0});
      }
      // From here the image's cleanup function deletes the canvas, when the last QImage sharing
      // these pixels goes. The stride is multiplied by four because QImage counts bytes per line:
      // 1000 becomes 4000.
      imaging::Canvas* owned = canvas.release();
      shown = QImage(
          reinterpret_cast<uchar*>(owned->Pixels()), owned->Width(), owned->Height(),
          static_cast<qsizetype>(owned->Stride() * sizeof(std::uint32_t)), QImage::Format_RGB32,
          [](void* c) { delete static_cast<imaging::Canvas*>(c); }, owned);
    } catch (const std::exception& e) {
      why = e.what();
    }
    QApplication::restoreOverrideCursor();
    // A decoding error leaves the image null, with its text in why. The cursor is already restored
    // when the message appears.
    if (shown.isNull()) {
      prompts_->Show(common::FormatText(res::text::kOpenFailed, {image.string(), why}), common::PromptIcon::kError);
      return std::nullopt;
    }
  }
  // An image no placement could warp is told before any point is clicked.
  if (const std::string problem = port_->WarpProblem(image, {shown.width(), shown.height()}); !problem.empty()) {
    prompts_->Show("この画像は基準点で位置合わせできません。\n" + problem, common::PromptIcon::kError);
    return std::nullopt;
  }
  ControlPointForm form(*port_, image, {shown.width(), shown.height()});
  // Points that cannot be read are no reason to stop: the user is warned and the dialog opens all
  // the same.
  if (const std::string problem = form.Start(start); !problem.empty()) {
    prompts_->Show("画像の横の基準点を読み込めません。\n" + problem, common::PromptIcon::kWarning);
  }
  // Over the window that runs it: the wizard when it is open.
  QWidget* parent = QApplication::activeModalWidget() != nullptr ? QApplication::activeModalWidget() : parent_;
  // The dialog keeps a pointer to the form, which is declared before it and therefore outlives it.
  // The image is moved in after its size has been given to the form.
  CControlPointDialog dialog(form, std::move(shown), *prompts_, *chooser_, parent);
  dialog.SetPicker(picker_);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Placed();
}

}  // namespace tessel
