#pragma once
// The new-map wizard as the document runs it: it starts on its first page for
// the menu command, or on its corners page with the image already chosen when
// an image was dropped on the view, and gives back what the user entered, or
// nothing when the user cancelled. The wizard itself makes no map.

#include <filesystem>
#include <optional>

#include "tessel/map/map_source.h"

namespace tessel {

// Page indexes, counted from 0.
inline constexpr int kWizardFirstPage = 0;
inline constexpr int kWizardCornersPage = 2;

struct NewMapResult {
  std::filesystem::path imagePath;
  GeoCorners corners;  // of the image's top-left and bottom-right pixels
  int layer = 1;       // 1 to 4
  // The image is read through GDAL, warped to latitude/longitude as it is
  // drawn (a projected or rotated image); false: decoded as it is.
  bool warped = false;
};

class NewMapWizard {
 public:
  virtual ~NewMapWizard() = default;
  // imagePath is empty for the menu command; with a dropped image it is the
  // image, shown on the image page.
  virtual std::optional<NewMapResult> Run(int startPage, const std::filesystem::path& imagePath) = 0;
};

}  // namespace tessel
