// The fits of control points against GDAL's own transformers of the same
// points (GDALCreateGCPTransformer, GDALCreateTPSTransformer), the
// leave-one-out errors of the spline against refits without each point,
// exact data recovered, and every refusal.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>

#include <gdal_alg.h>

#include "tessel/georef/control_fit.h"

namespace tessel::georef {
namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 900;

using Truth = std::function<std::pair<double, double>(double lat, double lon)>;

// A scan of about 0.3° × 0.18° near 35.5° N 139° E, sheared a little.
std::pair<double, double> AffineTruth(double lat, double lon) {
  const double dl = lon - 139.0, dp = lat - 35.5;
  return {600 + 4000 * dl + 300 * dp, 450 + 200 * dl - 4900 * dp};
}
// The same, bent: a paper scan's bow.
std::pair<double, double> SecondOrderTruth(double lat, double lon) {
  const double dl = lon - 139.0, dp = lat - 35.5;
  auto [x, y] = AffineTruth(lat, lon);
  return {x + 9000 * dl * dl - 4000 * dl * dp + 3000 * dp * dp, y - 5000 * dl * dl + 6000 * dl * dp + 8000 * dp * dp};
}
// Turned by 7° and scaled alike in both directions of a plane whose
// longitudes are shortened by the cosine of the latitude.
std::pair<double, double> SimilarityTruth(double lat, double lon) {
  const double c = std::cos(35.5 * M_PI / 180);
  const double u = (lon - 139.0) * c, w = -(lat - 35.5);
  const double a = 5000 * std::cos(0.122), b = 5000 * std::sin(0.122);
  return {600 + a * u - b * w, 450 + b * u + a * w};
}

// n points spread over the image, their pixels off by up to noise pixels.
// Mirrored: in pairs about 35.5° N 139° E, so that their mean is there.
enum class Spread { kRandom, kMirrored };
std::vector<ControlPoint> Points(const Truth& truth, int n, double noise, unsigned seed = 7,
                                 Spread spread = Spread::kRandom) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> lat(35.42, 35.58), lon(138.87, 139.13), off(-noise, noise);
  std::vector<ControlPoint> points;
  auto inside = [&](double la, double lo) {
    const auto [x, y] = truth(la, lo);
    return x >= 10 && y >= 10 && x <= kWidth - 10 && y <= kHeight - 10;
  };
  auto add = [&](double la, double lo) {
    const auto [x, y] = truth(la, lo);
    ControlPoint p;
    p.latitude = la;
    p.longitude = lo;
    p.pixelX = x + off(random);
    p.pixelY = y + off(random);
    points.push_back(p);
  };
  while (static_cast<int>(points.size()) < n) {
    const double la = lat(random), lo = lon(random);
    if (!inside(la, lo)) continue;
    if (spread == Spread::kMirrored) {
      if (!inside(71.0 - la, 278.0 - lo)) continue;
      add(71.0 - la, 278.0 - lo);
    }
    add(la, lo);
  }
  return points;
}

std::vector<GDAL_GCP> Gcps(const std::vector<ControlPoint>& points) {
  std::vector<GDAL_GCP> gcps;
  for (const ControlPoint& p : points) {
    if (!p.enabled) continue;
    GDAL_GCP g{};
    g.pszId = const_cast<char*>("");
    g.pszInfo = const_cast<char*>("");
    g.dfGCPPixel = p.pixelX;
    g.dfGCPLine = p.pixelY;
    g.dfGCPX = p.longitude;
    g.dfGCPY = p.latitude;
    gcps.push_back(g);
  }
  return gcps;
}

