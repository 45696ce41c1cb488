/*
 * Checks the texts shown for a point: degree, minute and second fields, time of day, altitude and
 * speed. The formatting functions come first, with tables of edge values. The later tests check
 * how those texts are gathered for a track point or a plain place, and when N/A and an empty unit
 * replace them.
 */
#include "tessel/view/point_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tessel/res/strings.h"

namespace tessel {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct FieldCase {
  double value;
  CoordinateFields expected;
};

TEST(PointInfoTest, LatitudeFieldsTruncateEveryStep) {
  // Each step cuts the fraction off instead of rounding, so minutes and seconds do not reach 60.
  // For 35.9999999 the fraction times 60 is 59.999994, giving 59 minutes, and the remaining
  // 0.999994 times 60 is 59.99964, giving 59.9996. The sign stays even on zero degrees, or -0.5
  // would read like 0.5. A finite value can be N/A too, as 1e300 shows.
  const FieldCase cases[] = {
      {35.5, {"35", "30", "00.0000"}},
      {35.9999999, {"35", "59", "59.9996"}},
      {0.0, {"00", "00", "00.0000"}},
      {5.25, {"05", "15", "00.0000"}},
      {35.0 + 35.0 / 60 + 48.1234 / 3600, {"35", "35", "48.1234"}},
      {89.999999999999, {"89", "59", "59.9999"}},
      // Southern latitudes: the sign in the degree field, the rest of the magnitude.
      {-35.5, {"-35", "30", "00.0000"}},
      {-0.5, {"-00", "30", "00.0000"}},
      {-5.25, {"-05", "15", "00.0000"}},
      // Wider than the field: every digit stays.
      {123.5, {"123", "30", "00.0000"}},
      {kNaN, {"N/A", "", ""}},
      {kInf, {"N/A", "", ""}},
      {-kInf, {"N/A", "", ""}},
      {1e300, {"N/A", "", ""}},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(LatitudeFields(c.value), c.expected);
  }
}

TEST(PointInfoTest, LongitudeFieldsHaveThreeDegreeDigits) {
  // Short degrees are padded to three digits, not counting the sign: -0.25 gives -000 and 15
  // minutes. The last value is 2^52 - 0.5; from 2^52 on, a double has no fraction.
  const FieldCase cases[] = {
      {139.75, {"139", "45", "00.0000"}},
      {134.0 + 59.0 / 60 + 21.13675 / 3600, {"134", "59", "21.1367"}},  // truncated, not rounded
      {5.5, {"005", "30", "00.0000"}},
      {-139.75, {"-139", "45", "00.0000"}},
      {-0.25, {"-000", "15", "00.0000"}},
      {1000.5, {"1000", "30", "00.0000"}},
      {4503599627370495.5, {"4503599627370495", "30", "00.0000"}},  // the largest with a fraction
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(LongitudeFields(c.value), c.expected);
  }
}

TEST(PointInfoTest, TimeToTextShowsTheTimeOfDay) {
  // Whole days drop out: 4294967295 is 49710 days and 23295 seconds, which is 6 h 28 min 15 s.
  const struct {
    std::uint32_t time;
    const char* text;
  } cases[] = {
      {9 * 3600 + 5 * 60 + 3, "09h05m03s"}, {86400, "00h00m00s"},       {86399, "23h59m59s"}, {1, "00h00m01s"},
      {86400 * 3 + 12 * 3600, "12h00m00s"}, {4294967295u, "06h28m15s"},
  };
  for (const auto& c : cases) EXPECT_EQ(TimeToText(c.time), c.text) << c.time;
}

TEST(PointInfoTest, AltitudeAndSpeedAreFourWideWithOneDecimal) {
  // Short numbers get a leading space and wide ones keep all their digits. 12.25 is an exact tie
  // and goes to the even 12.2, while the double nearest 0.05 lies slightly above it and gives 0.1.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, " 0.0"},  {-0.5, "-0.5"},  {-99998.9, "-99998.9"}, {1234.56, "1234.6"}, {12.25, "12.2"},
      {0.05, " 0.1"}, {-0.04, "-0.0"}, {5.0, " 5.0"},          {kInf, " inf"},      {1e20, "100000000000000000000.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatAltitudeOrSpeed(c.value), c.text) << c.value;
}

TEST(PointInfoTest, TrackPointTextsShowOnlyWhatIsAvailable) {
  // Altitude -99999, speed -1 and time 0 each stand for no value, and only the exact number does:
  // -99998.9 and -0.5 are shown. Time 86400 is midnight, not missing.
  const struct {
    const char* what;
    double altitude;
    double speed;
    std::uint32_t time;
    const char* altitudeText;
    const char* altitudeUnit;
    const char* speedText;
    const char* speedUnit;
    const char* timeText;
  } cases[] = {
      {"all there", 123.4, 56.7, 9 * 3600 + 5 * 60 + 3, "123.4", "m", "56.7", "km/h", "09h05m03s"},
      {"altitude exactly -99999", -99999.0, 10.0, 1, "N/A", "", "10.0", "km/h", "00h00m01s"},
      {"altitude -99998.9", -99998.9, 10.0, 1, "-99998.9", "m", "10.0", "km/h", "00h00m01s"},
      {"a speed of 0", 0.0, 0.0, 1, " 0.0", "m", " 0.0", "km/h", "00h00m01s"},
      {"speed exactly -1", 0.0, -1.0, 1, " 0.0", "m", "N/A", "", "00h00m01s"},
      {"speed -0.5", 0.0, -0.5, 1, " 0.0", "m", "-0.5", "km/h", "00h00m01s"},
      {"no time", 0.0, 0.0, 0, " 0.0", "m", " 0.0", "km/h", "N/A"},
      {"time 86400", 0.0, 0.0, 86400, " 0.0", "m", " 0.0", "km/h", "00h00m00s"},
      {"NaN altitude and speed", kNaN, kNaN, 1, "N/A", "", "N/A", "", "00h00m01s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TrackPoint p;
    p.latitude = 35.5;
    p.longitude = 139.75;
    p.altitude = c.altitude;
    p.speed = c.speed;
    p.time = c.time;
    const PointInfoTexts t = PointInfoForTrackPoint(p);
    EXPECT_EQ(t.kind, res::text::kPointKindTrackLog);
    EXPECT_EQ(t.pointName, "N/A");
    EXPECT_EQ(t.altitude, c.altitudeText);
    EXPECT_EQ(t.altitudeUnit, c.altitudeUnit);
    EXPECT_EQ(t.speed, c.speedText);
    EXPECT_EQ(t.speedUnit, c.speedUnit);
    EXPECT_EQ(t.recordTime, c.timeText);
    EXPECT_EQ(t.latitudeDegrees, "35");
    EXPECT_EQ(t.latitudeMinutes, "30");
    EXPECT_EQ(t.latitudeSeconds, "00.0000");
    EXPECT_EQ(t.longitudeDegrees, "139");
    EXPECT_EQ(t.longitudeMinutes, "45");
    EXPECT_EQ(t.longitudeSeconds, "00.0000");
  }
}

TEST(PointInfoTest, APlaceShowsItsCoordinatesAndNothingElse) {
  const PointInfoTexts t = PointInfoForPlace(-35.5, 139.75);
  // The whole struct is compared, so the unit fields, which are not set here, must keep their
  // default values.
  PointInfoTexts expected;
  expected.kind = "地点の座標";
  expected.recordTime = "N/A";
  expected.pointName = "N/A";
  expected.altitude = "N/A";
  expected.speed = "N/A";
  expected.latitudeDegrees = "-35";
  expected.latitudeMinutes = "30";
  expected.latitudeSeconds = "00.0000";
  expected.longitudeDegrees = "139";
  expected.longitudeMinutes = "45";
  expected.longitudeSeconds = "00.0000";
  EXPECT_EQ(t, expected);
}

}  // namespace
}  // namespace tessel
