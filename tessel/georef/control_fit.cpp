/*
 * Fits a transformation from latitude and longitude to image pixels on a set of control points,
 * and measures how far each point lies from it. FitPoints checks the points, centres and scales
 * them, and solves either an overdetermined system by LeastSquares or, for the spline, a square
 * one by Lu. The coefficients go into a PointModel in scaled units around the points' mean; their
 * layout differs by transformation, so Pixel, Coefficients and Place must read them just as
 * FitPoints stored them. A refused fit carries a problem code that FitProblemText puts into words,
 * and WarpPoints turns a successful one into points for a warp.
 */
#include "tessel/georef/control_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace tessel::georef {

namespace {

// Points closer than this share one place on the earth (about 1 cm).
constexpr double kOnePlaceDegrees = 1e-7;
// Points within one pixel share one place in the image.
constexpr double kOnePixelSpread = 0.5;
// Points whose spread across their main direction is less than this part
// of the spread along it lie on one line. A strip map of 20 000 pixels is
// still placed when its points are 20 pixels apart across it.
constexpr double kCollinear = 1e-3;
// Two points of a spline this close, as a part of the points' spread, are at
// one place.
constexpr double kSamePoint = 1e-6;
// A diagonal element of R (of the normalised design) this small, as a part
// of the largest, leaves the fit undetermined.
constexpr double kRankTolerance = 1e-10;
// The same for a pivot of the spline's system.
constexpr double kPivotTolerance = 1e-12;

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// The spread of points along and across their main direction: the square
// roots of the eigenvalues of their covariance.
struct Spread {
  // Both are in the units of the input, and along is never the smaller.
  double along = 0.0;
  double across = 0.0;
};
// Needs at least one point, since the sums are divided by their number. Both vectors must have the
// same length.
Spread SpreadOf(const std::vector<double>& xs, const std::vector<double>& ys) {
  const double n = static_cast<double>(xs.size());
  double mx = 0, my = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    mx += xs[i];
    my += ys[i];
  }
  mx /= n;
  my /= n;
  double sxx = 0, syy = 0, sxy = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    const double dx = xs[i] - mx, dy = ys[i] - my;
    sxx += dx * dx;
    syy += dy * dy;
    sxy += dx * dy;
  }
  sxx /= n;
  syy /= n;
  sxy /= n;
  const double mean = (sxx + syy) / 2;
  // The eigenvalues of a symmetric 2 x 2 matrix are mean ± d. For the corners (0,0), (4,0), (0,2),
  // (4,2): sxx = 4, syy = 1, sxy = 0, so mean = 2.5 and d = 1.5, which gives along = 2 and across
  // = 1.
  const double d = std::hypot((sxx - syy) / 2, sxy);
  // For points on a line mean - d is zero in theory and may round to just below it; without the
  // max the root would be NaN.
  return {std::sqrt(std::max(0.0, mean + d)), std::sqrt(std::max(0.0, mean - d))};
}

