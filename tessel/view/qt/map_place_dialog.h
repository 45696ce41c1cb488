#pragma once
// A place picked on a map: the map drawn at its own scale in a scrolling
// window, where a click gives the latitude and longitude of the pixel under
// it. The control-point dialog takes a point's coordinates so from the map
// open in the editor.

#include <QDialog>
#include <QScrollArea>
#include <QWidget>

#include <optional>
#include <string>
#include <utility>

#include "imaging/geometry.h"
#include "tessel/map/map_source.h"

namespace tessel {

// The map's pixels, drawn as they are exposed; a click says where.
class MapPlaceWidget : public QWidget {
  Q_OBJECT
 public:
  // The map outlives the widget.
  explicit MapPlaceWidget(CMapSource& map, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 signals:
  void Clicked(int mapX, int mapY);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  CMapSource* map_;  // not owned
};

class CMapPlaceDialog : public QDialog {
  Q_OBJECT
 public:
  // Shows the map around the pixel centre; the map outlives the dialog.
  CMapPlaceDialog(CMapSource& map, imaging::Point centre, const std::string& caption, QWidget* parent = nullptr);
  // The latitude and longitude clicked, once the dialog was accepted.
  const std::optional<std::pair<double, double>>& Place() const { return place_; }
  MapPlaceWidget* MapWidget() const { return widget_; }
  QScrollArea* Area() const { return area_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  CMapSource* map_;  // not owned
  imaging::Point centre_;
  MapPlaceWidget* widget_ = nullptr;
  QScrollArea* area_ = nullptr;
  std::optional<std::pair<double, double>> place_;
  bool centred_ = false;
};

}  // namespace tessel