// GDAL's pixel for each point's latitude and longitude, by its own
// transformer of the points switched on.
std::vector<std::pair<double, double>> GdalPixels(const std::vector<ControlPoint>& points, PointTransform t) {
  std::vector<GDAL_GCP> gcps = Gcps(points);
  const int n = static_cast<int>(gcps.size());
  void* transformer = t == PointTransform::kThinPlateSpline
                          ? GDALCreateTPSTransformer(n, gcps.data(), FALSE)
                          : GDALCreateGCPTransformer(n, gcps.data(), t == PointTransform::kPolynomial2 ? 2 : 1, FALSE);
  EXPECT_TRUE(transformer);
  std::vector<std::pair<double, double>> out;
  for (const ControlPoint& p : points) {
    double x = p.longitude, y = p.latitude, z = 0;
    int ok = 0;
    if (t == PointTransform::kThinPlateSpline) {
      GDALTPSTransform(transformer, TRUE, 1, &x, &y, &z, &ok);
    } else {
      GDALGCPTransform(transformer, TRUE, 1, &x, &y, &z, &ok);
    }
    EXPECT_TRUE(ok);
    out.push_back({x, y});
  }
  if (t == PointTransform::kThinPlateSpline) {
    GDALDestroyTPSTransformer(transformer);
  } else {
    GDALDestroyGCPTransformer(transformer);
  }
  return out;
}

struct AgainstGdal {
  const char* name;
  PointTransform transform;
  Truth truth;
  int points;
};

class Gdal : public ::testing::TestWithParam<AgainstGdal> {};

// The residual of every point, switched on or a check point switched off,
// is the pixel clicked less the pixel GDAL's transformer of the same points
// gives; the RMS and the worst point follow from them.
TEST_P(Gdal, ResidualsAreThoseOfGdalsOwnTransformer) {
  const AgainstGdal& c = GetParam();
  std::vector<ControlPoint> points = Points(c.truth, c.points, 0.5);
  points[2].enabled = false;
  points[5].enabled = false;
  const ControlPointFit fit = FitControlPoints(points, c.transform, kWidth, kHeight);
  ASSERT_TRUE(fit.Fitted());
  const auto gdal = GdalPixels(points, c.transform);
  double sum = 0;
  int worst = -1;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const PointResidual& r = fit.residuals[i];
    if (c.transform == PointTransform::kThinPlateSpline && points[i].enabled) continue;  // leave-one-out, below
    ASSERT_TRUE(r.known) << i;
    EXPECT_NEAR(r.dx, points[i].pixelX - gdal[i].first, 1e-6) << i;
    EXPECT_NEAR(r.dy, points[i].pixelY - gdal[i].second, 1e-6) << i;
    EXPECT_DOUBLE_EQ(r.length, std::hypot(r.dx, r.dy));
    if (!points[i].enabled) continue;
    sum += r.dx * r.dx + r.dy * r.dy;
    if (worst < 0 || r.length > fit.residuals[static_cast<std::size_t>(worst)].length) worst = static_cast<int>(i);
  }
  EXPECT_EQ(fit.enabled, c.points - 2);
  ASSERT_TRUE(fit.rmsKnown);
  if (c.transform != PointTransform::kThinPlateSpline) {
    EXPECT_NEAR(fit.rms, std::sqrt(sum / fit.enabled), 1e-9);
    EXPECT_EQ(fit.worst, worst);
  }
}

const AgainstGdal kAgainstGdal[] = {
    {"affine_of_affine", PointTransform::kAffine, AffineTruth, 8},
    {"affine_of_bent", PointTransform::kAffine, SecondOrderTruth, 12},
    {"poly2_of_bent", PointTransform::kPolynomial2, SecondOrderTruth, 12},
    {"poly2_of_affine", PointTransform::kPolynomial2, AffineTruth, 10},
    {"tps_of_bent", PointTransform::kThinPlateSpline, SecondOrderTruth, 12},
};
INSTANTIATE_TEST_SUITE_P(Fits, Gdal, ::testing::ValuesIn(kAgainstGdal),
                         [](const auto& info) { return std::string(info.param.name); });

