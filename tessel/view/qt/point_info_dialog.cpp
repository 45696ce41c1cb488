/*
 * Builds the whole dialog in its constructor: it chooses the font, derives the size of a dialog
 * unit from it, places the button and labels at fixed positions and freezes the window's size.
 * That order matters, since placing a control reads the measured base sizes. Captions are
 * anonymous, while value labels are named after their control ids so that they can be looked up
 * later.
 */
#include "tessel/view/qt/point_info_dialog.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include "common/qt/dialog_frame.h"
#include "common/qt/qt_text.h"
#include "tessel/res/control_ids.h"
#include "tessel/res/strings.h"

namespace tessel {
namespace {

using Id = res::ControlId;
namespace text = res::text;

constexpr int kWidth = 159;   // the dialog, in dialog units
constexpr int kHeight = 116;
constexpr int kLineHeight = 8;

// Shared by AddText and Control, so that both build the same name: 1025 gives "control1025".
QString ObjectName(int id) { return QStringLiteral("control%1").arg(id); }

}  // namespace

CPointInfoDialog::CPointInfoDialog(const PointInfoTexts& texts, QWidget* parent) : QDialog(parent) {
  setWindowTitle(common::ToQString(text::kPointInfoCaption));
  // The resource's font first; where it is missing, the nearest Japanese
  // proportional face the system has.
  QFont font;
  font.setFamilies({common::ToQString(text::kDialogFont), QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"),
                    QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic")});
  font.setPointSize(9);
  // Set before any label is made, as AddText measures its text in the font inherited from the
  // dialog.
  setFont(font);
  // Dialog units as the old window system measured them: a quarter of the
  // average width of the Latin letters and an eighth of the height.
  const QFontMetrics metrics(font);
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // The 52 letters divided by 26 give twice the average width, and adding 1 before halving rounds
  // to the nearest pixel: 338 gives 13, then 7.
  baseX_ = std::max(1, (metrics.horizontalAdvance(letters) / 26 + 1) / 2);
  baseY_ = std::max(1, metrics.height());

  auto* close = new QPushButton(common::ToQString(text::kPointInfoClose), this);
  close->setObjectName(QStringLiteral("control2"));
  close->setGeometry(Place(55, 95, 50, 14));
  close->setDefault(true);
  // Closing ends in a rejected result, the same as pressing Escape.
  connect(close, &QPushButton::clicked, this, &QDialog::reject);

  const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
  const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
  AddLabel(text::kPointKindLabel, 7, 7, 35);
  AddText(Id::kPointKind, texts.kind, 48, 7, 104, left);
  AddLabel(text::kPointNameLabel, 7, 21, 26);
  AddText(Id::kPointName, texts.pointName, 40, 21, 112, left);

  AddLabel(text::kLatitude, 7, 34, 15);
  // The field ends at 35 + 17 = 52, just before the degree mark at 54; right alignment keeps the
  // digits next to it.
  AddText(Id::kPointLatitudeDegrees, texts.latitudeDegrees, 35, 34, 17, right);
  AddLabel(text::kDegreeMark, 54, 34, 8);
  AddText(Id::kPointLatitudeMinutes, texts.latitudeMinutes, 60, 34, 10, right);
  AddLabel(text::kPointMinuteMark, 73, 34, 8);
  AddText(Id::kPointLatitudeSeconds, texts.latitudeSeconds, 80, 34, 23, right);
  AddLabel(text::kPointSecondMark, 105, 34, 8);

  AddLabel(text::kLongitude, 7, 45, 15);
  AddText(Id::kPointLongitudeDegrees, texts.longitudeDegrees, 35, 45, 17, right);
  AddLabel(text::kDegreeMark, 54, 45, 8);
  AddText(Id::kPointLongitudeMinutes, texts.longitudeMinutes, 60, 45, 10, right);
  AddLabel(text::kPointMinuteMark, 73, 45, 8);
  AddText(Id::kPointLongitudeSeconds, texts.longitudeSeconds, 80, 45, 23, right);
  AddLabel(text::kPointSecondMark, 105, 45, 8);

  AddLabel(text::kPointAltitudeLabel, 7, 56, 15);
  AddText(Id::kPointAltitude, texts.altitude, 26, 56, 26, right);
  // Made even when the unit is empty, so Control finds a label for it whatever the place.
  AddText(Id::kPointAltitudeUnit, texts.altitudeUnit, 54, 56, 39, left);
  AddLabel(text::kPointSpeedLabel, 7, 67, 15);
  AddText(Id::kPointSpeed, texts.speed, 26, 67, 26, right);
  AddText(Id::kPointSpeedUnit, texts.speedUnit, 54, 67, 16, left);
  AddLabel(text::kPointRecordTimeLabel, 7, 78, 28);
  AddText(Id::kPointRecordTime, texts.recordTime, 40, 78, 112, left);

  setFixedSize(Place(0, 0, kWidth, kHeight).size());
  common::FixDialogFrame(*this);
}

// Multiplies before dividing to keep the fraction until the end: with baseX_ 7, 35 units give 245
// / 4 = 61 pixels. Each value is rounded down on its own.
QRect CPointInfoDialog::Place(int x, int y, int width, int height) const {
  return QRect(x * baseX_ / 4, y * baseY_ / 8, width * baseX_ / 4, height * baseY_ / 8);
}

QLabel* CPointInfoDialog::AddText(res::ControlId id, const std::string& value, int x, int y, int width, Qt::Alignment alignment) {
  auto* label = new QLabel(common::ToQString(value), this);
  label->setObjectName(ObjectName(static_cast<int>(id)));
  label->setAlignment(alignment);
  // Otherwise Qt would guess the format and could render a value that looks like markup as rich
  // text.
  label->setTextFormat(Qt::PlainText);
  // A text wider than its place, in a font wider than the old one, grows
  // away from the side it is aligned to rather than losing its digits.
  QRect place = Place(x, y, width, kLineHeight);
  const int needed = label->sizeHint().width();
  if (needed > place.width()) {
    if (alignment.testFlag(Qt::AlignRight)) {
      // QRect's right() is the last pixel inside, hence the + 1. A place from 61 to 89 that needs
      // 35 pixels gets its left edge at 55, and the right edge stays put.
      place.setLeft(place.right() + 1 - needed);
    } else {
      place.setWidth(needed);
    }
  }
  label->setGeometry(place);
  return label;
}

// Unlike AddText, sets no object name and keeps the given width even if the caption needs more.
void CPointInfoDialog::AddLabel(std::string_view value, int x, int y, int width) {
  auto* label = new QLabel(common::ToQString(value), this);
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(Place(x, y, width, kLineHeight));
}

// Null also for the close button's number, since that control is no QLabel.
QLabel* CPointInfoDialog::Control(int id) const { return findChild<QLabel*>(ObjectName(id)); }

}  // namespace tessel
