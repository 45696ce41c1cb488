/*
 * Builds a track log database in a zero-filled buffer, then optionally writes it to a file.
 * Records have a fixed size, so each offset follows from the point's index, and the Put helpers
 * store numbers high byte first whatever the host's byte order. HandheldClock supplies the
 * header's dates.
 */
#include "tests/support/handheld_track_log.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

namespace testsupport {
namespace {

constexpr std::size_t kHeader = 78;
constexpr std::size_t kEntry = 8;
constexpr std::size_t kListPadding = 2;
constexpr std::size_t kRecord = 38;

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// The bits are copied into an integer so that shifts can pick the bytes: 1.0 becomes 3F F0 and six
// zero bytes.
void PutDouble(std::vector<std::uint8_t>& b, std::size_t at, double v) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 8; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
}

}  // namespace

std::vector<std::uint8_t> HandheldTrackLog(const std::vector<HandheldPoint>& points) {
  // The record count is a 16-bit field, and Put16 would silently drop the higher bits.
  if (points.size() > 65535) throw std::invalid_argument("a Palm database holds at most 65535 records");
  // With two points the records start at 78 + 16 + 2 = 96, the second lies at 134 and the whole is
  // 172 bytes.
  const std::size_t first = kHeader + kEntry * points.size() + kListPadding;
  std::vector<std::uint8_t> b(first + kRecord * points.size(), 0);
  const char name[] = "TrackLogDB";
  std::memcpy(b.data(), name, sizeof name);  // with its NUL
  Put16(b, 32, 0x0008);                       // attributes: back up
  Put16(b, 34, 1);                            // version
  Put32(b, 36, HandheldClock(2003, 5, 17, 9, 30, 0));  // created
  Put32(b, 40, HandheldClock(2003, 5, 17, 18, 2, 11));  // modified
  std::memcpy(b.data() + 60, "DATAorv2", 8);   // type, creator
  // Records get the IDs 1 to n below, so the seed n + 1 is the first unused one.
  Put32(b, 68, static_cast<std::uint32_t>(points.size()) + 1);  // unique-ID seed
  Put16(b, 76, static_cast<std::uint32_t>(points.size()));
  for (std::size_t i = 0; i < points.size(); ++i) {
    const std::size_t entry = kHeader + kEntry * i;
    const std::size_t at = first + kRecord * i;
    Put32(b, entry, static_cast<std::uint32_t>(at));
    b[entry + 4] = 0x40;  // dirty
    const auto id = static_cast<std::uint32_t>(i + 1);
    b[entry + 5] = static_cast<std::uint8_t>(id >> 16);
    b[entry + 6] = static_cast<std::uint8_t>(id >> 8);
    b[entry + 7] = static_cast<std::uint8_t>(id);
    const HandheldPoint& p = points[i];
    Put32(b, at, p.time);
    PutDouble(b, at + 4, std::fabs(p.latitude));
    PutDouble(b, at + 12, std::fabs(p.longitude));
    // signbit also sees a negative zero: -0.0 is written as magnitude 0 with 'S', where a test for
    // less than zero would give 'N'.
    b[at + 20] = std::signbit(p.latitude) ? 'S' : 'N';
    b[at + 21] = std::signbit(p.longitude) ? 'W' : 'E';
    PutDouble(b, at + 22, p.altitude.value_or(-99999.0));
    PutDouble(b, at + 30, p.speed.value_or(-1.0));
  }
  return b;
}

std::filesystem::path WriteHandheldTrackLog(const std::filesystem::path& path, const std::vector<HandheldPoint>& points) {
  const std::vector<std::uint8_t> bytes = HandheldTrackLog(points);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return path;
}

// Counts whole years, then whole months, then days, so the date must be 1904 or later with a month
// from 1 to 12. For 2003-05-17 09:30:00 that is 36160 + 120 + 16 = 36296 days, times 86400 plus
// 34200, which gives 3136008600.
std::uint32_t HandheldClock(int year, int month, int day, int hour, int minute, int second) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
  std::uint64_t days = 0;
  for (int y = 1904; y < year; ++y) days += leap(y) ? 366 : 365;
  for (int m = 1; m < month; ++m) days += static_cast<std::uint64_t>(kDays[m - 1] + (m == 2 && leap(year) ? 1 : 0));
  days += static_cast<std::uint64_t>(day - 1);
  const std::uint64_t count = days * 86400 + static_cast<std::uint64_t>(hour * 3600 + minute * 60 + second);
  // The sum is kept in 64 bits so that a date past the 32-bit range, which ends in February 2040,
  // is refused instead of wrapping.
  if (count > 0xFFFFFFFFull) throw std::invalid_argument("beyond the handheld's clock");
  return static_cast<std::uint32_t>(count);
}

}  // namespace testsupport
