#pragma once
// What the control-point dialog decides without a window: the points the
// user marks on the image and their coordinates, the transformation, the fit
// kept current after every change, the table's texts, the zoom steps, how a
// typed latitude or longitude is read, and Finish.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tessel/dialogs/control_point_port.h"

namespace tessel {

// The image is shown at 1:1 or reduced by 2, 4 or 8.
inline constexpr int kControlPointZoomSteps = 4;
// The divisor of a zoom step: 1, 2, 4, 8.
int ControlPointZoomDivisor(int step);

// A latitude (maxDegrees 90) or longitude (180) as the user types it:
// decimal degrees ("35.5125", "-139.75") or degrees, minutes and seconds
// with the sign in front ("35 30 45.2", "-139°45′10″", "35°30.5′"), the
// minutes and seconds below 60. Nothing when the text is not one.
std::optional<double> ParseCoordinate(std::string_view text, int maxDegrees);
// The table's text of a coordinate: "35°30′45.20″", "-139°45′00.00″".
std::string CoordinateText(double degrees);

// The dialog's words for a transformation: "アフィン変換".
std::string_view TransformCaption(PointTransform transform);

// The dialog's words for why the fit failed ("" when it did not): points
// counted from 1 as the table numbers them.
std::string FitProblemMessage(const ControlPointFit& fit, int imageWidth, int imageHeight);

class ControlPointForm {
 public:
  // The port outlives the form.
  ControlPointForm(ControlPointPort& port, std::filesystem::path image, PixelSize size);

  // The points to start with: those given, or else those kept beside the
  // image. A file beside it that could not be read gives its problem
  // (empty otherwise), and the form starts without points.
  std::string Start(const std::optional<PointPlacement>& start);
  // The points of a file the user chose, in place of those there were;
  // the problem, or empty.
  std::string Load(const std::filesystem::path& file);

  const std::filesystem::path& Image() const { return image_; }
  PixelSize Size() const { return size_; }
  const std::vector<ControlPoint>& Points() const { return points_; }
  PointTransform Transform() const { return transform_; }
  const ControlPointFit& Fit() const { return fit_; }
  // Whether the points or the transformation differ from those the form
  // started with: what a cancel would lose.
  bool Changed() const { return points_ != startPoints_ || transform_ != startTransform_; }
  // Where the points were read from at Start or Load (empty: nowhere).
  const std::filesystem::path& LoadedFrom() const { return loadedFrom_; }

  void SetTransform(PointTransform transform);
  // Adds a point at a pixel of the image; its index. A pixel outside the
  // image is refused (-1).
  int Add(double pixelX, double pixelY, double latitude, double longitude);
  // Moves a point to another pixel of the image; false outside it.
  bool Move(int index, double pixelX, double pixelY);
  void SetCoordinates(int index, double latitude, double longitude);
  void SetEnabled(int index, bool enabled);
  void Remove(int index);
  // The point whose pixel lies within radius pixels of the image of the
  // given one, the nearest; -1 when none does.
  int PointNear(double pixelX, double pixelY, double radius) const;

  // One line of the table: number, pixel x and y, latitude, longitude, the
  // residual's x, y and length (blank while there is no fit), on/off.
  struct Row {
    std::string number, x, y, latitude, longitude, dx, dy, length;
    bool enabled = true;
    bool worst = false;
  };
  std::vector<Row> Rows() const;
  // The line under the table: the RMS error and the worst point, or why
  // the points do not place the image yet.
  std::string Summary() const;
  // The point to mark as the worst: the fit's, unless every point fits to
  // the hundredth of a pixel; -1 for none.
  int Worst() const;
  // The residual columns' heading: the spline's are leave-one-out errors.
  bool ResidualsAreLeaveOneOut() const { return transform_ == PointTransform::kThinPlateSpline; }

  // Finish: the placement and the map it makes, or the message that says
  // why not. The points are written beside the image; a failure to write
  // them is told in warning, and the image is placed all the same.
  struct Finished {
    std::optional<PlacedImage> placed;
    std::string message;
    std::string warning;
  };
  Finished Finish();

 private:
  void Refit();

  ControlPointPort* port_;  // not owned
  std::filesystem::path image_;
  PixelSize size_;
  std::vector<ControlPoint> points_;
  PointTransform transform_ = kDefaultPointTransform;
  std::vector<ControlPoint> startPoints_;
  PointTransform startTransform_ = kDefaultPointTransform;
  ControlPointFit fit_;
  std::filesystem::path loadedFrom_;
};

}  // namespace tessel
