#include "tessel/tracklog/track_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/handheld_track_log.h"

namespace tessel {
namespace {

using testsupport::HandheldClock;

// Sets TZ for one test and puts the old value back.
class ZoneScope {
 public:
  explicit ZoneScope(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ZoneScope() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

bool ZoneFileExists(const char* name) { return std::filesystem::exists(std::filesystem::path("/usr/share/zoneinfo") / name); }

// The clock's count against its wall-clock date: the first second, the leap
// days of 1904 (the epoch's own year) and of 2000 and 2024, and the last
// second the 32-bit count reaches, in 2040.
struct EpochCase {
  std::uint32_t time;
  const char* clock;  // nullptr: the point has no time
};

const EpochCase kEpoch[] = {
    {0, nullptr},
    {1, "1904-01-01T00:00:01"},
    {86399, "1904-01-01T23:59:59"},
    {5140800, "1904-02-29T12:00:00"},
    {5140800 + 43200, "1904-03-01T00:00:00"},
    {2082844800, "1970-01-01T00:00:00"},
    {3034627200, "2000-02-29T00:00:00"},
    {3792095999, "2024-02-29T23:59:59"},
    {4230328448, "2038-01-19T03:14:08"},  // one past the largest signed 32-bit Unix time
    {4294967295, "2040-02-06T06:28:15"},
};

TEST(PalmClock, CountsFrom1904OnTheGregorianCalendar) {
  for (const EpochCase& c : kEpoch) {
    SCOPED_TRACE(c.time);
    const std::optional<CivilTime> t = PalmClockTime(c.time);
    if (c.clock == nullptr) {
      EXPECT_FALSE(t.has_value());
      continue;
    }
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(FormatIsoLocal(*t), c.clock);
    EXPECT_EQ(HandheldClock(t->year, t->month, t->day, t->hour, t->minute, t->second), c.time);
  }
}

TEST(PalmClock, AnOffsetMovesTheInstantAndComesBack) {
  const FixedUtcOffset tokyo(9 * 3600);
  const FixedUtcOffset newfoundland(-(3 * 3600 + 30 * 60));
  struct Case {
    std::uint32_t time;
    const ClockZone* zone;
    const char* utc;
  };
  const Case cases[] = {
      {1, &tokyo, "1903-12-31T15:00:01Z"},
      {3792095999, &tokyo, "2024-02-29T14:59:59Z"},
      {3792095999, &newfoundland, "2024-03-01T03:29:59Z"},
      {4294967295, &tokyo, "2040-02-05T21:28:15Z"},
      {4294967295, &newfoundland, "2040-02-06T09:58:15Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utc);
    const std::optional<std::int64_t> utc = PalmTimeToUtc(c.time, *c.zone);
    ASSERT_TRUE(utc.has_value());
    EXPECT_EQ(FormatIsoUtc(*utc), c.utc);
    EXPECT_EQ(PalmTimeFromUtc(*utc, *c.zone), c.time);
  }
  EXPECT_FALSE(PalmTimeToUtc(0, tokyo).has_value());
}

TEST(PalmClock, InstantsTheCountCannotHoldHaveNoTime) {
  const FixedUtcOffset utc(0);
  const std::int64_t first = -kPalmEpochBeforeUnix;  // 1904-01-01 00:00:00, which is the count 0
  EXPECT_EQ(PalmTimeFromUtc(first, utc), 0u);
  EXPECT_EQ(PalmTimeFromUtc(first + 1, utc), 1u);
  EXPECT_EQ(PalmTimeFromUtc(first - 86400, utc), 0u);
  EXPECT_EQ(PalmTimeFromUtc(first + 4294967295ll, utc), 4294967295u);
  EXPECT_EQ(PalmTimeFromUtc(first + 4294967296ll, utc), 0u);
  // East of UTC the clock is ahead: the first UTC second of 1904 is already a count there.
  EXPECT_EQ(PalmTimeFromUtc(first, FixedUtcOffset(3600)), 3600u);
}

TEST(CivilTime, DaysAndSecondsBothWays) {
  for (const std::int64_t s : {0ll, -1ll, 86399ll, 951782400ll, -2082844800ll, 253402300799ll, -62135596800ll}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(SecondsFromCivil(CivilFromSeconds(s)), s);
  }
  EXPECT_EQ(FormatIsoUtc(-1), "1969-12-31T23:59:59Z");
  EXPECT_EQ(FormatIsoUtc(951782400), "2000-02-29T00:00:00Z");
  EXPECT_EQ(FormatIsoUtc(-62135596800), "0001-01-01T00:00:00Z");
}

struct IsoCase {
  const char* text;
  std::optional<std::int64_t> utc;
};

const IsoCase kIso[] = {
    {"2024-02-29T03:04:05Z", 1709175845},
    {"2024-02-29T03:04:05.999Z", 1709175845},  // the fraction is dropped
    {"2024-02-29T12:04:05+09:00", 1709175845},
    {"2024-02-28T23:34:05-03:30", 1709175845},
    {"2024-02-29T03:04:05", 1709175845},  // no zone: UTC, as GPX has it
    {"\n  2024-02-29T03:04:05Z \t", 1709175845},
    {"2024-02-28T24:00:00Z", 1709164800},  // the end of the 28th
    {"1904-01-01T00:00:01Z", -2082844799},
    {"2023-02-29T00:00:00Z", std::nullopt},  // no leap day in 2023
    {"1900-02-29T00:00:00Z", std::nullopt},  // nor in 1900
    {"2024-13-01T00:00:00Z", std::nullopt},
    {"2024-00-10T00:00:00Z", std::nullopt},
    {"2024-04-31T00:00:00Z", std::nullopt},
    {"2024-02-28T24:00:01Z", std::nullopt},
    {"2024-02-28T23:60:00Z", std::nullopt},
    {"2024-02-28T23:59:60Z", std::nullopt},
    {"2024-02-29 03:04:05Z", std::nullopt},
    {"2024-02-29T03:04Z", std::nullopt},
    {"2024-02-29T03:04:05.Z", std::nullopt},
    {"2024-02-29T03:04:05+0900", std::nullopt},
    {"2024-02-29T03:04:05+15:00", std::nullopt},
    {"2024-02-29T03:04:05Zjunk", std::nullopt},
    {"24-02-29T03:04:05Z", std::nullopt},
    {"", std::nullopt},
    {"now", std::nullopt},
};

TEST(IsoDateTime, ReadsXmlSchemaDateTimesAndNothingElse) {
  for (const IsoCase& c : kIso) EXPECT_EQ(ParseIsoDateTime(c.text), c.utc) << '"' << c.text << '"';
}

TEST(UtcOffset, ReadsAndWritesSignedHoursAndMinutes) {
  const struct {
    const char* text;
    std::optional<int> seconds;
  } cases[] = {
      {"+09:00", 32400}, {"-03:30", -12600}, {"+00:00", 0},  {"-00:00", 0},     {"Z", 0},
      {"+0930", 34200},  {"+09", 32400},     {"+14:00", 50400}, {"-14:00", -50400},
      {"+14:01", std::nullopt}, {"+15:00", std::nullopt}, {"09:00", std::nullopt}, {"+9:00", std::nullopt},
      {"+09:60", std::nullopt}, {"+09:0", std::nullopt},  {"+09:00 ", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseUtcOffset(c.text), c.seconds) << '"' << c.text << '"';
  EXPECT_EQ(FormatUtcOffset(32400), "+09:00");
  EXPECT_EQ(FormatUtcOffset(-12600), "-03:30");
  EXPECT_EQ(FormatUtcOffset(0), "+00:00");
  EXPECT_EQ(FormatUtcOffset(1172), "+00:19:32");  // Amsterdam's mean time until 1909
}

// The computer's zone, as the C library gives it for each date.
TEST(ComputerTimeZone, TakesTheOffsetOfEachDateSummerTimeIncluded) {
  if (!ZoneFileExists("Europe/Berlin")) GTEST_SKIP() << "no time zone data on this machine";
  const ZoneScope berlin("Europe/Berlin");
  const ComputerTimeZone zone;
  EXPECT_EQ(zone.Name(), "Europe/Berlin");
  const struct {
    std::uint32_t clock;
    const char* utc;
    int offset;
    const char* abbreviation;
  } cases[] = {
      {HandheldClock(2024, 1, 15, 12, 0, 0), "2024-01-15T11:00:00Z", 3600, "CET"},
      {HandheldClock(2024, 7, 1, 12, 0, 0), "2024-07-01T10:00:00Z", 7200, "CEST"},
      // 02:30 on 31 March 2024 was skipped: read as a clock not yet put forward.
      {HandheldClock(2024, 3, 31, 2, 30, 0), "2024-03-31T01:30:00Z", 3600, "CET"},
      // 02:30 on 27 October 2024 came twice: the first of the two.
      {HandheldClock(2024, 10, 27, 2, 30, 0), "2024-10-27T00:30:00Z", 7200, "CEST"},
      {HandheldClock(2024, 10, 27, 3, 30, 0), "2024-10-27T02:30:00Z", 3600, "CET"},
      // Central European Time was the law in 1904 already; summer time came in 1916.
      {1, "1903-12-31T23:00:01Z", 3600, "CET"},
      {HandheldClock(2040, 2, 6, 6, 28, 15), "2040-02-06T05:28:15Z", 3600, "CET"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utc);
    const std::optional<std::int64_t> utc = PalmTimeToUtc(c.clock, zone);
    ASSERT_TRUE(utc.has_value());
    EXPECT_EQ(FormatIsoUtc(*utc), c.utc);
    const ZoneOffset offset = zone.OffsetForLocal(PalmClockAsUnixLocal(c.clock));
    EXPECT_EQ(offset.seconds, c.offset);
    EXPECT_EQ(offset.abbreviation, c.abbreviation);
  }
  // Back from UTC, every instant but the skipped hour's finds its count.
  EXPECT_EQ(PalmTimeFromUtc(*ParseIsoDateTime("2024-07-01T10:00:00Z"), zone), HandheldClock(2024, 7, 1, 12, 0, 0));
  EXPECT_EQ(PalmTimeFromUtc(*ParseIsoDateTime("2024-10-27T01:30:00Z"), zone), HandheldClock(2024, 10, 27, 2, 30, 0));
}

TEST(ComputerTimeZone, NamesTheZoneAndTheOffsetsItGave) {
  if (!ZoneFileExists("Asia/Tokyo")) GTEST_SKIP() << "no time zone data on this machine";
  {
    const ZoneScope tokyo(":Asia/Tokyo");
    const ComputerTimeZone zone;
    EXPECT_EQ(zone.Name(), "Asia/Tokyo");
    EXPECT_EQ(DescribeZone(zone, {{32400, "JST"}}), "Asia/Tokyo (JST UTC+09:00)");
  }
  {
    const ZoneScope rule("JST-9");  // a POSIX rule instead of a zone file
    const ComputerTimeZone zone;
    EXPECT_EQ(zone.Name(), "JST-9");
    EXPECT_EQ(FormatIsoUtc(*PalmTimeToUtc(HandheldClock(2024, 2, 29, 9, 0, 0), zone)), "2024-02-29T00:00:00Z");
  }
  {
    const ZoneScope utc("UTC");
    EXPECT_EQ(DescribeZone(ComputerTimeZone(), {{0, "UTC"}}), "UTC (UTC+00:00)");
  }
  EXPECT_EQ(DescribeZone(FixedUtcOffset(32400), {{32400, ""}}), "UTC+09:00");
  EXPECT_EQ(DescribeZone(FixedUtcOffset(-12600), {}), "UTC-03:30");
}

}  // namespace
}  // namespace tessel
