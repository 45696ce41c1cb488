/*
 * Converts between the handheld's clock counts, Unix seconds in UTC, civil dates and ISO text.
 * Wall-clock times travel as seconds counted as though the local clock ran on UTC, so one set of
 * calendar routines serves both local and UTC values. A zone answers which offset is in force at a
 * UTC instant through AtUtc; OffsetForLocal turns that question round for a wall-clock time, and
 * the conversion from handheld counts to UTC rests on it. Malformed text yields no value, while a
 * count of 0 stands for "no time" in both directions.
 */
#include "tessel/tracklog/track_time.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>

#include "tessel/tracklog/xml_pull.h"

namespace tessel {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr int kMaxOffsetSeconds = 14 * 3600;

// C++ division truncates toward zero, which would put instants before 1970 on the wrong day.
// Rounding down gives FloorDiv(-1, 86400) = -1, so the remainder a caller computes is never
// negative for a positive b.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days since 1970-01-01 of a civil date, and back: the era-based
// computations of the proleptic Gregorian calendar (400 years = 146097 days).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  // The computation starts its years in March, so January and February belong to the year before
  // and a leap day falls at the very end.
  y -= m <= 2;
  const std::int64_t era = FloorDiv(y, 400);
  const std::int64_t yoe = y - era * 400;                                  // 0 to 399
  // Months from March run 31, 30, 31, 30, 31 days, 153 per five, which the integer formula
  // reproduces: 1 March gives 0, and 1 January, as month 10, gives 1532 / 5 = 306.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;  // 0 to 365
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;          // 0 to 146096
  // 719468 is the number of days from 0000-03-01 to 1970-01-01.
  return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = FloorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  // The corrections take out leap days before dividing by 365. Day 1460 is the first leap day of
  // an era: (1460 - 1) / 365 = 3 keeps it in year 3, as day 365, where a plain division would give
  // year 4.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month indexes the table directly, so it must already be 1 to 12; ParseIsoDateTime tests it
// first.
int DaysInMonth(int y, int m) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[static_cast<std::size_t>(m - 1)];
}

// Reads exactly n digits at text[at]; advances at.
std::optional<int> Digits(std::string_view text, std::size_t& at, std::size_t n) {
  // On failure the position stays where it was, since it moves only after all n digits have been
  // read.
  if (at + n > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[at + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  at += n;
  return value;
}

bool Take(std::string_view text, std::size_t& at, char c) {
  if (at < text.size() && text[at] == c) {
    ++at;
    return true;
  }
  return false;
}

// The zone's name the way its user set it: TZ ("Asia/Tokyo", ":Asia/Tokyo",
// a rule such as "JST-9"), else the zone file that /etc/localtime names.
std::string ComputerZoneName() {
  const auto afterZoneinfo = [](std::string path) {
    const std::string marker = "zoneinfo/";
    const std::size_t at = path.rfind(marker);
    return at == std::string::npos ? path : path.substr(at + marker.size());
  };
  if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
    // A TZ of just ":" leaves an empty name and falls through to the system's own setting.
    std::string name = tz[0] == ':' ? tz + 1 : tz;
    if (!name.empty() && name[0] == '/') name = afterZoneinfo(name);
    if (!name.empty()) return name;
  }
  std::array<char, 512> link{};
  // readlink writes no terminating NUL, so the string is built from the returned length. When the
  // path is no symbolic link the call fails and /etc/timezone is tried.
  const ssize_t n = ::readlink("/etc/localtime", link.data(), link.size() - 1);
  if (n > 0) return afterZoneinfo(std::string(link.data(), static_cast<std::size_t>(n)));
  std::ifstream timezone("/etc/timezone");
  std::string line;
  if (std::getline(timezone, line) && !TrimXmlSpace(line).empty()) return std::string(TrimXmlSpace(line));
  return "local time";
}

}  // namespace

// Fields are not checked here. An hour of 24 simply carries into the next day, which is how
// ParseIsoDateTime's 24:00:00 becomes the following midnight.
std::int64_t SecondsFromCivil(const CivilTime& t) {
  return DaysFromCivil(t.year, t.month, t.day) * kSecondsPerDay + t.hour * 3600 + t.minute * 60 + t.second;
}