// The spline's error of a point is how far the spline of all the other
// points misses it: the same as fitting again without it.
TEST(ThinPlateSpline, LeaveOneOutErrorsAreThoseOfRefitsWithoutEachPoint) {
  std::vector<ControlPoint> points = Points(SecondOrderTruth, 11, 0.5, 3);
  points[4].enabled = false;
  const ControlPointFit fit = FitControlPoints(points, PointTransform::kThinPlateSpline, kWidth, kHeight);
  ASSERT_TRUE(fit.Fitted());
  double sum = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!points[i].enabled) continue;
    std::vector<ControlPoint> without = points;
    without[i].enabled = false;
    const ControlPointFit refit = FitControlPoints(without, PointTransform::kThinPlateSpline, kWidth, kHeight);
    ASSERT_TRUE(refit.Fitted());
    ASSERT_TRUE(fit.residuals[i].known);
    EXPECT_NEAR(fit.residuals[i].dx, refit.residuals[i].dx, 1e-6) << i;
    EXPECT_NEAR(fit.residuals[i].dy, refit.residuals[i].dy, 1e-6) << i;
    sum += fit.residuals[i].length * fit.residuals[i].length;
  }
  EXPECT_NEAR(fit.rms, std::sqrt(sum / 10), 1e-9);
  // A spline of three points runs through them; without one of them there
  // is none, so nothing is said.
  std::vector<ControlPoint> three(points.begin(), points.begin() + 3);
  const ControlPointFit few = FitControlPoints(three, PointTransform::kThinPlateSpline, kWidth, kHeight);
  ASSERT_TRUE(few.Fitted());
  EXPECT_FALSE(few.rmsKnown);
  for (const PointResidual& r : few.residuals) EXPECT_FALSE(r.known);
}

struct Exact {
  const char* name;
  PointTransform transform;
  Truth truth;
  int points;
};

class ExactData : public ::testing::TestWithParam<Exact> {};

// Points without noise on a truth of the transformation's own kind are
// fitted exactly, and the fit gives the truth's pixel anywhere.
TEST_P(ExactData, IsFittedExactly) {
  const Exact& c = GetParam();
  // The similarity's plane is shortened by the cosine of the points' mean
  // latitude, the truth's by that of 35.5°. (Six mirrored points would lie
  // on one conic.)
  const std::vector<ControlPoint> points = Points(
      c.truth, c.points, 0.0, 7, c.transform == PointTransform::kHelmert ? Spread::kMirrored : Spread::kRandom);
  const PointFitResult result = FitPoints(points, c.transform, kWidth, kHeight);
  ASSERT_TRUE(result.fit.Fitted());
  EXPECT_LT(result.fit.rms, 1e-7);
  for (const ControlPoint& check : Points(c.truth, 20, 0.0, 99)) {
    const auto [x, y] = result.model->Pixel(check.latitude, check.longitude);
    EXPECT_NEAR(x, check.pixelX, 1e-6);
    EXPECT_NEAR(y, check.pixelY, 1e-6);
  }
}

const Exact kExact[] = {
    {"helmert", PointTransform::kHelmert, SimilarityTruth, 2},
    {"helmert_many", PointTransform::kHelmert, SimilarityTruth, 10},
    {"affine", PointTransform::kAffine, AffineTruth, 3},
    {"poly2", PointTransform::kPolynomial2, SecondOrderTruth, 6},
    {"tps_of_affine", PointTransform::kThinPlateSpline, AffineTruth, 7},
};
INSTANTIATE_TEST_SUITE_P(Fits, ExactData, ::testing::ValuesIn(kExact),
                         [](const auto& info) { return std::string(info.param.name); });

// The similarity's coefficients over degrees are those of a similarity in
// the shortened plane, and the corners the warp is given are its exact
// inverse there.
TEST(Similarity, CoefficientsAndCornersAreTheSimilaritys) {
  const std::vector<ControlPoint> points = Points(SimilarityTruth, 5, 0.4);
  const PointFitResult result = FitPoints(points, PointTransform::kHelmert, kWidth, kHeight);
  ASSERT_TRUE(result.fit.Fitted());
  const std::optional<PointModel::Polynomial> c = result.model->Coefficients();
  ASSERT_TRUE(c);
  const double cos0 = std::cos(c->originLatitude * M_PI / 180);
  // x = tx + a cos0 dLon + b dLat, y = ty + b cos0 dLon - a dLat.
  EXPECT_NEAR(c->x[1] / cos0, -c->y[2], 1e-9 * std::fabs(c->y[2]));
  EXPECT_NEAR(c->y[1] / cos0, c->x[2], 1e-9 * std::fabs(c->x[2]));
  const std::vector<ControlPoint> corners = WarpPoints(result, points, kWidth, kHeight);
  ASSERT_EQ(corners.size(), 4u);
  for (const ControlPoint& corner : corners) {
    const auto [x, y] = result.model->Pixel(corner.latitude, corner.longitude);
    EXPECT_NEAR(x, corner.pixelX, 1e-7);
    EXPECT_NEAR(y, corner.pixelY, 1e-7);
  }
  // The other transformations are warped by the points switched on.
  std::vector<ControlPoint> some = points;
  some[1].enabled = false;
  const PointFitResult affine = FitPoints(some, PointTransform::kAffine, kWidth, kHeight);
  EXPECT_EQ(WarpPoints(affine, some, kWidth, kHeight).size(), 4u);
}