// min |A X - B| for A of m rows and k columns, B of m rows and r columns
// (both by rows), by Householder QR. False when A's rank is below k.
bool LeastSquares(std::vector<double> a, int m, int k, std::vector<double> b, int r, std::vector<double>& x) {
  auto A = [&](int i, int j) -> double& { return a[static_cast<std::size_t>(i) * k + j]; };
  auto B = [&](int i, int j) -> double& { return b[static_cast<std::size_t>(i) * r + j]; };
  std::vector<double> diagonal(static_cast<std::size_t>(k));
  for (int j = 0; j < k; ++j) {
    double norm = 0;
    for (int i = j; i < m; ++i) norm = std::hypot(norm, A(i, j));
    if (norm == 0.0) return false;
    // Alpha takes the sign opposite to A(j, j), so the subtraction below adds magnitudes and loses
    // no digits. For the column (3, 4): norm = 5, alpha = -5, v = (8, 4), vv = 80, and the
    // reflection turns the column into (-5, 0).
    const double alpha = A(j, j) > 0 ? -norm : norm;
    // v = column - alpha e_j, kept in the column; H = I - 2 v vᵀ / vᵀv.
    A(j, j) -= alpha;
    double vv = 0;
    for (int i = j; i < m; ++i) vv += A(i, j) * A(i, j);
    for (int c = j + 1; c < k; ++c) {
      double dot = 0;
      for (int i = j; i < m; ++i) dot += A(i, j) * A(i, c);
      const double f = 2 * dot / vv;
      for (int i = j; i < m; ++i) A(i, c) -= f * A(i, j);
    }
    // B goes through the same reflections as A, so Q itself is never formed.
    for (int c = 0; c < r; ++c) {
      double dot = 0;
      for (int i = j; i < m; ++i) dot += A(i, j) * B(i, c);
      const double f = 2 * dot / vv;
      for (int i = j; i < m; ++i) B(i, c) -= f * A(i, j);
    }
    // Kept apart because A(j, j) now holds the first element of v, not the diagonal of R.
    diagonal[static_cast<std::size_t>(j)] = alpha;
  }
  double largest = 0;
  for (const double d : diagonal) largest = std::max(largest, std::fabs(d));
  for (const double d : diagonal) {
    // Written as a negated "greater than" so that a NaN on the diagonal is refused too.
    if (!(std::fabs(d) > kRankTolerance * largest)) return false;
  }
  // R above the diagonal is in A; back substitution.
  x.assign(static_cast<std::size_t>(k) * r, 0.0);
  // Only the first k rows of B are used: what the reflections leave in the rows below is the part
  // no X can remove.
  for (int c = 0; c < r; ++c) {
    for (int j = k - 1; j >= 0; --j) {
      double s = B(j, c);
      for (int l = j + 1; l < k; ++l) s -= A(j, l) * x[static_cast<std::size_t>(l) * r + c];
      x[static_cast<std::size_t>(j) * r + c] = s / diagonal[static_cast<std::size_t>(j)];
    }
  }
  return true;
}

// LU with partial pivoting of a square matrix, by rows.
class Lu {
 public:
  // Factors in place: the multipliers of L stay below the diagonal, whose own ones are implied,
  // and U takes the diagonal and above. When a pivot is too small it stops halfway, so Solve may
  // be called only if Singular() is false.
  Lu(std::vector<double> m, int n) : m_(std::move(m)), n_(n), pivot_(static_cast<std::size_t>(n)) {
    double largest = 0;
    for (const double v : m_) largest = std::max(largest, std::fabs(v));
    for (int j = 0; j < n_; ++j) {
      int p = j;
      for (int i = j + 1; i < n_; ++i) {
        if (std::fabs(At(i, j)) > std::fabs(At(p, j))) p = i;
      }
      // This is the row exchanged with row j at this step, not a finished permutation; Solve has
      // to replay the exchanges in the same order.
      pivot_[static_cast<std::size_t>(j)] = p;
      if (p != j) {
        // Whole rows are exchanged, including the multipliers already stored to the left. That is
        // what lets Solve apply all exchanges to b before it starts on L.
        for (int c = 0; c < n_; ++c) std::swap(At(p, c), At(j, c));
      }
      // An all-zero matrix fails here as well, since 0 is not greater than 0, and so does a NaN
      // pivot.
      if (!(std::fabs(At(j, j)) > kPivotTolerance * largest)) {
        singular_ = true;
        return;
      }
      for (int i = j + 1; i < n_; ++i) {
        // Stores the multiplier in the place of the element it eliminates.
        const double f = At(i, j) /= At(j, j);
        if (f == 0.0) continue;
        for (int c = j + 1; c < n_; ++c) At(i, c) -= f * At(j, c);
      }
    }
  }
  bool Singular() const { return singular_; }
  // Applies the row exchanges, then solves with L downwards and with U upwards. The factors are
  // not changed, so one Lu serves many right-hand sides. b must have n_ elements.
  std::vector<double> Solve(std::vector<double> b) const {
    for (int j = 0; j < n_; ++j) std::swap(b[static_cast<std::size_t>(j)], b[static_cast<std::size_t>(pivot_[static_cast<std::size_t>(j)])]);
    // No division in this pass, because the diagonal of L is all ones.
    for (int i = 0; i < n_; ++i) {
      for (int c = 0; c < i; ++c) b[static_cast<std::size_t>(i)] -= At(i, c) * b[static_cast<std::size_t>(c)];
    }
    for (int i = n_ - 1; i >= 0; --i) {
      for (int c = i + 1; c < n_; ++c) b[static_cast<std::size_t>(i)] -= At(i, c) * b[static_cast<std::size_t>(c)];
      b[static_cast<std::size_t>(i)] /= At(i, i);
    }
    return b;
  }

