/*
 * Builds the widget in which two corners are typed as latitude and longitude, and moves the texts
 * in and out as one array. The constructor files each edit in fields_ under the number of its
 * CornerField; Texts, SetTexts and Field index by that same number, so the enum's values tie
 * widgets and texts together. Nothing is parsed or checked here: a caller that refuses a text can
 * send the user back to it with FocusField.
 */
#include "tessel/dialogs/qt/corner_entry.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "common/qt/qt_text.h"
#include "tessel/res/strings.h"

namespace tessel {
namespace {

using F = CornerField;
namespace text = res::text;

struct Row {
  std::string_view label;
  CornerField degrees;
  CornerField minutes;
  CornerField seconds;
};

// Wide enough for "-180" and for seconds such as 35.999999999967258.
constexpr int kDegreeWidth = 48;
constexpr int kMinuteWidth = 36;
constexpr int kSecondWidth = 190;

}  // namespace

QString ControlName(res::ControlId id) { return QStringLiteral("control%1").arg(static_cast<int>(id)); }

CornerEntry::CornerEntry(std::string_view layerLabel, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  // Builds one corner's box. A field named in neither call below would leave its slot of fields_
  // null, and Texts and SetTexts go through the slots without a test.
  const auto addGroup = [&](std::string_view title, const Row& latitude, const Row& longitude) {
    auto* group = new QGroupBox(common::ToQString(title), this);
    auto* grid = new QGridLayout(group);
    int line = 0;
    for (const Row& row : {latitude, longitude}) {
      grid->addWidget(new QLabel(common::ToQString(row.label), group), line, 0);
      const std::array<std::pair<CornerField, std::string_view>, 3> parts = {
          {{row.degrees, text::kDegreeMark}, {row.minutes, text::kMinuteMark}, {row.seconds, text::kSecondMark}}};
      // Column 0 has the row's label, so the edits land in columns 1, 3 and 5 and their marks in
      // 2, 4 and 6. The empty column 7 takes the spare width.
      int column = 1;
      for (const auto& [field, mark] : parts) {
        auto* edit = new QLineEdit(group);
        edit->setAlignment(Qt::AlignRight);
        edit->setObjectName(ControlName(CornerFieldControl(field)));
        const FieldRange range = CornerFieldRange(field);
        // The kind is asked first, so a real-valued field gets the wide edit wherever it stands in
        // the row.
        edit->setFixedWidth(range.kind == FieldKind::kReal ? kSecondWidth
                            : field == row.degrees        ? kDegreeWidth
                                                          : kMinuteWidth);
        fields_[static_cast<int>(field)] = edit;
        grid->addWidget(edit, line, column++);
        grid->addWidget(new QLabel(common::ToQString(mark), group), line, column++);
      }
      ++line;
    }
    grid->setColumnStretch(7, 1);
    layout->addWidget(group);
  };
  addGroup(text::kTopLeftGroup,
           {text::kLatitude, F::kTopLeftLatitudeDegrees, F::kTopLeftLatitudeMinutes, F::kTopLeftLatitudeSeconds},
           {text::kLongitude, F::kTopLeftLongitudeDegrees, F::kTopLeftLongitudeMinutes, F::kTopLeftLongitudeSeconds});
  addGroup(text::kBottomRightGroup,
           {text::kLatitude, F::kBottomRightLatitudeDegrees, F::kBottomRightLatitudeMinutes,
            F::kBottomRightLatitudeSeconds},
           {text::kLongitude, F::kBottomRightLongitudeDegrees, F::kBottomRightLongitudeMinutes,
            F::kBottomRightLongitudeSeconds});

  auto* lists = new QHBoxLayout;
  auto* layerLabelWidget = new QLabel(common::ToQString(layerLabel), this);
  layers_ = new QComboBox(this);
  layers_->setObjectName(ControlName(res::ControlId::kWizardLayerList));
  for (std::string_view item : text::kLayerItems) layers_->addItem(common::ToQString(item));
  layerLabelWidget->setBuddy(layers_);
  lists->addWidget(layerLabelWidget);
  lists->addWidget(layers_);
  lists->addStretch(1);

  // The colour list is kept, hidden and disabled: the wizard still reads it.
  auto* colourLabel = new QLabel(common::ToQString(text::kColourLabel), this);
  colours_ = new QComboBox(this);
  colours_->setObjectName(ControlName(res::ControlId::kWizardColourList));
  for (std::string_view item : text::kColourItems) colours_->addItem(common::ToQString(item));
  colourLabel->setBuddy(colours_);
  // The casts give both entries one type, which the braced list needs. An explicit hide holds even
  // when the parent is shown later.
  for (QWidget* hidden : {static_cast<QWidget*>(colourLabel), static_cast<QWidget*>(colours_)}) {
    hidden->setVisible(false);
    hidden->setEnabled(false);
    lists->addWidget(hidden);
  }
  layout->addLayout(lists);
}

CornerTexts CornerEntry::Texts() const {
  CornerTexts texts;
  for (int i = 0; i < kCornerFieldCount; ++i) texts[i] = common::ToUtf8(fields_[i]->text());
  return texts;
}

void CornerEntry::SetTexts(const CornerTexts& texts) {
  for (int i = 0; i < kCornerFieldCount; ++i) fields_[i]->setText(common::ToQString(texts[i]));
}

void CornerEntry::FocusField(CornerField field) {
  QLineEdit* edit = Field(field);
  edit->setFocus(Qt::OtherFocusReason);
  // Focus given from code does not select the text as Tab does; selected here, it is replaced by
  // the next typing.
  edit->selectAll();
}

}  // namespace tessel
