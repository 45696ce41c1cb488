#pragma once
// The wizard's image placement answered with GDAL: the image's own
// georeference; a projected or rotated one is then read warped on demand.

#include "tessel/dialogs/image_placement.h"

namespace tessel {

class GdalImagePlacement : public ImagePlacementPort {
 public:
  ImagePlacement Place(const std::filesystem::path& image) override;
};

}  // namespace tessel