 private:
  double& At(int i, int j) { return m_[static_cast<std::size_t>(i) * n_ + j]; }
  double At(int i, int j) const { return m_[static_cast<std::size_t>(i) * n_ + j]; }
  std::vector<double> m_;
  int n_;
  std::vector<int> pivot_;
  bool singular_ = false;
};

// The spline's kernel of a squared distance: r² log r².
double Kernel(double r2) { return r2 > 0 ? r2 * std::log(r2) : 0.0; }

// The number of terms in one coordinate's polynomial. For the spline it counts only the plane
// added to the kernels, and for the similarity it is not the number of unknowns, which are four
// shared by x and y.
int Terms(PointTransform t) {
  switch (t) {
    case PointTransform::kHelmert:
    case PointTransform::kAffine: return 3;
    case PointTransform::kPolynomial2: return 6;
    case PointTransform::kThinPlateSpline: return 3;
  }
  return 3;
}

// The caller's array must hold `terms` values. The order is relied on elsewhere: Coefficients
// takes the degree of each term by its position. For p = 2, q = 3 and six terms it gives 1, 2, 3,
// 4, 6, 9.
void PolynomialTerms(double p, double q, int terms, double* out) {
  out[0] = 1;
  out[1] = p;
  out[2] = q;
  if (terms == 6) {
    out[3] = p * p;
    out[4] = p * q;
    out[5] = q * q;
  }
}

// Starts from a fresh fit, so whatever the caller had already put into its own, such as the
// enabled count, is lost on assignment.
ControlPointFit Refused(PointTransform transform, FitProblem problem, int point = -1, int other = -1) {
  ControlPointFit fit;
  fit.transform = transform;
  fit.problem = problem;
  fit.point = point;
  fit.other = other;
  return fit;
}

}  // namespace

// Repeats the centring and scaling of the fit before applying the coefficients; a change to either
// side must be made in both.
std::pair<double, double> PointModel::Pixel(double latitude, double longitude) const {
  const double dLon = longitude - lon0_;
  const double dLat = latitude - lat0_;
  switch (transform_) {
    case PointTransform::kHelmert: {
      const double u = dLon * cos0_ / scale_;
      // Negated because image rows count southwards. With a = 100, b = 0, tx = 500, ty = 400, a
      // point one scale unit north and east has u = 1, w = -1 and lands on (600, 300): to the
      // right and further up.
      const double w = -dLat / scale_;
      const double a = cx_[0], b = cx_[1], tx = cx_[2], ty = cx_[3];
      return {a * u - b * w + tx, b * u + a * w + ty};
    }
    case PointTransform::kAffine:
    case PointTransform::kPolynomial2: {
      const int terms = Terms(transform_);
      double t[6];
      PolynomialTerms(dLon / scale_, dLat / scale_, terms, t);
      double x = 0, y = 0;
      for (int i = 0; i < terms; ++i) {
        x += cx_[static_cast<std::size_t>(i)] * t[i];
        y += cy_[static_cast<std::size_t>(i)] * t[i];
      }
      return {x, y};
    }
    case PointTransform::kThinPlateSpline: {
      const double p = dLon / scale_;
      const double q = dLat / scale_;
      const std::size_t m = centreU_.size();
      // The first m coefficients are the kernel weights, one per centre; the plane's constant, p
      // and q coefficients follow them.
      double x = cx_[m] + cx_[m + 1] * p + cx_[m + 2] * q;
      double y = cy_[m] + cy_[m + 1] * p + cy_[m + 2] * q;
      for (std::size_t j = 0; j < m; ++j) {
        const double du = p - centreU_[j], dv = q - centreV_[j];
        const double k = Kernel(du * du + dv * dv);
        x += cx_[j] * k;
        y += cy_[j] * k;
      }
      return {x, y};
    }
  }
  return {0, 0};
}

