/*
 * Finds, reads and writes the control points of an image, fits them, and tries out placements
 * through GDAL. The methods keep nothing between calls: image, size and points come in as
 * arguments. File and dataset failures go back as problem text, which LoadBeside passes on from
 * LoadFile and WarpProblem from Place.
 */
#include "tessel/shell/qt/gdal_control_points.h"

#include <system_error>

#include "common/file_error.h"
#include "common/text_format.h"
#include "tessel/georef/control_fit.h"
#include "tessel/georef/points_file.h"
#include "tessel/georef/raster_dataset.h"
#include "tessel/shell/qt/raster_wiring.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

// The error_code overload does not throw for a path that cannot be examined; such a path counts as
// no file.
bool IsFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool IsOziMap(const fs::path& file) {
  std::string ending = file.extension().string();
  // Lowers ASCII letters only, whatever the locale, so ".MAP" and ".Map" both match.
  for (char& c : ending) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ending == ".map";
}

}  // namespace

ControlPointFit GdalControlPoints::Fit(const std::vector<ControlPoint>& points, PointTransform transform,
                                       PixelSize image) {
  return georef::FitControlPoints(points, transform, image.width, image.height);
}

ControlPointPort::Loaded GdalControlPoints::LoadBeside(const fs::path& image, PixelSize size) {
  // The georeferencer's own name first, then the image's name with another
  // ending, as other tools keep their points.
  fs::path stem = image;
  // For "scan.tif" this leaves "scan", and the later candidates become "scan.points" and
  // "scan.map".
  stem.replace_extension();
  for (const fs::path& candidate : {georef::PointsFileFor(image), fs::path(stem.string() + ".points"),
                                    fs::path(stem.string() + ".map")}) {
    // The first file that exists decides, even when it fails to load: its problem is returned and
    // later candidates are not tried.
    if (IsFile(candidate)) return LoadFile(candidate, size);
  }
  // No points and no problem: having no points file is not an error.
  return {};
}

ControlPointPort::Loaded GdalControlPoints::LoadFile(const fs::path& file, PixelSize size) {
  Loaded loaded;
  if (IsOziMap(file)) {
    georef::OziPoints ozi = georef::ReadOziPoints(file);
    if (!ozi.problem.empty()) {
      loaded.problem = file.string() + ": " + ozi.problem;
      return loaded;
    }
    // Points measured on an image of another size would land on the wrong pixels, so the file is
    // refused whole and points stays empty.
    if (ozi.width != size.width || ozi.height != size.height) {
      loaded.problem = common::FormatText("%1!s! は %2!s! × %3!s! ﾋﾟｸｾﾙの画像のものです（この画像は %4!s! × %5!s! ﾋﾟｸｾﾙ）。",
                                          {file.string(), std::to_string(ozi.width), std::to_string(ozi.height),
                                           std::to_string(size.width), std::to_string(size.height)});
      return loaded;
    }
    loaded.points = std::move(ozi.points);
    loaded.from = file;
    return loaded;
  }
  // This reader reports failure by throwing, unlike the one above, which fills a problem field;
  // both end up in loaded.problem.
  try {
    loaded.points = georef::ReadPointsFile(file);
    loaded.from = file;
  } catch (const common::FileError& e) {
    loaded.problem = e.what();
  }
  return loaded;
}

std::optional<fs::path> GdalControlPoints::Save(const fs::path& image, const std::vector<ControlPoint>& points,
                                                const ControlPointFit& fit, std::string& problem) {
  const fs::path file = georef::PointsFileFor(image);
  try {
    georef::WritePointsFile(file, points, &fit);
  } catch (const common::FileError& e) {
    problem = e.what();
    return std::nullopt;
  }
  return file;
}

ControlPointPort::Frame GdalControlPoints::Place(const fs::path& image, const PointPlacement& placement) {
  georef::DatasetRequest request;
  request.file = image;
  request.placement = placement;
  const georef::OpenedDataset opened = georef::OpenDataset(request);
  Frame frame;
  frame.size = {opened.info.width, opened.info.height};
  // The size is filled in before this check, so a failed frame still carries what the open
  // reported, while its corners stay at their defaults.
  if (!opened.dataset) {
    frame.problem = RasterReason(opened.info);
    return frame;
  }
  const georef::Corners& c = opened.info.corners;
  frame.corners = GeoCorners{c.north, c.west, c.south, c.east};
  return frame;
}

std::string GdalControlPoints::WarpProblem(const fs::path& image, PixelSize size) {
  // A trial placement of the image on a small square by its corners: GDAL
  // opens it and says whether its samples can be warped, reading no pixel.
  PointPlacement trial;
  const double w = size.width;
  const double h = size.height;
  // Three corners not on one line are just enough to fix an affine transform. For a 1000 by 500
  // image, going from column 0 to 1000 raises the fourth value from 0 to 0.01, and going from row
  // 0 to 500 lowers the third from 0.01 to 0.
  trial.points = {{0, 0, 0.01, 0, true}, {w, 0, 0.01, 0.01, true}, {0, h, 0, 0, true}};
  trial.transform = PointTransform::kAffine;
  return Place(image, trial).problem;
}

}  // namespace tessel
