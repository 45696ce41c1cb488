#include "tessel/view/point_info.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "common/text_format.h"
#include "tessel/res/strings.h"

namespace tessel {
namespace {

// Below this every whole number of degrees is exact in a double and fits
// the formatter's 64-bit integers.
constexpr double kLargestCountable = 9007199254740992.0;  // 2^53

constexpr std::size_t kMinutesWidth = 2;
constexpr std::size_t kSecondsWidth = 7;  // "ss.ffff"
constexpr std::uint32_t kSecondsPerDay = 86400;

CoordinateFields SplitCoordinate(double value, std::string_view format) {
  const double magnitude = std::fabs(value);
  if (!(magnitude < kLargestCountable)) return {std::string(res::text::kNotAvailable), {}, {}};
  const double d = std::trunc(magnitude);
  const double m = (magnitude - d) * 60.0;
  const double mi = std::trunc(m);
  const double s = (m - mi) * 60.0;
  const double si = std::trunc(s);
  const double f = std::trunc((s - si) * 10000.0);
  const std::string text = common::FormatText(
      format, {static_cast<std::int64_t>(d), static_cast<int>(mi), static_cast<int>(si), static_cast<int>(f)});
  // The minutes and seconds have fixed widths at the end; the degrees are
  // whatever comes before them, which for a value that fits its field is
  // exactly the field's width of digits.
  const std::size_t degreeLength = text.size() - kMinutesWidth - kSecondsWidth;
  CoordinateFields fields;
  fields.degrees = (value < 0.0 ? "-" : "") + text.substr(0, degreeLength);
  fields.minutes = text.substr(degreeLength, kMinutesWidth);
  fields.seconds = text.substr(degreeLength + kMinutesWidth, kSecondsWidth);
  return fields;
}

PointInfoTexts InitialTexts() {
  PointInfoTexts t;
  t.recordTime = res::text::kNotAvailable;
  t.pointName = res::text::kNotAvailable;
  t.altitude = res::text::kNotAvailable;
  t.speed = res::text::kNotAvailable;
  return t;
}

PointInfoTexts Fill(std::string_view kind, double latitude, double longitude, double altitude, double speed,
                    std::uint32_t time) {
  PointInfoTexts t = InitialTexts();
  t.kind = kind;
  const CoordinateFields lat = LatitudeFields(latitude);
  t.latitudeDegrees = lat.degrees;
  t.latitudeMinutes = lat.minutes;
  t.latitudeSeconds = lat.seconds;
  const CoordinateFields lon = LongitudeFields(longitude);
  t.longitudeDegrees = lon.degrees;
  t.longitudeMinutes = lon.minutes;
  t.longitudeSeconds = lon.seconds;
  // "Greater than", so that a NaN counts as not available.
  if (altitude > kAltitudeNotAvailable) {
    t.altitude = FormatAltitudeOrSpeed(altitude);
    t.altitudeUnit = res::text::kAltitudeUnit;
  }
  if (speed > kSpeedNotAvailable) {
    t.speed = FormatAltitudeOrSpeed(speed);
    t.speedUnit = res::text::kSpeedUnit;
  }
  if (time != 0) t.recordTime = TimeToText(time);
  return t;
}

}  // namespace

CoordinateFields LatitudeFields(double latitude) { return SplitCoordinate(latitude, res::text::kLatitudeTextFormat); }

CoordinateFields LongitudeFields(double longitude) {
  return SplitCoordinate(longitude, res::text::kLongitudeTextFormat);
}

std::string TimeToText(std::uint32_t time) {
  const std::uint32_t s = time % kSecondsPerDay;
  return common::FormatText(res::text::kTimeOfDayFormat, {s / 3600, (s / 60) % 60, s % 60});
}

std::string FormatAltitudeOrSpeed(double value) {
  // printf would follow the program's locale (a decimal comma under some);
  // the dialog has always shown a point.
  constexpr std::size_t kWidth = 4;
  constexpr int kPrecision = 1;
  char buffer[400];  // the longest double in fixed notation has 309 digits before the point
  const std::to_chars_result r =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, kPrecision);
  std::string text = r.ec == std::errc{} ? std::string(buffer, r.ptr) : std::string();
  if (text.size() < kWidth) text.insert(0, kWidth - text.size(), ' ');
  return text;
}

PointInfoTexts PointInfoForTrackPoint(const TrackPoint& point) {
  return Fill(res::text::kPointKindTrackLog, point.latitude, point.longitude, point.altitude, point.speed, point.time);
}

PointInfoTexts PointInfoForPlace(double latitude, double longitude) {
  return Fill(res::text::kPointKindCoordinates, latitude, longitude, kAltitudeNotAvailable, kSpeedNotAvailable, 0);
}

}  // namespace tessel
