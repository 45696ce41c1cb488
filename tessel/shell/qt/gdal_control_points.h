#pragma once
// The control-point dialog's port answered by the georeference layer: the
// fit in its plain arithmetic, the points kept beside an image (a .points
// file, or an OziExplorer .map read through GDAL), and the frame the warp
// by the points gives.

#include "tessel/dialogs/control_point_port.h"

namespace tessel {

class GdalControlPoints : public ControlPointPort {
 public:
  ControlPointFit Fit(const std::vector<ControlPoint>& points, PointTransform transform, PixelSize image) override;
  Loaded LoadBeside(const std::filesystem::path& image, PixelSize size) override;
  Loaded LoadFile(const std::filesystem::path& file, PixelSize size) override;
  std::optional<std::filesystem::path> Save(const std::filesystem::path& image,
                                            const std::vector<ControlPoint>& points, const ControlPointFit& fit,
                                            std::string& problem) override;
  Frame Place(const std::filesystem::path& image, const PointPlacement& placement) override;
  std::string WarpProblem(const std::filesystem::path& image, PixelSize size) override;
};

}  // namespace tessel
