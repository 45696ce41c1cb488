#pragma once
// The map information dialog without its window: the texts and the layer it
// shows for a map, and OK, which reads the twelve fields in the dialog's
// order and only then writes the corners and the layer into the map.
//
// Unlike the wizard it makes no check of the whole values: corners beyond
// ±90 or ±180, in the wrong order or equal are written as typed (the map's
// conversions between pixels and coordinates guard against equal corners).
// What the map already holds is never refused: a field left as the dialog
// showed it is not checked, and a coordinate left whole keeps its value to
// the last bit, so that OK on an unchanged dialog changes nothing.

#include <optional>

#include "tessel/dialogs/corner_fields.h"
#include "tessel/map/map_source.h"

namespace tessel {

class MapInfoForm {
 public:
  // The map outlives the form.
  explicit MapInfoForm(CMapSource& map);

  // What the dialog shows when it opens.
  const CornerTexts& InitialTexts() const { return initialTexts_; }
  int InitialLayerIndex() const { return initialLayerIndex_; }

  // OK: the first refused field, with nothing changed, or nothing after the
  // map took the corners and the layer (0 without a selection).
  std::optional<FieldRefusal> Apply(const CornerTexts& texts, int layerIndex);

 private:
  CMapSource* map_;  // not owned
  GeoCorners initialCorners_;
  CornerTexts initialTexts_;
  int initialLayerIndex_ = -1;
};

// The dialog as the map information command runs it; true when it closed
// with OK, after the form applied the values.
class MapInfoDialogRunner {
 public:
  virtual ~MapInfoDialogRunner() = default;
  virtual bool Run(MapInfoForm& form) = 0;
};

}  // namespace tessel
