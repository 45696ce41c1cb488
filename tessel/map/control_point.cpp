/*
 * Gives each point transformation its minimum point count and its text name, and finds a
 * transformation again from that name.
 */
#include "tessel/map/control_point.h"

namespace tessel {

int MinimumPoints(PointTransform transform) {
  switch (transform) {
    case PointTransform::kHelmert: return 2;
    case PointTransform::kAffine: return 3;
    case PointTransform::kPolynomial2: return 6;
    case PointTransform::kThinPlateSpline: return 3;
  }
  // Reached only by a value outside the enumerators, which is treated as affine.
  return 3;
}

std::string_view PointTransformName(PointTransform transform) {
  switch (transform) {
    case PointTransform::kHelmert: return "helmert";
    case PointTransform::kAffine: return "affine";
    case PointTransform::kPolynomial2: return "poly2";
    case PointTransform::kThinPlateSpline: return "tps";
  }
  return "affine";
}

std::optional<PointTransform> PointTransformNamed(std::string_view name) {
  // Searches through PointTransformName, so both directions share one spelling; the match is
  // exact, letter case included.
  for (const PointTransform t : kAllPointTransforms) {
    if (PointTransformName(t) == name) return t;
  }
  return std::nullopt;
}

}  // namespace tessel
