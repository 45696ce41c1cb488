#pragma once
// The control-point dialog: the image at 1:1 or reduced, where a click adds
// a point and a drag moves one, the table of the points with their
// residuals, the transformation, and the RMS error kept current; Finish
// places the image. Everything it decides is the ControlPointForm's.

#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QWidget>

#include <array>
#include <optional>

#include "common/open_file_chooser.h"
#include "common/prompts.h"
#include "tessel/dialogs/control_point_form.h"

namespace tessel {

// The latitude and longitude of a point, as decimal degrees or degrees,
// minutes and seconds.
class CControlPointCoordinatesDialog : public QDialog {
  Q_OBJECT
 public:
  // With a picker that has a map, a button takes the place from a click on
  // the open map; the picker outlives the dialog.
  CControlPointCoordinatesDialog(const QString& caption, std::optional<std::pair<double, double>> shown,
                                 common::Prompts& prompts, QWidget* parent = nullptr,
                                 OpenMapPicker* picker = nullptr);
  void accept() override;
  double Latitude() const { return latitude_; }
  double Longitude() const { return longitude_; }
  QLineEdit* LatitudeEdit() const { return latitudeEdit_; }
  QLineEdit* LongitudeEdit() const { return longitudeEdit_; }
  // "開いている地図で指定..."; null without a map to pick from.
  QPushButton* PickButton() const { return pick_; }

 private:
  common::Prompts* prompts_;  // not owned
  QPushButton* pick_ = nullptr;
  QLineEdit* latitudeEdit_ = nullptr;
  QLineEdit* longitudeEdit_ = nullptr;
  double latitude_ = 0.0;
  double longitude_ = 0.0;
};

// The image with the points marked on it; clicks and drags go to the dialog.
class ControlPointImage : public QWidget {
  Q_OBJECT
 public:
  explicit ControlPointImage(QImage image, QWidget* parent = nullptr);
  // Zoom steps as ControlPointZoomDivisor counts them.
  void SetZoomStep(int step);
  int ZoomStep() const { return step_; }
  void SetPoints(std::vector<ControlPoint> points, int worst, int selected);
  // The image's pixel under a point of the widget, and back.
  QPointF ImagePixel(QPointF widget) const;
  QPointF WidgetPoint(double pixelX, double pixelY) const;
  QSize sizeHint() const override;

 signals:
  void Clicked(double pixelX, double pixelY);         // not on a point
  void PointPressed(int index);                       // a point picked up
  void PointDragged(int index, double pixelX, double pixelY);  // moved while held
  void PointDropped(int index, double pixelX, double pixelY);  // and put down elsewhere

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int PointAt(QPointF widget) const;

  QImage image_;
  std::array<QImage, kControlPointZoomSteps> reduced_;  // made when first shown
  int step_ = 0;
  std::vector<ControlPoint> points_;
  int worst_ = -1;
  int selected_ = -1;
  int dragging_ = -1;
  QPointF dragAt_;
  bool moved_ = false;
};

class CControlPointDialog : public QDialog {
  Q_OBJECT
 public:
  // The form, the prompts and the chooser outlive the dialog.
  CControlPointDialog(ControlPointForm& form, QImage image, common::Prompts& prompts,
                      common::OpenFileChooser& chooser, QWidget* parent = nullptr);
  void accept() override;
  // Points clicked and not placed are not dropped without asking.
  void reject() override;
  // After an accepted run: what Finish placed.
  const std::optional<PlacedImage>& Placed() const { return placed_; }

  ControlPointImage* Image() const { return image_; }
  QScrollArea* ImageArea() const { return area_; }
  QTableWidget* Table() const { return table_; }
  QComboBox* Transforms() const { return transforms_; }
  QComboBox* Zoom() const { return zoom_; }
  QLabel* SummaryLine() const { return summary_; }
  QPushButton* DeleteButton() const { return delete_; }
  QPushButton* LoadButton() const { return load_; }
  // Selects a point (-1: none), as a click on its row does.
  void SelectPoint(int index);
  // The coordinates are asked for a new point through this, so that tests
  // can answer; by default the coordinates dialog.
  using CoordinateAsker =
      std::function<std::optional<std::pair<double, double>>(const QString& caption,
                                                              std::optional<std::pair<double, double>> shown)>;
  void SetCoordinateAsker(CoordinateAsker asker) { ask_ = std::move(asker); }
  // The open map the coordinates dialog may take a place from (null: none);
  // it outlives the dialog.
  void SetPicker(OpenMapPicker* picker) { picker_ = picker; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void AddAt(double pixelX, double pixelY);
  void EditCoordinates(int index);
  void DeleteSelected();
  void Load();
  void Refresh();
  int SelectedRow() const;

  ControlPointForm* form_;          // not owned
  common::Prompts* prompts_;        // not owned
  common::OpenFileChooser* chooser_;  // not owned
  CoordinateAsker ask_;
  OpenMapPicker* picker_ = nullptr;  // not owned
  ControlPointImage* image_ = nullptr;
  QScrollArea* area_ = nullptr;
  QTableWidget* table_ = nullptr;
  QComboBox* transforms_ = nullptr;
  QComboBox* zoom_ = nullptr;
  QLabel* summary_ = nullptr;
  QLabel* residualHeading_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* load_ = nullptr;
  bool refreshing_ = false;
  std::optional<PlacedImage> placed_;
};

// The dialog as the wizard and the tools command run it: the image is
// decoded for the dialog, its points are fitted and placed through the port.
class QtControlPointDialogRunner : public ControlPointDialogRunner {
 public:
  // Everything given outlives the runner.
  QtControlPointDialogRunner(ControlPointPort& port, common::Prompts& prompts, common::OpenFileChooser& chooser,
                             QWidget* parent)
      : port_(&port), prompts_(&prompts), chooser_(&chooser), parent_(parent) {}
  std::optional<PlacedImage> Run(const std::filesystem::path& image,
                                 const std::optional<PointPlacement>& start) override;
  // The map open in the editor, to take points' places from (null: none);
  // it outlives the runner.
  void SetPicker(OpenMapPicker* picker) { picker_ = picker; }

 private:
  ControlPointPort* port_;            // not owned
  common::Prompts* prompts_;          // not owned
  common::OpenFileChooser* chooser_;  // not owned
  QWidget* parent_;                   // not owned
  OpenMapPicker* picker_ = nullptr;   // not owned
};

}  // namespace tessel
