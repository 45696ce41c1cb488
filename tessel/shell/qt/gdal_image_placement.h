#pragma once
// The wizard's image placement answered with GDAL: the image's own
// georeference, and the warped copy of a projected image, kept for the
// program's run because the map reads it.

#include <memory>
#include <vector>

#include "tessel/dialogs/image_placement.h"
#include "tessel/georef/georeference.h"

namespace tessel {

class GdalImagePlacement : public ImagePlacementPort {
 public:
  ImagePlacement Place(const std::filesystem::path& image) override;

 private:
  std::vector<std::unique_ptr<georef::WarpedImage>> copies_;
};

}  // namespace tessel
