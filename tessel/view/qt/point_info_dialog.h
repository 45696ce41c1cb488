#pragma once
// The point-information dialog: what the editor knows about one place of
// the map, in thirteen texts, laid out in the dialog units of the old
// resource so that it keeps its look. It only shows; its one button closes.

#include <QDialog>

#include <string>
#include <string_view>

#include "tessel/res/control_ids.h"
#include "tessel/view/point_info.h"

class QLabel;

namespace tessel {

class CPointInfoDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CPointInfoDialog(const PointInfoTexts& texts, QWidget* parent = nullptr);

  // The label of a numbered control (1025 to 1037), or null; for tests.
  QLabel* Control(int id) const;

 private:
  // Dialog units of the dialog's font to pixels.
  QRect Place(int x, int y, int width, int height) const;
  QLabel* AddText(res::ControlId id, const std::string& text, int x, int y, int width, Qt::Alignment alignment);
  void AddLabel(std::string_view text, int x, int y, int width);

  int baseX_ = 6;   // the font's average character width
  int baseY_ = 12;  // the font's height
};

}  // namespace tessel
