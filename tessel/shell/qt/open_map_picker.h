#pragma once
// The map open in the editor as the control-point dialog takes places from
// it: the map shown around the view's middle in a window of its own, where
// a click gives the place.

#include <QWidget>

#include "tessel/dialogs/control_point_port.h"
#include "tessel/document/tessel_doc.h"

namespace tessel {

class QtOpenMapPicker : public OpenMapPicker {
 public:
  // The document outlives the picker; the window opens over the one active.
  QtOpenMapPicker(CTesselDoc& document, QWidget* mainWindow) : document_(&document), mainWindow_(mainWindow) {}
  bool HasMap() const override;
  std::optional<std::pair<double, double>> Pick(const std::string& caption) override;

 private:
  CTesselDoc* document_;  // not owned
  QWidget* mainWindow_;   // not owned
};

}  // namespace tessel
