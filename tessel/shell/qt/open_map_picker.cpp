/*
 * Lets the user pick a place on the open map in a modal window. The pick comes back empty when no
 * map is open or the window is dismissed.
 */
#include "tessel/shell/qt/open_map_picker.h"

#include <QApplication>

#include "tessel/view/qt/map_place_dialog.h"

namespace tessel {

bool QtOpenMapPicker::HasMap() const { return document_->Map() != nullptr; }

std::optional<std::pair<double, double>> QtOpenMapPicker::Pick(const std::string& caption) {
  CCombinedMap* map = document_->Map();
  if (map == nullptr) return std::nullopt;
  // Where the user looked last: the middle of the view's window.
  imaging::Point centre{0, 0};
  if (const ViewPort* view = document_->View()) {
    const imaging::Point scroll = view->ScrollPosition();
    const QSize window = mainWindow_ != nullptr ? mainWindow_->size() : QSize();
    centre = {scroll.x + window.width() / 2, scroll.y + window.height() / 2};
  }
  // When a modal dialog asks for the place, the window takes that dialog as its parent and so
  // stacks above it.
  QWidget* over = QApplication::activeModalWidget() != nullptr ? QApplication::activeModalWidget() : mainWindow_;
  CMapPlaceDialog dialog(*map, centre, caption, over);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Place();
}

}  // namespace tessel
