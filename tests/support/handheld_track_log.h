#pragma once
// The handheld's track log database ("TrackLogDB") laid out the way a Palm
// OS device stores it and a HotSync copies it, byte by byte with its own
// arithmetic: the 78-byte database header, the record list with each
// record's offset, attributes and unique ID, the two bytes of padding after
// the list, and one 38-byte record per point (its clock count, the
// magnitudes of latitude and longitude as big-endian IEEE 754 doubles, the
// hemisphere letters, then the altitude in metres and the speed in km/h as
// doubles, -99999 and -1 where the device had none). It shares no code with
// the program's readers or its database writer, so a reader tested on these
// bytes is tested on the format, not on itself.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace testsupport {

struct HandheldPoint {
  std::uint32_t time = 0;  // seconds since 1904-01-01 00:00 on the handheld's clock; 0: none
  double latitude = 0;     // north positive: written as a magnitude and 'N' or 'S'
  double longitude = 0;    // east positive: a magnitude and 'E' or 'W'
  std::optional<double> altitude;
  std::optional<double> speed;  // km/h
};

std::vector<std::uint8_t> HandheldTrackLog(const std::vector<HandheldPoint>& points);
std::filesystem::path WriteHandheldTrackLog(const std::filesystem::path& path, const std::vector<HandheldPoint>& points);

// The clock count of a wall-clock date and time, reckoned day by day from
// 1904-01-01 (a count independent of the program's own calendar arithmetic).
std::uint32_t HandheldClock(int year, int month, int day, int hour, int minute, int second);

}  // namespace testsupport
