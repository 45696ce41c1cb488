#include "tessel/map/tab_registration.h"

#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

namespace tessel {
namespace {

constexpr std::string_view kDefinition = "DEFINITION";
constexpr std::string_view kTable = "TABLE";
constexpr std::string_view kFile = "FILE";
constexpr std::string_view kType = "TYPE";
constexpr std::string_view kRaster = "RASTER";
constexpr std::string_view kLabel = "LABEL";
constexpr std::string_view kTopLeftName = "Pt 1";
constexpr std::string_view kBottomRightName = "Pt 3";
constexpr std::size_t kPointsPerGroup = 4;

enum class PointLabel { kOther, kTopLeft, kBottomRight };

struct ControlPoint {
  double x = 0.0;
  double y = 0.0;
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
    return !failure_;
  }

  bool ReadTableBody() {
    while (Next()) {
      if (Is(kFile)) {
        if (!NextOr(TabStatus::kFileNameMissing)) return false;
        registration_.hasImage = true;
        registration_.imageName = tokens_.Token();
      } else if (Is(kType)) {
        if (!NextOr(TabStatus::kTypeMissing)) return false;
        if (!Is(kRaster)) return Fail(TabStatus::kNotRaster);
      } else if (Is("(")) {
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
    for (const ControlPoint& point : points) {
      if (topLeftSeen && bottomRightSeen) break;
      if (point.label == PointLabel::kTopLeft) {
        registration_.north = point.y;
        registration_.west = point.x;
        topLeftSeen = true;
      } else if (point.label == PointLabel::kBottomRight) {
        registration_.south = point.y;
        registration_.east = point.x;
        registration_.tileWidth = point.px;
        registration_.tileHeight = point.py;
        bottomRightSeen = true;
      }
    }
    registration_.hasControlPoints = true;
    registration_.foundPt1 = registration_.foundPt1 || topLeftSeen;
    registration_.foundPt3 = registration_.foundPt3 || bottomRightSeen;
    return true;
  }

  bool ReadPoint(ControlPoint& point) {
    return Expect("(") && Coordinate(point.x) && Expect(",") && Coordinate(point.y) && Expect(")") &&
           Expect("(") && Pixel(point.px) && Expect(",") && Pixel(point.py) && Expect(")") &&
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

  bool Pixel(int& value) {
    double number = 0.0;
    if (!Coordinate(number)) return false;
    const double truncated = std::trunc(number);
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

  TabTokenizer tokens_;
  TabRegistration registration_;
  std::optional<TabStatus> failure_;
};

}  // namespace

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
  }
  return "unknown";
}

TabRegistrationRead ReadTabRegistration(std::span<const std::uint8_t> bytes) {
  return RegistrationReader(bytes).Read();
}

std::optional<TabRegistration> ParseTabRegistration(std::span<const std::uint8_t> bytes) {
  TabRegistrationRead read = ReadTabRegistration(bytes);
  if (read.status != TabStatus::kOk) return std::nullopt;
  return std::move(read.registration);
}

}  // namespace tessel
