/*
 * Keeps the corners, their texts and the layer index as the map had them when the form was made,
 * so that OK can tell edited fields from untouched ones.
 */
#include "tessel/dialogs/map_info_form.h"

namespace tessel {

MapInfoForm::MapInfoForm(CMapSource& map)
    : map_(&map),
      initialCorners_(map.GetCorners()),
      initialTexts_(CornerTextsFor(initialCorners_)),
      initialLayerIndex_(LayerListIndex(map.GetLayer())) {}

std::optional<FieldRefusal> MapInfoForm::Apply(const CornerTexts& texts, int layerIndex) {
  CornerReading reading = ReadEditedCornerFields(texts, initialTexts_, initialCorners_, CornerFieldOrder::kMapInfo);
  // Both setters come after this return.
  if (reading.refusal) return reading.refusal;
  map_->SetCorners(*reading.corners);
  map_->SetLayer(LayerFromListIndex(layerIndex));
  return std::nullopt;
}

}  // namespace tessel