// Rewrites the model as a polynomial in plain degrees from the origin, in the term order of
// PolynomialTerms with longitude as p. The spline has no such form and gives nullopt.
std::optional<PointModel::Polynomial> PointModel::Coefficients() const {
  Polynomial p;
  p.originLatitude = lat0_;
  p.originLongitude = lon0_;
  switch (transform_) {
    case PointTransform::kHelmert: {
      const double a = cx_[0], b = cx_[1], tx = cx_[2], ty = cx_[3];
      // Pixel's formula multiplied out: w is -dLat / scale_, so the term -b * w becomes +b /
      // scale_ for latitude in x, and a * w becomes -a / scale_ in y.
      p.x = {tx, a * cos0_ / scale_, b / scale_};
      p.y = {ty, b * cos0_ / scale_, -a / scale_};
      return p;
    }
    case PointTransform::kAffine:
    case PointTransform::kPolynomial2: {
      static constexpr int kDegree[6] = {0, 1, 1, 2, 2, 2};
      for (std::size_t i = 0; i < cx_.size(); ++i) {
        // A term of degree d was fitted on values divided by scale_, so its coefficient is divided
        // by scale_ to the power d. With scale_ = 0.5, a second-degree coefficient of 3 becomes 3
        // / 0.25 = 12.
        const double f = std::pow(scale_, kDegree[i]);
        p.x.push_back(cx_[i] / f);
        p.y.push_back(cy_[i] / f);
      }
      return p;
    }
    case PointTransform::kThinPlateSpline: break;
  }
  return std::nullopt;
}

// The inverse of Pixel, for the similarity only: it reads cx_ as a, b, tx, ty, which in other
// models are different things. a and b must not both be zero.
std::pair<double, double> PointModel::Place(double pixelX, double pixelY) const {
  const double a = cx_[0], b = cx_[1], tx = cx_[2], ty = cx_[3];
  const double det = a * a + b * b;
  const double dx = pixelX - tx, dy = pixelY - ty;
  // The inverse of the matrix (a, -b; b, a) is its transpose over a² + b². With a = 100, b = 0, tx
  // = 500, ty = 400, pixel (600, 300) gives back u = 1, w = -1.
  const double u = (a * dx + b * dy) / det;
  const double w = (-b * dx + a * dy) / det;
  return {lat0_ - w * scale_, lon0_ + u * scale_ / cos0_};
}

