#include "tessel/shell/qt/gdal_image_placement.h"

#include "tessel/georef/georeference.h"

namespace tessel {
namespace {

ImagePlacement Refused(ImagePlacement::Refusal refusal, std::string system) {
  ImagePlacement p;
  p.kind = ImagePlacement::Kind::kRefused;
  p.refusal = refusal;
  p.system = std::move(system);
  return p;
}

ImagePlacement::Refusal RefusalFor(georef::Status status) {
  switch (status) {
    case georef::Status::kNoSystem: return ImagePlacement::Refusal::kNoSystem;
    case georef::Status::kUnknownSystem: return ImagePlacement::Refusal::kUnknownSystem;
    default: return ImagePlacement::Refusal::kNotWarped;
  }
}

}  // namespace

ImagePlacement GdalImagePlacement::Place(const std::filesystem::path& image) {
  const georef::Georeference g = georef::ReadGeoreference(image);
  ImagePlacement p;
  // An image that cannot be read is the document's to report, when the
  // map is made from it; a file beside it that cannot be read with it
  // leaves the corners to the user, as no georeference would.
  if (g.status == georef::Status::kNone || g.status == georef::Status::kUnreadable ||
      g.status == georef::Status::kBadSidecar) {
    return p;
  }
  if (g.status != georef::Status::kFound) return Refused(RefusalFor(g.status), g.system);
  p.system = g.system;
  if (!g.needsWarp) {
    p.kind = ImagePlacement::Kind::kFound;
    p.corners = {g.corners.north, g.corners.west, g.corners.south, g.corners.east};
    return p;
  }
  // Warped as it is drawn, to the corners its warp gives.
  p.kind = ImagePlacement::Kind::kWarped;
  p.corners = {g.corners.north, g.corners.west, g.corners.south, g.corners.east};
  return p;
}

}  // namespace tessel
