#pragma once
// The small dialogs of the GIS rasters: the zoom level of a raster that has
// several, the area of one too large for a map, and the tile server's
// address, zoom level and area. They only ask; the program opens the raster.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <optional>
#include <string>
#include <vector>

#include "tessel/map/map_source.h"

namespace tessel {

// "ズームレベル": the levels from the most detailed, that one chosen first.
class CZoomLevelDialog : public QDialog {
  Q_OBJECT
 public:
  CZoomLevelDialog(const std::string& name, const std::vector<int>& levels, QWidget* parent = nullptr);
  int Level() const;
  QComboBox* Levels() const { return levels_; }

 private:
  QComboBox* levels_ = nullptr;
};

// The four edges of an area in decimal degrees, as the dialogs take them.
class GeoAreaFields : public QWidget {
  Q_OBJECT
 public:
  explicit GeoAreaFields(QWidget* parent = nullptr);
  void Set(const GeoCorners& area);
  // The area, or nothing when a field is no number or the edges are in the
  // wrong order (the field at fault gets the focus).
  std::optional<GeoCorners> Area();
  QLineEdit* North() const { return north_; }
  QLineEdit* West() const { return west_; }
  QLineEdit* South() const { return south_; }
  QLineEdit* East() const { return east_; }

 private:
  QLineEdit* north_ = nullptr;
  QLineEdit* west_ = nullptr;
  QLineEdit* south_ = nullptr;
  QLineEdit* east_ = nullptr;
};

// "読み込む範囲": the part of a raster too large for a map.
class CRasterAreaDialog : public QDialog {
  Q_OBJECT
 public:
  CRasterAreaDialog(const std::string& text, const std::optional<GeoCorners>& proposal, QWidget* parent = nullptr);
  void accept() override;
  GeoCorners Area() const { return area_; }
  GeoAreaFields* Fields() const { return fields_; }

 private:
  GeoAreaFields* fields_ = nullptr;
  GeoCorners area_;
};

// What the tile server dialog ends with.
struct TileServerChoice {
  std::string urlTemplate;
  int zoom = 14;
  GeoCorners area;
  bool offline = false;
};

// A region the area can be taken from: the selection of the open map, or
// one of the saved regions.
struct NamedArea {
  std::string name;
  GeoCorners area;
};

// "タイルサーバーから地図を作成".
class CTileServerDialog : public QDialog {
  Q_OBJECT
 public:
  // areas: the open map's selection first (when there is one) and the saved
  // regions, offered to fill the area.
  CTileServerDialog(const TileServerChoice& last, const std::vector<NamedArea>& areas, QWidget* parent = nullptr);
  void accept() override;
  TileServerChoice Choice() const { return choice_; }
  QLineEdit* Url() const { return url_; }
  QSpinBox* Zoom() const { return zoom_; }
  GeoAreaFields* Fields() const { return fields_; }
  QComboBox* Areas() const { return areas_; }
  QCheckBox* Offline() const { return offline_; }

 private:
  QLineEdit* url_ = nullptr;
  QSpinBox* zoom_ = nullptr;
  GeoAreaFields* fields_ = nullptr;
  QComboBox* areas_ = nullptr;
  QCheckBox* offline_ = nullptr;
  std::vector<NamedArea> named_;
  TileServerChoice choice_;
};

}  // namespace tessel
