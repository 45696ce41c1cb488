/*
 * Converts between decimal degrees and a sign with degrees, minutes and seconds, and gives the
 * texts of the degree and second fields. SplitDegreesForEntry builds on SplitDegrees and adjusts
 * its seconds to fit the entry field.
 */
#include "tessel/dialogs/degrees.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace tessel {

double DmsToDegrees(const Dms& dms) {
  const double magnitude = dms.degrees + dms.minutes * kDegreesPerMinute + dms.seconds * kDegreesPerSecond;
  return dms.negative ? -magnitude : magnitude;
}

Dms SplitDegrees(double value) {
  Dms dms;
  // -0.0 is not below zero, so it gets no sign and shows as "0".
  dms.negative = value < 0.0;
  const double magnitude = std::fabs(value);
  const double degrees = std::trunc(magnitude);
  const double minutes = (magnitude - degrees) * 60.0;
  const double wholeMinutes = std::trunc(minutes);
  dms.degrees = static_cast<int>(degrees);
  dms.minutes = static_cast<int>(wholeMinutes);
  dms.seconds = (minutes - wholeMinutes) * 60.0;
  return dms;
}

Dms SplitDegreesForEntry(double value, int maxDegrees) {
  Dms dms = SplitDegrees(value);
  if (dms.seconds <= kMaxSeconds) return dms;
  // 139.7 splits into 139, 41 and a hair under 60, and becomes 139, 42, 0 here.
  if (dms.minutes < kMaxMinutes) {
    ++dms.minutes;
    dms.seconds = 0.0;
  } else if (dms.degrees < maxDegrees) {
    ++dms.degrees;
    dms.minutes = 0;
    dms.seconds = 0.0;
  } else {
    // With a limit of 180, 180° 59′ 59.9999999″ keeps its degrees and minutes and shows 59.999999.
    dms.seconds = kMaxSeconds;
  }
  return dms;
}

std::string DegreesText(const Dms& dms) {
  std::string text = std::to_string(dms.degrees);
  return dms.negative ? "-" + text : text;
}

std::string SecondsText(double seconds) {
  // The shortest text that reads back as the same double; locale-free.
  char buffer[64];
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, seconds);
  if (result.ec != std::errc()) return "0";
  return std::string(buffer, result.ptr);
}

}  // namespace tessel