// Refuses in a fixed order, from single bad points to bad arrangements, so that the later steps
// can rely on finite values and a nonzero spread. Only a successful fit returns a model.
// Switched-off points do not influence the fit but are checked too, since they also get residuals.
PointFitResult FitPoints(std::span<const ControlPoint> points, PointTransform transform, int imageWidth,
                         int imageHeight) {
  PointFitResult result;
  ControlPointFit& fit = result.fit;
  fit.transform = transform;
  if (points.size() > static_cast<std::size_t>(kMaxControlPoints)) {
    fit = Refused(transform, FitProblem::kTooManyPoints);
    return result;
  }
  std::vector<int> on;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const ControlPoint& p = points[i];
    const int n = static_cast<int>(i);
    // NaN would pass the range tests, as its comparisons are false, so finiteness is tested on its
    // own.
    if (!std::isfinite(p.latitude) || !std::isfinite(p.longitude) || std::fabs(p.latitude) > 90.0 ||
        std::fabs(p.longitude) > 180.0) {
      fit = Refused(transform, FitProblem::kBadCoordinates, n);
      return result;
    }
    // The far edges count as inside: in an image 800 wide, pixelX = 800 is accepted.
    if (!std::isfinite(p.pixelX) || !std::isfinite(p.pixelY) || p.pixelX < 0 || p.pixelY < 0 ||
        p.pixelX > imageWidth || p.pixelY > imageHeight) {
      fit = Refused(transform, FitProblem::kOffImage, n);
      return result;
    }
    if (p.enabled) on.push_back(n);
  }
  const int m = static_cast<int>(on.size());
  fit.enabled = m;
  if (m < MinimumPoints(transform)) {
    fit = Refused(transform, FitProblem::kTooFewPoints);
    // Refused has reset the count, and the message for this problem quotes it.
    fit.enabled = m;
    return result;
  }

  // Where the points lie, in a plane around them (longitudes shortened) and
  // in the image.
  double lat0 = 0, lon0 = 0;
  for (const int i : on) {
    lat0 += points[static_cast<std::size_t>(i)].latitude;
    lon0 += points[static_cast<std::size_t>(i)].longitude;
  }
  lat0 /= m;
  lon0 /= m;
  const double cos0 = std::cos(Radians(lat0));
  std::vector<double> pu, pv, ix, iy;
  for (const int i : on) {
    const ControlPoint& p = points[static_cast<std::size_t>(i)];
    // At latitude 60 the cosine is 0.5, so a degree of longitude counts half as much as one of
    // latitude. Without this the spreads would not be distances on the ground.
    pu.push_back((p.longitude - lon0) * cos0);
    pv.push_back(p.latitude - lat0);
    ix.push_back(p.pixelX);
    iy.push_back(p.pixelY);
  }
  const Spread places = SpreadOf(pu, pv);
  const Spread pixels = SpreadOf(ix, iy);
  // These two tests come before the collinear ones: with along at zero, across could not be
  // smaller than a part of it and the ratio test would let the points pass.
  if (places.along < kOnePlaceDegrees) {
    fit = Refused(transform, FitProblem::kOnePlace);
    return result;
  }
  if (pixels.along < kOnePixelSpread) {
    fit = Refused(transform, FitProblem::kOnePixel);
    return result;
  }
  // A similarity is determined by two points, which always lie on one line, so it is exempt.
  if (transform != PointTransform::kHelmert) {
    if (places.across < kCollinear * places.along) {
      fit = Refused(transform, FitProblem::kCollinearPlaces);
      return result;
    }
    if (pixels.across < kCollinear * pixels.along) {
      fit = Refused(transform, FitProblem::kCollinearPixels);
      return result;
    }
  }
  if (transform == PointTransform::kThinPlateSpline) {
    for (int a = 0; a < m; ++a) {
      for (int b = a + 1; b < m; ++b) {
        const std::size_t ua = static_cast<std::size_t>(a), ub = static_cast<std::size_t>(b);
        // Two equal centres would give the spline's matrix two equal rows and end as an
        // unexplained singular system. Testing the pairs first lets the refusal name both points;
        // on[] turns positions among the enabled points back into the caller's indexes. The
        // least-squares fits need no such test, as they average repeated points.
        if (std::hypot(pu[ua] - pu[ub], pv[ua] - pv[ub]) <= kSamePoint * places.along) {
          fit = Refused(transform, FitProblem::kSamePlace, on[ua], on[ub]);
          return result;
        }
        if (std::hypot(ix[ua] - ix[ub], iy[ua] - iy[ub]) <= kSamePoint * pixels.along) {
          fit = Refused(transform, FitProblem::kSamePixel, on[ua], on[ub]);
          return result;
        }
      }
    }
  }

  // From here on a failure has to reset the model again, because its presence is what marks
  // success.
  result.model.emplace();
  PointModel& model = *result.model;
  model.transform_ = transform;
  model.lat0_ = lat0;
  model.lon0_ = lon0;
  model.cos0_ = cos0;
  // The points' root-mean-square distance from their mean, in degrees: the
  // polynomial and the spline take their places in this unit.
  auto degreesSpread = [&] {
    // Longitudes are not shortened here, unlike in pu: Pixel divides plain degree differences by
    // this scale, and the free coefficients of these models absorb the difference between the
    // axes.
    double s2 = 0;
    for (const int i : on) {
      const ControlPoint& p = points[static_cast<std::size_t>(i)];
      s2 += (p.longitude - lon0) * (p.longitude - lon0) + (p.latitude - lat0) * (p.latitude - lat0);
    }
    return std::sqrt(s2 / m);
  };
  const std::size_t um = static_cast<std::size_t>(m);
  std::vector<PointResidual> own(um);  // the spline's leave-one-out errors of the points switched on
  bool ownDone = false;
  switch (transform) {
    case PointTransform::kHelmert: {
      // The plane is turned over (y of the image runs south), which the
      // similarity cannot do: its rows take the negated latitude.
      double s2 = 0;
      for (std::size_t i = 0; i < um; ++i) s2 += pu[i] * pu[i] + pv[i] * pv[i];
      // Brings the coordinates to about 1, the size of the constant columns, which keeps the
      // system well conditioned. It is not zero, as the points have passed the one-place test.
      const double scale = std::sqrt(s2 / m);
      model.scale_ = scale;
      std::vector<double> a, b;
      for (std::size_t i = 0; i < um; ++i) {
        const double u = pu[i] / scale, w = -pv[i] / scale;
        // Each point gives two rows for the unknowns a, b, tx, ty: x = a u - b w + tx here and y =
        // a w + b u + ty below. Both rows share a and b, which is what limits the fit to rotation,
        // uniform scale and shift.
        a.insert(a.end(), {u, -w, 1, 0});
        b.push_back(ix[i]);
        a.insert(a.end(), {w, u, 0, 1});
        b.push_back(iy[i]);
      }
      std::vector<double> x;
      if (!LeastSquares(std::move(a), 2 * m, 4, std::move(b), 1, x)) {
        result.model.reset();
        fit = Refused(transform, FitProblem::kUndetermined);
        return result;
      }
      // All four unknowns go into cx_ and cy_ stays empty; Pixel, Coefficients and Place expect
      // that.
      model.cx_ = x;
      break;
    }
    case PointTransform::kAffine:
    case PointTransform::kPolynomial2: {
      const double scale = degreesSpread();
      model.scale_ = scale;
      const int terms = Terms(transform);
      std::vector<double> a(um * static_cast<std::size_t>(terms)), b;
      for (std::size_t i = 0; i < um; ++i) {
        const ControlPoint& p = points[static_cast<std::size_t>(on[i])];
        PolynomialTerms((p.longitude - lon0) / scale, (p.latitude - lat0) / scale, terms,
                        &a[i * static_cast<std::size_t>(terms)]);
        // x and y are two columns of one right-hand side, so a single reduction of A solves both.
        b.push_back(ix[i]);
        b.push_back(iy[i]);
      }
      std::vector<double> x;
      if (!LeastSquares(std::move(a), m, terms, std::move(b), 2, x)) {
        result.model.reset();
        fit = Refused(transform, FitProblem::kUndetermined);
        return result;
      }
      for (int t = 0; t < terms; ++t) {
        // The solution is by rows, one per term: element 2t belongs to x and 2t + 1 to y.
        model.cx_.push_back(x[static_cast<std::size_t>(t) * 2]);
        model.cy_.push_back(x[static_cast<std::size_t>(t) * 2 + 1]);
      }
      break;
    }
    case PointTransform::kThinPlateSpline: {
      const double scale = degreesSpread();
      model.scale_ = scale;
      for (const int i : on) {
        const ControlPoint& p = points[static_cast<std::size_t>(i)];
        model.centreU_.push_back((p.longitude - lon0) / scale);
        model.centreV_.push_back((p.latitude - lat0) / scale);
      }
      // One unknown weight per point, plus three for the plane.
      const int n = m + 3;
      const std::size_t un = static_cast<std::size_t>(n);
      std::vector<double> sys(un * un, 0.0);
      for (std::size_t i = 0; i < um; ++i) {
        for (std::size_t j = 0; j < um; ++j) {
          const double du = model.centreU_[i] - model.centreU_[j], dv = model.centreV_[i] - model.centreV_[j];
          // The diagonal is zero, since Kernel(0) is 0, so the system cannot be eliminated without
          // the row exchanges Lu makes.
          sys[i * un + j] = Kernel(du * du + dv * dv);
        }
        const double row[3] = {1, model.centreU_[i], model.centreV_[i]};
        for (std::size_t t = 0; t < 3; ++t) {
          // The border holds the plane's terms, and its mirror image below adds three conditions:
          // the weights sum to zero, also when multiplied by u and by v. The 3 x 3 corner stays
          // zero.
          sys[i * un + um + t] = row[t];
          sys[(um + t) * un + i] = row[t];
        }
      }
      const Lu lu(std::move(sys), n);
      if (lu.Singular()) {
        result.model.reset();
        fit = Refused(transform, FitProblem::kUndetermined);
        return result;
      }
      // The last three elements stay zero: they are the right-hand sides of the conditions on the
      // weights.
      std::vector<double> bx(un, 0.0), by(un, 0.0);
      for (std::size_t i = 0; i < um; ++i) {
        bx[i] = ix[i];
        by[i] = iy[i];
      }
      model.cx_ = lu.Solve(bx);
      model.cy_ = lu.Solve(by);
      // Leave-one-out errors from the one system (Rippa): the error of
      // point i without it is its weight over the i-th diagonal element of
      // the system's inverse. Three points leave two, which no spline is
      // fitted to.
      if (m > MinimumPoints(transform)) {
        for (std::size_t i = 0; i < um; ++i) {
          std::vector<double> e(un, 0.0);
          e[i] = 1.0;
          // Solving for the i-th unit vector gives the i-th column of the inverse, and its element
          // i is the diagonal one.
          const double d = lu.Solve(std::move(e))[i];
          // Without the point the others are collinear: nothing to say.
          if (!(std::fabs(d) > 1e-12) || !std::isfinite(d)) continue;
          PointResidual& r = own[i];
          // The sign agrees with the residuals computed below: measured pixel minus predicted
          // pixel.
          r.dx = model.cx_[i] / d;
          r.dy = model.cy_[i] / d;
          r.length = std::hypot(r.dx, r.dy);
          r.known = std::isfinite(r.length);
        }
      }
      ownDone = true;
      break;
    }
  }

  // One residual for every input point in the caller's order, whereas own is indexed by position
  // among the enabled points.
  fit.residuals.assign(points.size(), PointResidual{});
  for (std::size_t i = 0; i < um; ++i) {
    if (ownDone) fit.residuals[static_cast<std::size_t>(on[i])] = own[i];
  }
  for (std::size_t i = 0; i < points.size(); ++i) {
    const ControlPoint& p = points[i];
    // The spline passes through its enabled points, so a plain residual there would be about zero
    // and say nothing; their leave-one-out errors are kept. Switched-off points are still measured
    // against the model.
    if (ownDone && p.enabled) continue;
    const auto [x, y] = model.Pixel(p.latitude, p.longitude);
    PointResidual& r = fit.residuals[i];
    r.dx = p.pixelX - x;
    r.dy = p.pixelY - y;
    r.length = std::hypot(r.dx, r.dy);
    r.known = std::isfinite(r.length);
  }
  double sum = 0;
  bool all = true;
  for (const int i : on) {
    const PointResidual& r = fit.residuals[static_cast<std::size_t>(i)];
    // A single unknown error makes the rms unknown, but the worst point is still sought among the
    // known ones.
    if (!r.known) {
      all = false;
      continue;
    }
    sum += r.dx * r.dx + r.dy * r.dy;
    // The comparison is strict, so the first of equally bad points stays the worst.
    if (fit.worst < 0 || r.length > fit.residuals[static_cast<std::size_t>(fit.worst)].length) fit.worst = i;
  }
  fit.rmsKnown = all;
  // Two enabled points with errors (3, 4) and (0, 0) give sqrt(25 / 2), about 3.54 pixels.
  fit.rms = all ? std::sqrt(sum / m) : 0.0;
  return result;
}

