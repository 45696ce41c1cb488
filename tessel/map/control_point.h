#pragma once
// A scan placed by control points: points of the image whose latitude and
// longitude the user knows (grid crossings, summits, road junctions), the
// transformation fitted to them, and what the fit says of each point. The
// fit itself is the georeference layer's; these are the values the editor's
// dialogs, the document and the command line pass between them.

#include <optional>
#include <string_view>
#include <vector>

namespace tessel {

// Where a point lies in the image, in pixels from the image's top-left
// corner (x to the right, y down; the centre of the top-left pixel is
// 0.5, 0.5), and where it lies on the earth, in decimal degrees on WGS 84.
struct ControlPoint {
  double pixelX = 0.0;
  double pixelY = 0.0;
  double latitude = 0.0;
  double longitude = 0.0;
  // A point switched off is left out of the fit; its residual then says how
  // well the fit of the others places it.
  bool enabled = true;
  friend bool operator==(const ControlPoint&, const ControlPoint&) = default;
};

// The transformations from latitude/longitude to the image's pixels.
enum class PointTransform {
  kHelmert,          // similarity: shift, one scale, rotation (2 points or more)
  kAffine,           // shift, two scales, rotation and shear (3 or more)
  kPolynomial2,      // second-order polynomial (6 or more)
  kThinPlateSpline,  // through every point exactly (3 or more)
};
inline constexpr PointTransform kAllPointTransforms[] = {PointTransform::kHelmert, PointTransform::kAffine,
                                                         PointTransform::kPolynomial2,
                                                         PointTransform::kThinPlateSpline};
inline constexpr PointTransform kDefaultPointTransform = PointTransform::kAffine;

// The points a transformation needs at least.
int MinimumPoints(PointTransform transform);
// "helmert", "affine", "poly2", "tps": the command line's names.
std::string_view PointTransformName(PointTransform transform);
std::optional<PointTransform> PointTransformNamed(std::string_view name);

// An image placed by its points: what the map reads it through.
struct PointPlacement {
  std::vector<ControlPoint> points;
  PointTransform transform = kDefaultPointTransform;
  friend bool operator==(const PointPlacement&, const PointPlacement&) = default;
};

// Why the points cannot place the image.
enum class FitProblem {
  kNone,
  kTooFewPoints,      // fewer points switched on than the transformation needs
  kTooManyPoints,     // more than kMaxControlPoints
  kBadCoordinates,    // a latitude or longitude that is not one (point)
  kOffImage,          // a point outside the image (point)
  kOnePlace,          // every point at the same latitude and longitude
  kOnePixel,          // every point at the same pixel
  kCollinearPlaces,   // the points' latitudes and longitudes lie on one line
  kCollinearPixels,   // the points lie on one line in the image
  kSamePlace,         // two points at one latitude and longitude (point, other)
  kSamePixel,         // two points at one pixel (point, other)
  kUndetermined,      // no unique fit otherwise (six points on one conic)
};

// The most points a placement takes: far more than anyone clicks, few
// enough that every fit and its leave-one-out errors stay instant.
inline constexpr int kMaxControlPoints = 1000;

// How far a point lies from where the fit puts it, in pixels of the image:
// the pixel clicked less the pixel the fit gives for its latitude and
// longitude. A thin-plate spline runs through every point it is fitted to,
// so for its points this is the leave-one-out error instead: how far the
// spline of all the other points misses it.
struct PointResidual {
  double dx = 0.0;
  double dy = 0.0;
  double length = 0.0;
  bool known = false;  // false: not determined (no fit, or none without the point)
};

struct ControlPointFit {
  PointTransform transform = kDefaultPointTransform;
  FitProblem problem = FitProblem::kNone;
  int point = -1;  // the point the problem names (an index), or -1
  int other = -1;  // the second point of kSamePlace and kSamePixel
  int enabled = 0;  // the points switched on
  // One for each point, switched on or not, in their order; empty with a problem.
  std::vector<PointResidual> residuals;
  // The root of the mean squared residual length of the points switched on
  // (leave-one-out errors for the spline); known only when every one is.
  double rms = 0.0;
  bool rmsKnown = false;
  // The point switched on whose residual is the largest, or -1.
  int worst = -1;

  bool Fitted() const { return problem == FitProblem::kNone; }
};

}  // namespace tessel