// A point switched off takes no part: moving it changes nothing of the
// others, and its residual says how the others place it.
TEST(SwitchedOff, PointsAreCheckedNotFitted) {
  std::vector<ControlPoint> points = Points(AffineTruth, 9, 0.5);
  points[3].enabled = false;
  const ControlPointFit before = FitControlPoints(points, PointTransform::kAffine, kWidth, kHeight);
  points[3].pixelX += 40;
  const ControlPointFit after = FitControlPoints(points, PointTransform::kAffine, kWidth, kHeight);
  ASSERT_TRUE(before.Fitted() && after.Fitted());
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i == 3) {
      EXPECT_NEAR(after.residuals[i].dx - before.residuals[i].dx, 40, 1e-9);
      continue;
    }
    EXPECT_DOUBLE_EQ(after.residuals[i].dx, before.residuals[i].dx);
  }
  EXPECT_DOUBLE_EQ(after.rms, before.rms);
  EXPECT_NE(after.worst, 3);
}

struct Refusal {
  const char* name;
  PointTransform transform;
  std::function<void(std::vector<ControlPoint>&)> change;
  FitProblem problem;
  const char* words;  // in FitProblemText
  int point = -1;
};

class Refusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refusals, NameTheProblem) {
  const Refusal& c = GetParam();
  std::vector<ControlPoint> points = Points(AffineTruth, 8, 0.5);
  c.change(points);
  const ControlPointFit fit = FitControlPoints(points, c.transform, kWidth, kHeight);
  EXPECT_EQ(fit.problem, c.problem);
  EXPECT_TRUE(fit.residuals.empty());
  if (c.point >= 0) {
    EXPECT_EQ(fit.point, c.point);
  }
  const std::string text = FitProblemText(fit, points, kWidth, kHeight);
  EXPECT_NE(text.find(c.words), std::string::npos) << text;
}

void KeepOn(std::vector<ControlPoint>& points, int n) {
  for (std::size_t i = static_cast<std::size_t>(n); i < points.size(); ++i) points[i].enabled = false;
}
// Points along the line through the image's diagonal.
void OnALine(std::vector<ControlPoint>& points, bool pixels) {
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double f = 0.1 + 0.1 * static_cast<double>(i);
    if (pixels) {
      points[i].pixelX = kWidth * f;
      points[i].pixelY = kHeight * f;
    } else {
      points[i].latitude = 35.45 + 0.1 * f;
      points[i].longitude = 138.9 + 0.2 * f;
    }
  }
}

