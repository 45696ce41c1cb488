#pragma once
// The corner fields of the wizard's corner page and of the map information
// dialog: a group per corner with a latitude and a longitude row of degrees,
// minutes and seconds, the layer list with its label, and the colour list,
// which is there but hidden and disabled.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <array>
#include <string_view>

#include "tessel/dialogs/corner_fields.h"

namespace tessel {

class CornerEntry : public QWidget {
  Q_OBJECT

 public:
  CornerEntry(std::string_view layerLabel, QWidget* parent = nullptr);

  CornerTexts Texts() const;
  void SetTexts(const CornerTexts& texts);
  // -1 for no selection.
  int LayerIndex() const { return layers_->currentIndex(); }
  void SetLayerIndex(int index) { layers_->setCurrentIndex(index); }
  int ColourIndex() const { return colours_->currentIndex(); }
  void SetColourIndex(int index) { colours_->setCurrentIndex(index); }

  QLineEdit* Field(CornerField field) const { return fields_[static_cast<int>(field)]; }
  QComboBox* LayerList() const { return layers_; }
  QComboBox* ColourList() const { return colours_; }
  // Puts the focus in the field and selects its text, as after a refusal.
  void FocusField(CornerField field);

 private:
  std::array<QLineEdit*, kCornerFieldCount> fields_{};
  QComboBox* layers_ = nullptr;
  QComboBox* colours_ = nullptr;
};

// The object name of a numbered control: "control1014".
QString ControlName(res::ControlId id);

}  // namespace tessel
