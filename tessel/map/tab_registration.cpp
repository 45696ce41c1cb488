/*
 * Turns the tokens of a .tab registration into its image name and control points, and those points
 * into the corners of a map. RegistrationReader walks the tokens once from front to back, filling
 * registration_ as it goes and keeping the first failure, which decides the status that Read
 * returns. PlaceTabImage works on the finished registration: it takes the size from "Pt 3" and
 * lets FitTabCorners check the points against one straight line per axis. A caller has to look at
 * the status first, since a refused placement can still carry numbers.
 */
#include "tessel/map/tab_registration.h"

#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

namespace tessel {
namespace {

// Keywords are in capitals because the tokenizer upper-cases words before they are compared.
constexpr std::string_view kDefinition = "DEFINITION";
constexpr std::string_view kTable = "TABLE";
constexpr std::string_view kFile = "FILE";
constexpr std::string_view kType = "TYPE";
constexpr std::string_view kRaster = "RASTER";
constexpr std::string_view kLabel = "LABEL";
// The point names keep their mixed case: they contain a space, so they arrive as quoted strings,
// which the tokenizer does not upper-case.
constexpr std::string_view kTopLeftName = "Pt 1";
constexpr std::string_view kBottomRightName = "Pt 3";
constexpr std::size_t kPointsPerGroup = 4;

enum class PointLabel { kOther, kTopLeft, kBottomRight };

// Holds a point until its whole group is read. The fit uses the written pixel position, while px
// and py are the truncated values that become the image size.
struct ControlPoint {
  TabControlPoint written;
  int px = 0;
  int py = 0;
  PointLabel label = PointLabel::kOther;
};

// Every step returns false when the reading cannot go on; the first failure
// that is recorded is the one reported, and a too-long token is recorded
// before anything that its absence then makes fail.
class RegistrationReader {
 public:
  explicit RegistrationReader(std::span<const std::uint8_t> bytes) : tokens_(bytes, UpperCase::kOn) {}

  TabRegistrationRead Read() {
    TabRegistrationRead read;
    if (ReadFile()) {
      read.registration = registration_;
    } else {
      // The registration in read stays empty here, so a partly filled one is not handed out.
      read.status = failure_.value_or(TabStatus::kBadControlPoints);
    }
    return read;
  }

 private:
  // False at the end of the file and for a token that is too long.
  bool Next() {
    switch (tokens_.NextToken()) {
      case TokenRead::kToken:
        return true;
      case TokenRead::kTooLong:
        Fail(TabStatus::kTokenTooLong);
        return false;
      case TokenRead::kEnd:
        return false;
    }
    return false;
  }
  bool Fail(TabStatus status) {
    // Later failures are ignored. For FILE followed by an overlong token, Next records
    // kTokenTooLong, and the kFileNameMissing that NextOr then passes in changes nothing.
    if (!failure_) failure_ = status;
    return false;
  }
  bool Is(std::string_view text) const { return tokens_.Token() == text; }
  // The end of the file where a token is needed fails with status.
  bool NextOr(TabStatus status) { return Next() || Fail(status); }

  bool ReadFile() {
    while (Next()) {
      if (!Is(kDefinition)) continue;
      if (!NextOr(TabStatus::kTableMissing)) return false;
      if (!Is(kTable)) return Fail(TabStatus::kTableMissing);
      registration_.hasTable = true;
      return ReadTableBody();
    }
    // Next returns false both at the end of the file and for an overlong token; only the latter
    // has recorded a failure.
    return !failure_;
  }

  bool ReadTableBody() {
    while (Next()) {
      if (Is(kFile)) {
        if (!NextOr(TabStatus::kFileNameMissing)) return false;
        registration_.hasImage = true;
        // The name is copied, as the token's bytes are only valid until the next token is read.
        registration_.imageName = tokens_.Token();
      } else if (Is(kType)) {
        if (!NextOr(TabStatus::kTypeMissing)) return false;
        if (!Is(kRaster)) return Fail(TabStatus::kNotRaster);
      } else if (Is("(")) {
        // ReadPoint expects the opening bracket of every point itself, so the one just consumed is
        // given back for the first point.
        tokens_.PushBack('(');
        if (!ReadControlPoints()) return false;
      }
    }
    return !failure_;
  }

