#pragma once
// What the new-map wizard asks about a chosen image: whether it says itself
// where it lies (GeoTIFF tags, a world file), through a port so that the
// wizard's logic is tested without GDAL and the program answers with it.

#include <filesystem>
#include <string>

#include "tessel/map/map_source.h"

namespace tessel {

struct ImagePlacement {
  enum class Kind {
    kNone,     // the image says nothing of its place
    kFound,    // in latitude/longitude: its corners
    kWarped,   // projected or rotated: read warped to latitude/longitude
    kRefused,  // it says something the map cannot use
  };
  // Why an image that says where it lies cannot be placed by it.
  enum class Refusal { kRotated, kNoSystem, kUnknownSystem, kNotWarped };

  Kind kind = Kind::kNone;
  Refusal refusal = Refusal::kRotated;  // for kRefused
  GeoCorners corners;                   // for kFound and kWarped
  std::string system;                   // the coordinate system's name
};

class ImagePlacementPort {
 public:
  virtual ~ImagePlacementPort() = default;
  // Asked once for each image the corner page is shown for.
  virtual ImagePlacement Place(const std::filesystem::path& image) = 0;
};

}  // namespace tessel
