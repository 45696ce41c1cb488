#pragma once
// The dates of track points. The handheld stamps a point with the seconds on
// its own clock since 1904-01-01 00:00, as every Palm OS device counts them,
// and its clock shows local time: the date and time of a point are plain
// arithmetic on that count, and the instant in UTC needs the offset of the
// time zone the clock was set to. Files such as GPX carry UTC instants, so
// both directions go through a ClockZone.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tessel {

// Seconds from 1904-01-01 00:00 to 1970-01-01 00:00 (66 years, 17 of them
// leap years).
inline constexpr std::int64_t kPalmEpochBeforeUnix = 2082844800;

// A date and time on the proleptic Gregorian calendar, without a zone.
struct CivilTime {
  int year = 1970;
  int month = 1;   // 1 to 12
  int day = 1;     // 1 to 31
  int hour = 0;    // 0 to 23
  int minute = 0;  // 0 to 59
  int second = 0;  // 0 to 59
  friend bool operator==(const CivilTime&, const CivilTime&) = default;
};

// Seconds since 1970-01-01 00:00 of a civil time taken as if it were UTC, and
// back. Exact for every year a 64-bit count reaches in practice.
std::int64_t SecondsFromCivil(const CivilTime& t);
CivilTime CivilFromSeconds(std::int64_t seconds);

// The date and time a point's clock count shows; nothing for 0, which means
// that the point has no time.
std::optional<CivilTime> PalmClockTime(std::uint32_t time);
// The clock's count as seconds since 1970 of a wall-clock time (as if on
// UTC): the input of ClockZone::LocalToUtc.
inline std::int64_t PalmClockAsUnixLocal(std::uint32_t time) {
  return static_cast<std::int64_t>(time) - kPalmEpochBeforeUnix;
}

// "2024-02-29T12:34:56" (a wall-clock time) and "2024-02-29T03:34:56Z" (an
// instant in UTC).
std::string FormatIsoLocal(const CivilTime& t);
std::string FormatIsoUtc(std::int64_t unixSeconds);

// An XML Schema dateTime, as GPX and KML write their times:
// YYYY-MM-DDThh:mm:ss[.fraction][Z|±hh:mm], the fraction dropped. A time
// without a zone is taken as UTC, which is what GPX prescribes. Nothing for
// any other text.
std::optional<std::int64_t> ParseIsoDateTime(std::string_view text);

// "+09:00", "-03:30", "+00:00"; seconds where a historical offset has them
// ("+00:19:32").
std::string FormatUtcOffset(int seconds);
// "±HH:MM" (or "±HH", "±HHMM", "Z"), at most 14 hours either way; the
// offset in seconds east of UTC, or nothing.
std::optional<int> ParseUtcOffset(std::string_view text);

// The offset from UTC in force at an instant and the zone's abbreviation
// for it ("JST", "CEST"; empty where the zone has none).
struct ZoneOffset {
  int seconds = 0;  // east of UTC
  std::string abbreviation;
  friend bool operator==(const ZoneOffset&, const ZoneOffset&) = default;
};

// A time zone, as the handheld's clock was set. Not for use from two threads
// at once (it keeps the last answer).
class ClockZone {
 public:
  virtual ~ClockZone();

  virtual ZoneOffset AtUtc(std::int64_t unixSeconds) const = 0;
  // The zone's name for people: "Asia/Tokyo", "UTC+09:00".
  virtual std::string Name() const = 0;

  // The instant of a wall-clock time (seconds since 1970 as if on UTC). A
  // time that the clocks passed twice (when summer time ends) is the first
  // of the two; one that they skipped (when it begins) is read with the
  // offset before the change, as a clock not yet put forward would show it.
  std::int64_t LocalToUtc(std::int64_t local) const;
  // The offset that LocalToUtc applied, for the file's note of the zone.
  ZoneOffset OffsetForLocal(std::int64_t local) const;
  std::int64_t UtcToLocal(std::int64_t unixSeconds) const { return unixSeconds + AtUtc(unixSeconds).seconds; }

 private:
  // Consecutive points lie within the same hour, far from any change of the
  // offset: the last answer serves them.
  mutable std::int64_t cachedHour_ = INT64_MIN;
  mutable ZoneOffset cached_;
};

// One offset for every date: what the user names with --utc-offset.
class FixedUtcOffset : public ClockZone {
 public:
  explicit FixedUtcOffset(int seconds) : seconds_(seconds) {}
  ZoneOffset AtUtc(std::int64_t) const override { return {seconds_, {}}; }
  std::string Name() const override { return "UTC" + FormatUtcOffset(seconds_); }

 private:
  int seconds_;
};

// The computer's own time zone, as the C library knows it (TZ, or
// /etc/localtime), with the offset it had at each date: summer time and
// the zone's history included.
class ComputerTimeZone : public ClockZone {
 public:
  ComputerTimeZone();
  ZoneOffset AtUtc(std::int64_t unixSeconds) const override;
  std::string Name() const override { return name_; }

 private:
  std::string name_;
};

// The zone's name and the offsets that were used, for a file's metadata:
// "Europe/Berlin (CET UTC+01:00, CEST UTC+02:00)".
std::string DescribeZone(const ClockZone& zone, const std::map<int, std::string>& offsetsUsed);

// The handheld's count as an instant, through the zone the clock was set
// to; nothing for 0.
std::optional<std::int64_t> PalmTimeToUtc(std::uint32_t time, const ClockZone& zone);
// The other way: the count a clock set to the zone would show at an
// instant; 0 (no time) when that lies outside what the count can hold
// (1904-01-01 00:00:01 to 2040-02-06 06:28:15 on the clock).
std::uint32_t PalmTimeFromUtc(std::int64_t unixSeconds, const ClockZone& zone);

}  // namespace tessel