const Refusal kRefusals[] = {
    {"one_point_for_a_similarity", PointTransform::kHelmert, [](auto& p) { KeepOn(p, 1); }, FitProblem::kTooFewPoints,
     "needs at least 2 control points switched on; 1 is"},
    {"two_points_for_an_affine", PointTransform::kAffine, [](auto& p) { KeepOn(p, 2); }, FitProblem::kTooFewPoints,
     "the affine transformation needs at least 3 control points switched on; 2 are"},
    {"five_points_for_a_second_order", PointTransform::kPolynomial2, [](auto& p) { KeepOn(p, 5); },
     FitProblem::kTooFewPoints, "needs at least 6"},
    {"two_points_for_a_spline", PointTransform::kThinPlateSpline, [](auto& p) { KeepOn(p, 2); },
     FitProblem::kTooFewPoints, "needs at least 3"},
    {"collinear_places", PointTransform::kAffine, [](auto& p) { OnALine(p, false); }, FitProblem::kCollinearPlaces,
     "lie on one line on the earth"},
    {"collinear_pixels", PointTransform::kPolynomial2, [](auto& p) { OnALine(p, true); },
     FitProblem::kCollinearPixels, "lie on one line in the image"},
    {"collinear_places_of_a_spline", PointTransform::kThinPlateSpline, [](auto& p) { OnALine(p, false); },
     FitProblem::kCollinearPlaces, "one line"},
    {"a_point_right_of_the_image", PointTransform::kAffine, [](auto& p) { p[4].pixelX = kWidth + 0.5; },
     FitProblem::kOffImage, "point 5 (pixel 1200.50,", 4},
    {"a_point_above_the_image", PointTransform::kAffine, [](auto& p) { p[0].pixelY = -3; }, FitProblem::kOffImage,
     "lies outside the image, which is 1200 x 900 pixels", 0},
    {"a_switched_off_point_off_the_image", PointTransform::kAffine,
     [](auto& p) {
       p[6].enabled = false;
       p[6].pixelX = -1;
     },
     FitProblem::kOffImage, "point 7", 6},
    {"a_latitude_beyond_the_pole", PointTransform::kAffine, [](auto& p) { p[2].latitude = 91; },
     FitProblem::kBadCoordinates, "point 3: its latitude must lie within -90 to 90", 2},
    {"a_longitude_that_is_no_number", PointTransform::kAffine, [](auto& p) { p[1].longitude = std::nan(""); },
     FitProblem::kBadCoordinates, "point 2", 1},
    {"every_point_at_one_place", PointTransform::kHelmert,
     [](auto& p) {
       for (auto& q : p) q.latitude = 35.5, q.longitude = 139;
     },
     FitProblem::kOnePlace, "same latitude and longitude"},
    {"every_point_at_one_pixel", PointTransform::kHelmert,
     [](auto& p) {
       for (auto& q : p) q.pixelX = 10, q.pixelY = 20;
     },
     FitProblem::kOnePixel, "within one pixel"},
    {"a_spline_through_one_place_twice", PointTransform::kThinPlateSpline,
     [](auto& p) {
       p[5].latitude = p[2].latitude;
       p[5].longitude = p[2].longitude;
     },
     FitProblem::kSamePlace, "points 3 and 6 have the same latitude and longitude", 2},
    {"a_spline_through_one_pixel_twice", PointTransform::kThinPlateSpline,
     [](auto& p) {
       p[7].pixelX = p[1].pixelX;
       p[7].pixelY = p[1].pixelY;
     },
     FitProblem::kSamePixel, "points 2 and 8 lie on the same pixel", 1},
    {"six_points_on_a_circle", PointTransform::kPolynomial2,
     [](auto& p) {
       KeepOn(p, 6);
       for (int i = 0; i < 6; ++i) {
         const double a = i * M_PI / 3;
         p[static_cast<std::size_t>(i)].latitude = 35.5 + 0.05 * std::sin(a);
         p[static_cast<std::size_t>(i)].longitude = 139 + 0.05 * std::cos(a);
       }
     },
     FitProblem::kUndetermined, "six points on one conic"},
    {"too_many_points", PointTransform::kAffine, [](auto& p) { p.resize(kMaxControlPoints + 1, p[0]); },
     FitProblem::kTooManyPoints, "more than 1000 control points"},
};
INSTANTIATE_TEST_SUITE_P(Table, Refusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// The same points are duplicates for a spline only; a least-squares fit
// takes them.
TEST(Duplicates, AreRefusedOnlyByTheSpline) {
  std::vector<ControlPoint> points = Points(AffineTruth, 8, 0.5);
  points.push_back(points[0]);
  EXPECT_TRUE(FitControlPoints(points, PointTransform::kAffine, kWidth, kHeight).Fitted());
  EXPECT_EQ(FitControlPoints(points, PointTransform::kThinPlateSpline, kWidth, kHeight).problem,
            FitProblem::kSamePlace);
}

// A point on the image's far edge is on the image.
TEST(Edges, TheImagesOwnEdgesAreOnIt) {
  std::vector<ControlPoint> points = Points(AffineTruth, 8, 0.5);
  points[0].pixelX = 0;
  points[1].pixelX = kWidth;
  points[2].pixelY = kHeight;
  EXPECT_TRUE(FitControlPoints(points, PointTransform::kAffine, kWidth, kHeight).Fitted());
}

}  // namespace
}  // namespace tessel::georef
