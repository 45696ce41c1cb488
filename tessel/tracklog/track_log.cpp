#include "tessel/tracklog/track_log.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "common/file_error.h"
#include "common/input_file.h"
#include "mapdata/byte_io.h"
#include "tessel/res/strings.h"
#include "tessel/tracklog/track_file.h"
#include "tessel/tracklog/track_time.h"

namespace tessel {
namespace {

namespace layout = track_log_layout;
using Status = TrackLogDecode::Status;
using mapdata::ByteReader;

static_assert(std::numeric_limits<double>::is_iec559 && sizeof(double) == 8,
              "the records store IEEE 754 doubles, taken over bit for bit");

constexpr std::string_view kReadError = res::text::kTrackLogReadError;

constexpr std::size_t kMaxPoints = std::numeric_limits<std::uint16_t>::max();

// Taken bit for bit, so that a value survives exactly (35.5 stays 35.5).
std::optional<double> DoubleBE(const ByteReader& in, std::size_t at) {
  const auto bytes = in.Bytes(at, layout::kDoubleSize);
  if (!bytes) return std::nullopt;
  std::uint64_t bits = 0;
  for (const std::uint8_t b : *bytes) bits = (bits << 8) | b;
  return std::bit_cast<double>(bits);
}

// Record layout. Bytes 0 to 21 hold the time, the position and the
// hemispheres. The altitude (metres) and the speed (km/h) follow as big-endian
// IEEE 754 doubles in bytes 22 to 29 and 30 to 37, one after the other so that
// neither overlaps the other; nothing else in a record is used. Whether the
// handheld writes both cannot be known from here, so where the end of the file
// cuts into one of them, that value is not available. A record cut before
// byte 22 is refused instead: a point without its whole position would be
// drawn in a false place.
std::optional<TrackPoint> DecodeRecord(const ByteReader& in, std::size_t at) {
  if (!in.Has(at, layout::kRecordRequiredSize)) return std::nullopt;
  TrackPoint p;
  p.time = *in.U32BE(at + layout::kTime);
  const double latitude = *DoubleBE(in, at + layout::kLatitude);
  const double longitude = *DoubleBE(in, at + layout::kLongitude);
  // Only the upper-case letters name north and east; anything else, 's', 'n'
  // or a zero byte alike, is the other hemisphere.
  p.latitude = *in.U8(at + layout::kLatitudeHemisphere) == 'N' ? latitude : -latitude;
  p.longitude = *in.U8(at + layout::kLongitudeHemisphere) == 'E' ? longitude : -longitude;
  p.altitude = DoubleBE(in, at + layout::kAltitude).value_or(kAltitudeNotAvailable);
  p.speed = DoubleBE(in, at + layout::kSpeed).value_or(kSpeedNotAvailable);
  return p;
}

// The bytes of one record, as many of its 38 as the file holds.
struct RecordBytes {
  std::array<std::uint8_t, layout::kRecordFullSize> bytes{};
  std::size_t size = 0;
};

// Decodes the records the list names, in list order, each read through
// read(offset, record): the same decode for bytes in memory and for a file.
template <typename ReadRecord>
TrackLogDecode DecodeRecords(const std::vector<std::uint32_t>& offsets, ReadRecord read) {
  TrackLogDecode result;
  std::vector<TrackPoint> points;
  points.reserve(offsets.size());
  RecordBytes record;
  for (const std::uint32_t offset : offsets) {
    read(offset, record);
    const auto point = DecodeRecord(ByteReader(std::span(record.bytes).first(record.size)), 0);
    if (!point) {
      result.status = Status::kRecordBeyondEnd;
      return result;
    }
    points.push_back(*point);
  }
  result.status = Status::kOk;
  result.points = std::move(points);
  return result;
}

}  // namespace

Status CheckTrackLogHeader(std::span<const std::uint8_t> file) {
  const std::optional<mapdata::PalmDatabaseHead> head = mapdata::DecodePalmDatabaseHead(file);
  if (!head) return Status::kTooShort;
  // The name is compared as a C string: equal up to and including its NUL,
  // whatever the rest of the 32-byte field holds.
  if (head->name != layout::kName.substr(0, layout::kName.size() - 1)) return Status::kNotTrackLog;
  if (head->recordCount == 0) return Status::kNoRecords;
  return Status::kOk;
}

TrackLogDecode DecodeTrackLog(std::span<const std::uint8_t> file) {
  TrackLogDecode result;
  result.status = CheckTrackLogHeader(file);
  if (result.status != Status::kOk) return result;

  // Checked before anything is allocated for the points.
  const auto offsets = mapdata::DecodePalmRecordOffsets(file, *mapdata::DecodePalmDatabaseHead(file));
  if (!offsets) {
    result.status = Status::kRecordListBeyondEnd;
    return result;
  }
  return DecodeRecords(*offsets, [file](std::uint32_t offset, RecordBytes& record) {
    record.size = 0;
    if (offset > file.size()) return;
    record.size = std::min(record.bytes.size(), file.size() - offset);
    std::copy_n(file.begin() + offset, record.size, record.bytes.begin());
  });
}

TrackLogDecode ReadTrackLogFile(const std::filesystem::path& path) {
  const common::InputFile file = common::InputFile::Open(path);
  TrackLogDecode result;
  const std::vector<std::uint8_t> headBytes = file.ReadPrefix(layout::kHeaderSize);
  result.status = CheckTrackLogHeader(headBytes);
  if (result.status != Status::kOk) return result;

  const auto offsets = mapdata::ReadPalmRecordOffsets(file, *mapdata::DecodePalmDatabaseHead(headBytes));
  if (!offsets) {
    result.status = Status::kRecordListBeyondEnd;
    return result;
  }
  return DecodeRecords(*offsets, [&file](std::uint32_t offset, RecordBytes& record) {
    record.size = file.ReadAt(offset, record.bytes);
  });
}

std::string_view TrackLogMessage(Status status) {
  switch (status) {
    case Status::kOk:
      return {};
    case Status::kNotTrackLog:
      return res::text::kNotTrackLog;
    case Status::kNoRecords:
      return res::text::kNoTrackLogData;
    case Status::kTooShort:
    case Status::kRecordListBeyondEnd:
    case Status::kRecordBeyondEnd:
      break;
  }
  return kReadError;
}

TrackLog::TrackLog(std::vector<TrackPoint> points) : points_(std::move(points)) {
  if (points_.size() > kMaxPoints) throw std::length_error("a track log holds at most 65535 points");
  Index();
}

void TrackLog::Index() {
  byLongitude_.clear();
  byLongitude_.reserve(points_.size());
  for (std::size_t i = 0; i < points_.size(); ++i) {
    if (std::isfinite(points_[i].latitude) && std::isfinite(points_[i].longitude)) {
      byLongitude_.push_back(static_cast<std::uint16_t>(i));
    }
  }
  // Stable, so that points of one longitude keep the order of the log.
  std::stable_sort(byLongitude_.begin(), byLongitude_.end(), [this](std::uint16_t a, std::uint16_t b) {
    return points_[a].longitude < points_[b].longitude;
  });
}

void TrackLog::ClearTrackLog() {
  // Assigning a fresh vector releases the storage; clear() would keep it.
  points_ = std::vector<TrackPoint>();
  byLongitude_ = std::vector<std::uint16_t>();
  source_.clear();
}

int TrackLog::LoadTrackLog(const std::filesystem::path& path, common::Prompts& prompts) {
  return LoadTrackLog(path, prompts, ComputerTimeZone());
}

int TrackLog::LoadTrackLog(const std::filesystem::path& path, common::Prompts& prompts, const ClockZone& zone) {
  ClearTrackLog();
  const auto refuse = [&prompts](std::string_view message) {
    prompts.Show(message, common::PromptIcon::kNone);
    return -1;
  };
  try {
    if (IsTrackFileName(path)) {
      TrackFileRead read = ReadTrackFile(path, zone);
      if (read.status != TrackFileRead::Status::kOk) return refuse(TrackFileMessage(read));
      points_ = std::move(read.points);
    } else {
      TrackLogDecode decoded = ReadTrackLogFile(path);
      if (decoded.status != Status::kOk) return refuse(TrackLogMessage(decoded.status));
      points_ = std::move(decoded.points);
    }
    Index();
    source_ = path;
    return 0;
  } catch (const common::FileError&) {
    return refuse(kReadError);
  } catch (const std::bad_alloc&) {
    // Out of memory is not the file's fault and has no message of its own.
    ClearTrackLog();
    return -1;
  }
}

std::optional<TimeOfDay> TrackPointTimeOfDay(std::uint32_t time) {
  if (time == 0) return std::nullopt;
  constexpr std::uint32_t kSecondsPerDay = 86400;
  const std::uint32_t s = time % kSecondsPerDay;
  return TimeOfDay{static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60), static_cast<int>(s % 60)};
}

std::optional<std::string> FormatTimeOfDay(std::uint32_t time) {
  const auto t = TrackPointTimeOfDay(time);
  if (!t) return std::nullopt;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t->hours, t->minutes, t->seconds);
  return std::string(text);
}

}  // namespace tessel