CivilTime CivilFromSeconds(std::int64_t seconds) {
  const std::int64_t days = FloorDiv(seconds, kSecondsPerDay);
  const std::int64_t rest = seconds - days * kSecondsPerDay;
  CivilTime t;
  std::int64_t year = 0;
  CivilFromDays(days, year, t.month, t.day);
  t.year = static_cast<int>(year);
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

std::optional<CivilTime> PalmClockTime(std::uint32_t time) {
  if (time == 0) return std::nullopt;
  return CivilFromSeconds(PalmClockAsUnixLocal(time));
}

std::string FormatIsoLocal(const CivilTime& t) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

std::string FormatIsoUtc(std::int64_t unixSeconds) { return FormatIsoLocal(CivilFromSeconds(unixSeconds)) + "Z"; }

// Returns Unix seconds in UTC; text without a zone is taken as UTC.
std::optional<std::int64_t> ParseIsoDateTime(std::string_view text) {
  text = TrimXmlSpace(text);
  std::size_t at = 0;
  CivilTime t;
  const auto year = Digits(text, at, 4);
  if (!year || !Take(text, at, '-')) return std::nullopt;
  const auto month = Digits(text, at, 2);
  if (!month || !Take(text, at, '-')) return std::nullopt;
  const auto day = Digits(text, at, 2);
  if (!day || !Take(text, at, 'T')) return std::nullopt;
  const auto hour = Digits(text, at, 2);
  if (!hour || !Take(text, at, ':')) return std::nullopt;
  const auto minute = Digits(text, at, 2);
  if (!minute || !Take(text, at, ':')) return std::nullopt;
  const auto second = Digits(text, at, 2);
  if (!second) return std::nullopt;
  // A fraction needs at least one digit and is dropped, not rounded.
  if (Take(text, at, '.')) {
    const std::size_t first = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == first) return std::nullopt;
  }
  t.year = *year;
  t.month = *month;
  t.day = *day;
  t.hour = *hour;
  t.minute = *minute;
  t.second = *second;
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month)) return std::nullopt;
  // 24:00:00 is the end of the day, as XML Schema allows.
  const bool endOfDay = t.hour == 24 && t.minute == 0 && t.second == 0;
  if ((t.hour > 23 && !endOfDay) || t.minute > 59 || t.second > 59) return std::nullopt;
  int offset = 0;
  if (at < text.size()) {
    const std::optional<int> zone = ParseUtcOffset(text.substr(at));
    // ParseUtcOffset also accepts "+09" and "+0900"; the length of 6 admits only the "+09:00" form
    // here, besides "Z".
    if (!zone || (text[at] != 'Z' && text.size() - at != 6)) return std::nullopt;
    offset = *zone;
  }
  // Local time is UTC plus the offset, so 12:00:00+09:00 becomes 03:00:00 UTC.
  return SecondsFromCivil(t) - offset;
}

std::string FormatUtcOffset(int seconds) {
  const char sign = seconds < 0 ? '-' : '+';
  // The sign is split off first so that the divisions work on a positive number: -12600 gives
  // "-03:30". Seconds appear only when the offset has them, as 33539 gives "+09:18:59".
  const int magnitude = seconds < 0 ? -seconds : seconds;
  char text[16];
  if (magnitude % 60 != 0) {
    std::snprintf(text, sizeof text, "%c%02d:%02d:%02d", sign, magnitude / 3600, magnitude / 60 % 60, magnitude % 60);
  } else {
    std::snprintf(text, sizeof text, "%c%02d:%02d", sign, magnitude / 3600, magnitude / 60 % 60);
  }
  return text;
}

std::optional<int> ParseUtcOffset(std::string_view text) {
  if (text == "Z") return 0;
  if (text.size() < 3 || (text[0] != '+' && text[0] != '-')) return std::nullopt;
  const int sign = text[0] == '-' ? -1 : 1;
  std::size_t at = 1;
  const auto hours = Digits(text, at, 2);
  if (!hours) return std::nullopt;
  int minutes = 0;
  if (at < text.size()) {
    // The colon is optional, but once anything follows the hours, two minute digits must end the
    // text.
    Take(text, at, ':');
    const auto m = Digits(text, at, 2);
    if (!m || at != text.size() || *m > 59) return std::nullopt;
    minutes = *m;
  }
  const int seconds = *hours * 3600 + minutes * 60;
  // The limit applies to the magnitude, so both signs reach 14:00 and "+14:30" is refused.
  if (seconds > kMaxOffsetSeconds) return std::nullopt;
  return sign * seconds;
}

