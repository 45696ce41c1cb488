#pragma once
// Coordinates as the user types them: integer degrees, integer minutes and
// real seconds, and the decimal degrees the map keeps.
//
// South and west are negative. The sign belongs to the whole value and is
// typed in the degree field only; minutes and seconds are always the
// magnitude's, 0 and above. So -35° 30′ 0″ is -35.5, and a value between 0
// and -1 is typed with the degree text "-0": -0° 10′ 0″ is 10′ south or west.
// A degree field therefore carries its sign apart from its number, since the
// integer 0 cannot remember that it was typed "-0".

#include <string>
#include <string_view>

namespace tessel {

// The old program's double constants for 1/60 and 1/3600; the sum is formed
// with them so that a value typed in comes out as it always did.
inline constexpr double kDegreesPerMinute = 0.016666666666666666;
inline constexpr double kDegreesPerSecond = 0.0002777777777777778;

// The largest values the minute and second fields accept.
inline constexpr int kMaxMinutes = 59;
inline constexpr double kMaxSeconds = 59.999999;

struct Dms {
  bool negative = false;  // south or west
  int degrees = 0;        // the magnitude's, 0 and above
  int minutes = 0;        // 0 to 59
  double seconds = 0.0;   // 0 to below 60
  friend bool operator==(const Dms&, const Dms&) = default;
};

// degrees + minutes/60 + seconds/3600, negated for the south and the west.
double DmsToDegrees(const Dms& dms);

// The magnitude split by truncation only, the sign kept apart. A value just
// below a whole minute (139.7 is stored slightly below it) gives seconds a
// hair below 60, which the second field would refuse.
Dms SplitDegrees(double value);

// The split a dialog shows: seconds above what the field accepts are carried
// into the minutes (and the minutes into the degrees), which moves the value
// by at most a millionth of a second, so that confirming an unchanged value
// gives it back and is not refused. Where the carry would take the degrees
// beyond maxDegrees the seconds stay at the field's largest value instead.
Dms SplitDegreesForEntry(double value, int maxDegrees);

// The degree field's text: "35", "-35", and "-0" for a value between 0 and -1.
std::string DegreesText(const Dms& dms);
// The seconds' text with as many digits as reading it back needs: "0",
// "35.5", "5.1159343e-12" (exponent form where that is shorter).
std::string SecondsText(double seconds);

}  // namespace tessel