  bool ReadControlPoints() {
    std::array<ControlPoint, kPointsPerGroup> points;
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (i > 0 && !Expect(",")) return false;
      if (!ReadPoint(points[i])) return false;
    }
    bool topLeftSeen = false;
    bool bottomRightSeen = false;
    // Within a group a repeated label overrides the earlier one only until both labels have been
    // seen: for "Pt 1", "Pt 1", "Pt 3" the second point gives the corner, for "Pt 1", "Pt 3", "Pt
    // 1" the first does.
    for (const ControlPoint& point : points) {
      if (topLeftSeen && bottomRightSeen) break;
      if (point.label == PointLabel::kTopLeft) {
        registration_.north = point.written.y;
        registration_.west = point.written.x;
        registration_.pt1Column = point.written.column;
        registration_.pt1Row = point.written.row;
        topLeftSeen = true;
      } else if (point.label == PointLabel::kBottomRight) {
        registration_.south = point.written.y;
        registration_.east = point.written.x;
        registration_.tileWidth = point.px;
        registration_.tileHeight = point.py;
        registration_.pt3Column = point.written.column;
        registration_.pt3Row = point.written.row;
        bottomRightSeen = true;
      }
    }
    for (const ControlPoint& point : points) registration_.controlPoints.push_back(point.written);
    registration_.hasControlPoints = true;
    // A label found in an earlier group stays found, just as its coordinates stay when this group
    // lacks it.
    registration_.foundPt1 = registration_.foundPt1 || topLeftSeen;
    registration_.foundPt3 = registration_.foundPt3 || bottomRightSeen;
    return true;
  }

  bool ReadPoint(ControlPoint& point) {
    TabControlPoint& w = point.written;
    // The && chain reads the tokens strictly in this order and stops at the first mismatch. For
    // (139.5,36.2) (640,480) Label "Pt 3" it stores x 139.5, y 36.2, column 640 and row 480.
    return Expect("(") && Coordinate(w.x) && Expect(",") && Coordinate(w.y) && Expect(")") && Expect("(") &&
           Pixel(w.column, point.px) && Expect(",") && Pixel(w.row, point.py) && Expect(")") &&
           Expect(kLabel) && Name(point.label);
  }

  bool Expect(std::string_view text) {
    if (!NextOr(TabStatus::kBadControlPoints)) return false;
    return Is(text) || Fail(TabStatus::kBadControlPoints);
  }

  // Any token stands for a number: one that is not a number reads as 0.
  bool Coordinate(double& value) {
    if (!NextOr(TabStatus::kBadControlPoints)) return false;
    value = tokens_.TokenNumber();
    return std::isfinite(value) || Fail(TabStatus::kBadNumber);
  }

  bool Pixel(double& number, int& value) {
    if (!Coordinate(number)) return false;
    const double truncated = std::trunc(number);
    // Checked before the cast, because converting a double outside the range of int is undefined.
    // Truncating first lets 2147483647.9 pass as 2147483647.
    if (!(truncated >= static_cast<double>(std::numeric_limits<int>::min()) &&
          truncated <= static_cast<double>(std::numeric_limits<int>::max()))) {
      return Fail(TabStatus::kBadNumber);
    }
    value = static_cast<int>(truncated);
    return true;
  }

  bool Name(PointLabel& label) {
    if (!NextOr(TabStatus::kBadControlPoints)) return false;
    label = Is(kTopLeftName) ? PointLabel::kTopLeft : Is(kBottomRightName) ? PointLabel::kBottomRight : PointLabel::kOther;
    return true;
  }