ClockZone::~ClockZone() = default;

ZoneOffset ClockZone::OffsetForLocal(std::int64_t local) const {
  const std::int64_t hour = FloorDiv(local, 3600);
  if (hour == cachedHour_) return cached_;
  // Every zone's offset lies within a day of UTC, and no zone has changed
  // its offset twice within two days: the offsets a day before and a day
  // after are the two that can be in force at this wall-clock time.
  const ZoneOffset before = AtUtc(local - kSecondsPerDay);
  const ZoneOffset now = AtUtc(local);
  const ZoneOffset after = AtUtc(local + kSecondsPerDay);
  const bool steady = before == now && now == after;
  std::optional<ZoneOffset> chosen;
  // Say the offset falls from +2 to +1 hours at 01:00 UTC. Local 02:30 then occurs twice, at 00:30
  // and 01:30 UTC; both candidates pass, and +2 wins with 00:30.
  for (const ZoneOffset& candidate : {before, now, after}) {
    // A candidate is right when it is the offset in force at the instant it gives.
    if (AtUtc(local - candidate.seconds).seconds != candidate.seconds) continue;
    // Of two, the larger offset gives the earlier instant.
    if (!chosen || candidate.seconds > chosen->seconds) chosen = candidate;
  }
  // A time skipped when clocks go forward has no valid candidate. If +1 becomes +2 hours at 01:00
  // UTC, local 02:30 takes the earlier +1 and gives 01:30 UTC, which the clock shows as 03:30.
  const ZoneOffset result = chosen.value_or(before);
  // Near a change the answer can differ within one hour, so nothing is kept for reuse: INT64_MIN
  // equals no hour that FloorDiv can return here.
  cachedHour_ = steady ? hour : INT64_MIN;
  cached_ = result;
  return result;
}

std::int64_t ClockZone::LocalToUtc(std::int64_t local) const { return local - OffsetForLocal(local).seconds; }

// POSIX does not require localtime_r to read TZ itself, so tzset must run before the first AtUtc.
ComputerTimeZone::ComputerTimeZone() : name_(ComputerZoneName()) { ::tzset(); }

ZoneOffset ComputerTimeZone::AtUtc(std::int64_t unixSeconds) const {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  if (::localtime_r(&t, &tm) == nullptr) return {};
  return {static_cast<int>(tm.tm_gmtoff), tm.tm_zone != nullptr ? tm.tm_zone : ""};
}

// Gives, for example, "Europe/Berlin (CET UTC+01:00, CEST UTC+02:00)": the map's key order lists
// offsets from west to east, with one abbreviation for each.
std::string DescribeZone(const ClockZone& zone, const std::map<int, std::string>& offsetsUsed) {
  std::string text = zone.Name();
  if (offsetsUsed.empty()) return text;
  // A fixed offset names itself; a zone lists what it gave.
  if (offsetsUsed.size() == 1 && text == "UTC" + FormatUtcOffset(offsetsUsed.begin()->first)) return text;
  text += " (";
  bool first = true;
  for (const auto& [seconds, abbreviation] : offsetsUsed) {
    if (!first) text += ", ";
    first = false;
    // Zones without a name of their own abbreviate with the offset ("+09"), which is said anyway.
    if (!abbreviation.empty() && abbreviation[0] != '+' && abbreviation[0] != '-' && abbreviation != "UTC") {
      text += abbreviation + " ";
    }
    text += "UTC" + FormatUtcOffset(seconds);
  }
  return text + ")";
}

// In a repeated hour the count cannot tell which pass it came from, so a UTC instant from the
// second pass comes back as the first.
std::optional<std::int64_t> PalmTimeToUtc(std::uint32_t time, const ClockZone& zone) {
  if (time == 0) return std::nullopt;
  return zone.LocalToUtc(PalmClockAsUnixLocal(time));
}

std::uint32_t PalmTimeFromUtc(std::int64_t unixSeconds, const ClockZone& zone) {
  const std::int64_t count = zone.UtcToLocal(unixSeconds) + kPalmEpochBeforeUnix;
  // The sum is made in 64 bits so that a count outside 1 to 4294967295 is noticed rather than
  // wrapped; it becomes 0, no time.
  if (count < 1 || count > std::numeric_limits<std::uint32_t>::max()) return 0;
  return static_cast<std::uint32_t>(count);
}

}  // namespace tessel
