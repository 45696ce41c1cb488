#pragma once
// The transformations that place a scan by its control points, fitted in
// plain arithmetic (no GDAL): each maps a latitude and longitude to the
// image's pixel, the direction the warp reads the image in, and is fitted so
// that the pixels it gives for the points' coordinates lie as near the
// pixels clicked as it can (least squares), or, for the thin-plate spline,
// on them. The fit says how far each point is off, the RMS of that, which
// point is the worst, or why the points cannot place the image.
//
// The coordinates are centred on the points' mean and scaled to about one
// before anything is solved, and the least squares are solved by Householder
// QR, never through the normal equations, whose condition is the square of
// the problem's. Affine and second-order polynomials are the same functions
// whether they are written in degrees of longitude and latitude or in any
// plane that is linear in them; the similarity is not: it is fitted in a
// plane around the points, with longitudes shortened by the cosine of their
// mean latitude, where a scale is one scale in both directions. The spline
// runs through the points in degrees of longitude and latitude, as GDAL's
// does, which the warp uses.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tessel/map/control_point.h"

namespace tessel::georef {

struct PointFitResult;

// A fitted transformation, to evaluate and to report.
class PointModel {
 public:
  // The pixel (x, y) the transformation gives for a latitude and longitude.
  std::pair<double, double> Pixel(double latitude, double longitude) const;

  // The polynomial forms (similarity, affine, second order) as coefficients
  // of the pixel's x and of its y over the terms 1, dLon, dLat, dLon², dLon
  // dLat, dLat² (the first three for the first two forms), where dLon and
  // dLat are the degrees from the origin, the mean of the points fitted.
  struct Polynomial {
    double originLatitude = 0.0;
    double originLongitude = 0.0;
    std::vector<double> x;
    std::vector<double> y;
  };
  // Empty for the spline.
  std::optional<Polynomial> Coefficients() const;

  // For the similarity: the latitude and longitude of a pixel, its exact
  // inverse (the similarity is a bijection of the plane).
  std::pair<double, double> Place(double pixelX, double pixelY) const;

  PointTransform Transform() const { return transform_; }

 private:
  friend PointFitResult FitPoints(std::span<const ControlPoint> points, PointTransform transform, int imageWidth,
                                  int imageHeight);
  PointTransform transform_ = kDefaultPointTransform;
  double lat0_ = 0.0, lon0_ = 0.0;  // the origin
  double scale_ = 1.0;               // degrees per unit of the normalised coordinates
  double cos0_ = 1.0;                // the similarity's shortening of longitudes
  std::vector<double> cx_, cy_;  // coefficients over the normalised terms
  // The spline: its centres in normalised coordinates, its weights, and the
  // affine part at the end of cx_ and cy_.
  std::vector<double> centreU_, centreV_;
};

struct PointFitResult {
  ControlPointFit fit;
  std::optional<PointModel> model;  // when fitted
};

// Fits the transformation to the points switched on of an image of the given
// size, and gives each point's residual (the spline's: leave-one-out errors).
PointFitResult FitPoints(std::span<const ControlPoint> points, PointTransform transform, int imageWidth,
                         int imageHeight);

inline ControlPointFit FitControlPoints(std::span<const ControlPoint> points, PointTransform transform, int imageWidth,
                                        int imageHeight) {
  return FitPoints(points, transform, imageWidth, imageHeight).fit;
}

// Why the fit failed, for the command line: "the affine transformation needs
// at least 3 points switched on; 2 are"; points are counted from 1.
std::string FitProblemText(const ControlPointFit& fit, std::span<const ControlPoint> points, int imageWidth,
                           int imageHeight);
// "similarity (Helmert)", "affine", "second-order polynomial", "thin-plate spline".
std::string_view TransformWords(PointTransform transform);

// The points GDAL's transformer is given to warp the image by a fitted
// placement: the points switched on; for the similarity, which GDAL has not,
// its exact values at the image's four corners, which a first-order
// polynomial then reproduces.
std::vector<ControlPoint> WarpPoints(const PointFitResult& fitted, std::span<const ControlPoint> points,
                                     int imageWidth, int imageHeight);

}  // namespace tessel::georef
