#pragma once
// The track log that Orvanta2 records on the handheld ("TrackLogDB", a Palm
// OS database the user copies to the PC), decoded into the points the view
// draws and describes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/prompts.h"
#include "mapdata/palm_database.h"

namespace tessel {

class ClockZone;

// Values at or below these mean that the handheld recorded none.
inline constexpr double kAltitudeNotAvailable = -99999.0;
inline constexpr double kSpeedNotAvailable = -1.0;

struct TrackPoint {
  std::uint32_t time = 0;    // seconds on the handheld's clock; 0 means no time
  double latitude = 0.0;     // decimal degrees, north positive
  double longitude = 0.0;    // decimal degrees, east positive
  double altitude = kAltitudeNotAvailable;  // metres
  double speed = kSpeedNotAvailable;        // km/h

  // Written as "greater than" so that a NaN counts as not available.
  bool HasAltitude() const { return altitude > kAltitudeNotAvailable; }
  bool HasSpeed() const { return speed > kSpeedNotAvailable; }

  friend bool operator==(const TrackPoint&, const TrackPoint&) = default;
};

// Layout of the database, as far as it is read. The header and the record
// list are those of every Palm OS database (mapdata/palm_database.h).
namespace track_log_layout {
inline constexpr std::size_t kHeaderSize = mapdata::kPdbHeaderSize;
inline constexpr std::size_t kNameField = mapdata::pdb_offset::kName;
inline constexpr std::string_view kName{"TrackLogDB\0", 11};  // the name with its terminating NUL
inline constexpr std::size_t kRecordCount = mapdata::pdb_offset::kRecordCount;
inline constexpr std::size_t kRecordList = mapdata::kPdbHeaderSize;
inline constexpr std::size_t kRecordEntrySize = mapdata::kPdbRecordEntrySize;
inline constexpr std::size_t kEntryDataOffset = mapdata::pdb_record_entry::kDataOffset;

// Inside a record's data.
inline constexpr std::size_t kTime = 0;
inline constexpr std::size_t kLatitude = 4;
inline constexpr std::size_t kLongitude = 12;
inline constexpr std::size_t kLatitudeHemisphere = 20;
inline constexpr std::size_t kLongitudeHemisphere = 21;
inline constexpr std::size_t kAltitude = 22;
inline constexpr std::size_t kSpeed = 30;
inline constexpr std::size_t kDoubleSize = 8;
// Time, position and hemispheres: a record must hold at least these.
inline constexpr std::size_t kRecordRequiredSize = 22;
inline constexpr std::size_t kRecordFullSize = kSpeed + kDoubleSize;
}  // namespace track_log_layout

struct TrackLogDecode {
  enum class Status {
    kOk,
    kTooShort,             // the file ends inside the 78-byte header
    kNotTrackLog,          // the database is not named "TrackLogDB"
    kNoRecords,            // the header counts 0 records
    kRecordListBeyondEnd,  // the record list does not fit in the file
    kRecordBeyondEnd,      // a record's time, position or hemispheres lie beyond the end
  };
  Status status = Status::kTooShort;
  std::vector<TrackPoint> points;  // in record-list order; empty unless status is kOk
};

// Decodes a whole track log file. Every point is decoded or none is: a file
// cut short never yields points made of missing bytes.
TrackLogDecode DecodeTrackLog(std::span<const std::uint8_t> file);

// The verdict on the header alone (kOk, kTooShort, kNotTrackLog or
// kNoRecords), so that a reader can refuse a file that is no track log
// before reading all of it. DecodeTrackLog gives the same verdict on these.
TrackLogDecode::Status CheckTrackLogHeader(std::span<const std::uint8_t> file);

// Reads a track log file the bounded way: the header first (a file that is
// no track log is refused after 78 bytes), then the record list, checked
// against the file's size before anything is allocated for it, then each
// record where it lies, so that memory follows the records and never the
// size of the file. The verdicts are DecodeTrackLog's on the same bytes.
// Throws common::FileError naming the path when the file is missing, is no
// regular file (a FIFO, device or folder is refused before it is opened) or
// cannot be read.
TrackLogDecode ReadTrackLogFile(const std::filesystem::path& path);

// The message the user is shown for a refused file; empty for kOk.
std::string_view TrackLogMessage(TrackLogDecode::Status status);

// The document's track log: empty, or the points of the last file loaded.
class TrackLog {
 public:
  TrackLog() = default;
  // A log of given points, for code that draws or describes points without a
  // file. At most 65535 points, as a database can hold (std::length_error).
  explicit TrackLog(std::vector<TrackPoint> points);

  std::int32_t count() const { return static_cast<std::int32_t>(points_.size()); }
  std::span<const TrackPoint> points() const { return points_; }
  // The indices of the points whose latitude and longitude are finite,
  // ordered by longitude: a drawing finds the points of a band of longitudes
  // without looking at the others.
  std::span<const std::uint16_t> ByLongitude() const { return byLongitude_; }

  void ClearTrackLog();

  // Replaces the log with the file's points: 0 on success; −1 when the file
  // is refused or cannot be read, after showing why (nothing is shown when
  // memory runs out). The previous points are gone either way. A .gpx or
  // .kml file is read as a track of another program (track_file.h), whose
  // UTC times become counts of the handheld's clock as set to zone (the
  // computer's own zone when none is given); any other file as the
  // handheld's database.
  int LoadTrackLog(const std::filesystem::path& path, common::Prompts& prompts);
  int LoadTrackLog(const std::filesystem::path& path, common::Prompts& prompts, const ClockZone& zone);

  // The file the points came from; empty while none is loaded.
  const std::filesystem::path& SourcePath() const { return source_; }

 private:
  void Index();

  std::vector<TrackPoint> points_;
  std::vector<std::uint16_t> byLongitude_;
  std::filesystem::path source_;
};

// The time of day a point was recorded, on the handheld's clock.
struct TimeOfDay {
  int hours = 0;    // 0 to 23
  int minutes = 0;  // 0 to 59
  int seconds = 0;  // 0 to 59
  friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};

// Only the time of day that a point's time encodes is ever shown; nothing
// when the point has no time (0).
std::optional<TimeOfDay> TrackPointTimeOfDay(std::uint32_t time);

// "HH:MM:SS", or nothing when the point has no time.
std::optional<std::string> FormatTimeOfDay(std::uint32_t time);

}  // namespace tessel