  // All the reading steps share this one position in the input, so their order of calls is the
  // grammar.
  TabTokenizer tokens_;
  TabRegistration registration_;
  // Empty as long as nothing has failed; the loops also use it to tell a normal end from a
  // refusal.
  std::optional<TabStatus> failure_;
};

// The least-squares line "value = offset + scale * pixel" through the points,
// on one axis.
struct Line {
  TabStatus status = TabStatus::kOk;
  double offset = 0.0;
  double scale = 0.0;
};

// The member pointers choose the axis: column with x, or row with y. For columns 0, 640, 640, 0
// and x 139, 140, 140, 139 the means are 320 and 139.5, the spread is 409600 and the covariance
// 640, so the scale is 0.0015625 degrees per pixel and the offset 139.
Line FitLine(std::span<const TabControlPoint> points, double TabControlPoint::*pixelOf,
             double TabControlPoint::*valueOf) {
  if (points.empty()) return {TabStatus::kPointsDegenerate};
  // Compared with the first point rather than found from the sums, which
  // round: three equal columns may not give a spread of exactly 0.
  const double firstPixel = points.front().*pixelOf;
  const double firstValue = points.front().*valueOf;
  bool pixelsDiffer = false;
  bool valuesDiffer = false;
  double pixelSum = 0.0;
  double valueSum = 0.0;
  for (const TabControlPoint& point : points) {
    pixelsDiffer = pixelsDiffer || point.*pixelOf != firstPixel;
    valuesDiffer = valuesDiffer || point.*valueOf != firstValue;
    pixelSum += point.*pixelOf;
    valueSum += point.*valueOf;
  }
  if (!pixelsDiffer || !valuesDiffer) return {TabStatus::kPointsDegenerate};
  const double count = static_cast<double>(points.size());
  const double pixelMean = pixelSum / count;
  const double valueMean = valueSum / count;
  double pixelSpread = 0.0;
  double covariance = 0.0;
  for (const TabControlPoint& point : points) {
    const double pixel = point.*pixelOf - pixelMean;
    pixelSpread += pixel * pixel;
    covariance += pixel * (point.*valueOf - valueMean);
  }
  Line line;
  line.scale = covariance / pixelSpread;
  line.offset = valueMean - line.scale * pixelMean;
  // Sums that overflow, or a spread that underflows to 0, end up as an infinity or NaN and are
  // caught here.
  if (!std::isfinite(line.scale) || !std::isfinite(line.offset)) return {TabStatus::kBadNumber};
  // MissInPixels divides by the scale, so 0 must not get past this point.
  if (line.scale == 0.0) return {TabStatus::kPointsDegenerate};
  return line;
}

// How many pixels the line misses the point by; not finite when the miss is
// beyond what a double holds.
double MissInPixels(const Line& line, double pixel, double value) {
  // Dividing by the scale turns degrees into pixels: at 0.0015625 degrees per pixel, a point 0.001
  // degrees off misses by 0.64 pixels, which is more than the half pixel allowed.
  return std::fabs(value - (line.offset + line.scale * pixel)) / std::fabs(line.scale);
}

}  // namespace

