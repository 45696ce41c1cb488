#pragma once
// What the control-point dialog asks of the program: the fit of the points
// (plain arithmetic of the georeference layer), the points kept beside an
// image and their saving, and the map frame a placement gives (through
// GDAL). A port, so that the dialog's logic is tested without GDAL and the
// program answers with it.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tessel/map/control_point.h"
#include "tessel/map/map_source.h"

namespace tessel {

class ControlPointPort {
 public:
  virtual ~ControlPointPort() = default;

  virtual ControlPointFit Fit(const std::vector<ControlPoint>& points, PointTransform transform, PixelSize image) = 0;

  struct Loaded {
    std::vector<ControlPoint> points;
    std::filesystem::path from;  // the file they were read from; empty: none found
    std::string problem;         // why a file found could not be read
  };
  // The points kept beside the image: its "scan.jpg.points", "scan.points"
  // or an OziExplorer "scan.map".
  virtual Loaded LoadBeside(const std::filesystem::path& image, PixelSize size) = 0;
  // The points of a file the user chose (.points or an Ozi .map).
  virtual Loaded LoadFile(const std::filesystem::path& file, PixelSize size) = 0;
  // Writes the points as "scan.jpg.points" beside the image: the file
  // written, or nothing with the problem.
  virtual std::optional<std::filesystem::path> Save(const std::filesystem::path& image,
                                                    const std::vector<ControlPoint>& points,
                                                    const ControlPointFit& fit, std::string& problem) = 0;

  // The map the placement makes of the image, warped to latitude/longitude:
  // its corners and pixel size, or the problem.
  struct Frame {
    std::optional<GeoCorners> corners;
    PixelSize size;
    std::string problem;
  };
  virtual Frame Place(const std::filesystem::path& image, const PointPlacement& placement) = 0;
  // Why no placement could warp the image (its samples are not 8 bits, GDAL
  // cannot read it), asked before the user clicks any point; empty when it
  // can be placed.
  virtual std::string WarpProblem(const std::filesystem::path& image, PixelSize size) = 0;
};

// The map open in the editor, where a click on a place gives a control
// point its latitude and longitude.
class OpenMapPicker {
 public:
  virtual ~OpenMapPicker() = default;
  // Whether a map is open to take a place from.
  virtual bool HasMap() const = 0;
  // The latitude and longitude of the place the user clicks on the open
  // map; nothing when the user cancels.
  virtual std::optional<std::pair<double, double>> Pick(const std::string& caption) = 0;
};

// The control-point dialog as the wizard and the tools command run it.
struct PlacedImage {
  PointPlacement placement;
  GeoCorners corners;  // of the map it makes
  std::string summary;  // "基準点 8 点（アフィン変換、RMS 0.42 ﾋﾟｸｾﾙ）"
};

class ControlPointDialogRunner {
 public:
  virtual ~ControlPointDialogRunner() = default;
  // Runs the dialog for the image, starting with the points given (none:
  // those kept beside it); nothing when cancelled or when the image cannot
  // be shown (the dialog said so).
  virtual std::optional<PlacedImage> Run(const std::filesystem::path& image,
                                         const std::optional<PointPlacement>& start) = 0;
};

}  // namespace tessel