// The words are placed inside FitProblemText's sentences before "transformation", so they carry no
// article.
std::string_view TransformWords(PointTransform transform) {
  switch (transform) {
    case PointTransform::kHelmert: return "similarity (Helmert)";
    case PointTransform::kAffine: return "affine";
    case PointTransform::kPolynomial2: return "second-order polynomial";
    case PointTransform::kThinPlateSpline: return "thin-plate spline";
  }
  return "affine";
}

std::string FitProblemText(const ControlPointFit& fit, std::span<const ControlPoint> points, int imageWidth,
                           int imageHeight) {
  const std::string name(TransformWords(fit.transform));
  // Indexes count from 0 and the text from 1. Problems that concern no single point do not use
  // this string.
  const std::string point = "point " + std::to_string(fit.point + 1);
  auto number = [](double v) {
    // A pixel off the image can be a huge number; snprintf cuts its text to fit the buffer.
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", v);
    return std::string(text);
  };
  switch (fit.problem) {
    case FitProblem::kNone: return {};
    case FitProblem::kTooFewPoints:
      return "the " + name + " transformation needs at least " + std::to_string(MinimumPoints(fit.transform)) +
             " control points switched on; " + std::to_string(fit.enabled) + (fit.enabled == 1 ? " is" : " are");
    case FitProblem::kTooManyPoints:
      return "more than " + std::to_string(kMaxControlPoints) + " control points";
    case FitProblem::kBadCoordinates:
      return point + ": its latitude must lie within -90 to 90 degrees and its longitude within -180 to 180";
    case FitProblem::kOffImage: {
      std::string where;
      // The index is checked against the list passed in; when it does not fit, the message goes
      // without the pixel.
      if (fit.point >= 0 && static_cast<std::size_t>(fit.point) < points.size()) {
        const ControlPoint& p = points[static_cast<std::size_t>(fit.point)];
        where = " (pixel " + number(p.pixelX) + ", " + number(p.pixelY) + ")";
      }
      return point + where + " lies outside the image, which is " + std::to_string(imageWidth) + " x " +
             std::to_string(imageHeight) + " pixels";
    }
    case FitProblem::kOnePlace: return "the control points switched on all have the same latitude and longitude";
    case FitProblem::kOnePixel: return "the control points switched on all lie within one pixel of the image";
    case FitProblem::kCollinearPlaces:
      return "the control points switched on lie on one line on the earth (by their latitudes and longitudes); the " +
             name + " transformation needs points spread across the map";
    case FitProblem::kCollinearPixels:
      return "the control points switched on lie on one line in the image; the " + name +
             " transformation needs points spread across the image";
    case FitProblem::kSamePlace:
      return "points " + std::to_string(fit.point + 1) + " and " + std::to_string(fit.other + 1) +
             " have the same latitude and longitude, which a thin-plate spline cannot pass through twice";
    case FitProblem::kSamePixel:
      return "points " + std::to_string(fit.point + 1) + " and " + std::to_string(fit.other + 1) +
             " lie on the same pixel, which a thin-plate spline cannot pass through twice";
    case FitProblem::kUndetermined:
      // On a conic the six terms satisfy one linear equation at every point, so the columns of A
      // are dependent however many such points there are. The user cannot guess this from the
      // general message.
      return fit.transform == PointTransform::kPolynomial2
                 ? "the control points switched on do not determine a second-order polynomial (six points on one "
                   "conic, a circle, an ellipse or two lines, cannot); add points elsewhere"
                 : "the control points switched on do not determine the " + name + " transformation";
  }
  return {};
}

// Gives the points through which a warp reproduces the fit, or none when there is no model. For
// the other transformations these are the enabled control points themselves.
std::vector<ControlPoint> WarpPoints(const PointFitResult& fitted, std::span<const ControlPoint> points,
                                     int imageWidth, int imageHeight) {
  std::vector<ControlPoint> out;
  if (!fitted.model) return out;
  if (fitted.model->Transform() == PointTransform::kHelmert) {
    // The similarity is handed over as the image's four corners with their fitted places. The
    // original points generally miss the fit a little, and a freer transformation through them
    // would not keep the similarity's shape.
    for (const auto& [x, y] : {std::pair<double, double>{0, 0}, {imageWidth, 0}, {0, imageHeight},
                               {imageWidth, imageHeight}}) {
      const auto [lat, lon] = fitted.model->Place(x, y);
      out.push_back({x, y, lat, lon, true});
    }
    return out;
  }
  for (const ControlPoint& p : points) {
    if (p.enabled) out.push_back(p);
  }
  return out;
}

}  // namespace tessel::georef