// Each axis is fitted on its own, so a rotation or shear cannot be absorbed by the lines and shows
// up as misses at the points. FitLine refuses an empty list, so there are points to measure once
// both lines are found.
TabFit FitTabCorners(const TabRegistration& registration, int width, int height) {
  const std::span<const TabControlPoint> points = registration.controlPoints;
  const Line across = FitLine(points, &TabControlPoint::column, &TabControlPoint::x);
  if (across.status != TabStatus::kOk) return {across.status};
  const Line down = FitLine(points, &TabControlPoint::row, &TabControlPoint::y);
  if (down.status != TabStatus::kOk) return {down.status};

  TabFit fit;
  // Below any possible miss, so the first point is always taken; on a tie the earlier point stays.
  double worst = -1.0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double columns = MissInPixels(across, points[i].column, points[i].x);
    const double rows = MissInPixels(down, points[i].row, points[i].y);
    const double larger = std::fmax(columns, rows);
    if (!(larger <= worst)) {  // a miss that is not a number is the worst of all
      worst = larger;
      fit.worstPoint = i;
      fit.worstColumns = columns;
      fit.worstRows = rows;
    }
  }
  // Checking the worst point is enough for all of them. The negated form also refuses a miss that
  // is not a number.
  if (!(fit.worstColumns <= 0.5 && fit.worstRows <= 0.5)) {
    fit.status = TabStatus::kPointsNotNorthUp;
    return fit;
  }

  // The comparison is exact and uses the untruncated position: a "Pt 3" at column 640.5 with a
  // width of 640 takes the fitted corners instead.
  if (registration.foundPt1 && registration.foundPt3 && registration.pt1Column == 0.0 && registration.pt1Row == 0.0 &&
      registration.pt3Column == width && registration.pt3Row == height) {
    fit.north = registration.north;
    fit.west = registration.west;
    fit.south = registration.south;
    fit.east = registration.east;
    return fit;
  }
  fit.north = down.offset;
  fit.west = across.offset;
  fit.south = down.offset + down.scale * height;
  fit.east = across.offset + across.scale * width;
  // North and west are the offsets of the lines, which FitLine has already found finite; only the
  // extrapolated corners can still overflow.
  if (!std::isfinite(fit.south) || !std::isfinite(fit.east)) return {TabStatus::kBadNumber};
  return fit;
}

const char* TabStatusName(TabStatus status) {
  switch (status) {
    case TabStatus::kOk: return "read";
    case TabStatus::kTableMissing: return "DEFINITION not followed by TABLE";
    case TabStatus::kFileNameMissing: return "FILE without a file name";
    case TabStatus::kTypeMissing: return "TYPE without a value";
    case TabStatus::kNotRaster: return "TYPE is not RASTER";
    case TabStatus::kBadControlPoints: return "control points do not follow the pattern";
    case TabStatus::kBadNumber: return "control point number out of range";
    case TabStatus::kTokenTooLong: return "token too long";
    case TabStatus::kPointsDegenerate: return "control points do not span the image";
    case TabStatus::kPointsNotNorthUp: return "control points do not fit a north-up map within half a pixel";
  }
  // Reached only for a value that is none of the enumerators.
  return "unknown";
}

TabPlacement PlaceTabImage(const TabRegistration& registration) {
  TabPlacement p;
  if (!registration.hasControlPoints) return p;
  p.hasFrame = true;
  if (registration.foundPt1) {
    p.north = registration.north;
    p.west = registration.west;
  }
  if (registration.foundPt3) {
    p.south = registration.south;
    p.east = registration.east;
    p.width = registration.tileWidth;
    p.height = registration.tileHeight;
    // The fit replaces all four corners, so a missing "Pt 1" does not leave north and west at 0
    // when it succeeds. When it is refused, the corners as written and the size remain in p beside
    // the status.
    const TabFit fit = FitTabCorners(registration, p.width, p.height);
    if (fit.status != TabStatus::kOk) {
      p.status = fit.status;
      return p;
    }
    p.north = fit.north;
    p.west = fit.west;
    p.south = fit.south;
    p.east = fit.east;
  }
  return p;
}

TabRegistrationRead ReadTabRegistration(std::span<const std::uint8_t> bytes) {
  return RegistrationReader(bytes).Read();
}

std::optional<TabRegistration> ParseTabRegistration(std::span<const std::uint8_t> bytes) {
  TabRegistrationRead read = ReadTabRegistration(bytes);
  if (read.status != TabStatus::kOk) return std::nullopt;
  // A member of a local is not moved implicitly; without std::move the name and the points would
  // be copied.
  return std::move(read.registration);
}

}  // namespace tessel
