#include "tessel/tracklog/track_log.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <fstream>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "mapdata/byte_io.h"

namespace tessel {
namespace {

namespace layout = track_log_layout;
using Status = TrackLogDecode::Status;
using mapdata::ByteReader;

static_assert(std::numeric_limits<double>::is_iec559 && sizeof(double) == 8,
              "the records store IEEE 754 doubles, taken over bit for bit");

constexpr std::string_view kReadError = "ファイル読み込みエラー";

constexpr std::size_t kMaxPoints = std::numeric_limits<std::uint16_t>::max();

// The furthest a record can reach: its 32-bit offset plus the bytes read
// there. Nothing beyond can affect a decode, so a reader need not read it.
constexpr std::uint64_t kMaxReach = std::uint64_t{std::numeric_limits<std::uint32_t>::max()} +
                                    layout::kRecordFullSize;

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
  // The offset is at most 2^32 − 1, so these sums cannot wrap a 64-bit size.
  p.altitude = DoubleBE(in, at + layout::kAltitude).value_or(kAltitudeNotAvailable);
  p.speed = DoubleBE(in, at + layout::kSpeed).value_or(kSpeedNotAvailable);
  return p;
}

bool NameMatches(const ByteReader& in) {
  const auto name = in.Bytes(layout::kNameField, layout::kName.size());
  return name && std::equal(name->begin(), name->end(), layout::kName.begin(), layout::kName.end(),
                            [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
}

}  // namespace

Status CheckTrackLogHeader(std::span<const std::uint8_t> file) {
  const ByteReader in(file);
  if (!in.Has(0, layout::kHeaderSize)) return Status::kTooShort;
  // The name is compared as a C string: equal up to and including its NUL,
  // whatever the rest of the 32-byte field holds.
  if (!NameMatches(in)) return Status::kNotTrackLog;
  if (*in.U16BE(layout::kRecordCount) == 0) return Status::kNoRecords;
  return Status::kOk;
}

TrackLogDecode DecodeTrackLog(std::span<const std::uint8_t> file) {
  TrackLogDecode result;
  result.status = CheckTrackLogHeader(file);
  if (result.status != Status::kOk) return result;

  const ByteReader in(file);
  const std::size_t count = *in.U16BE(layout::kRecordCount);
  // Checked before anything is allocated for the points.
  if (!in.Has(layout::kRecordList, count * layout::kRecordEntrySize)) {
    result.status = Status::kRecordListBeyondEnd;
    return result;
  }

  std::vector<TrackPoint> points;
  points.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = layout::kRecordList + i * layout::kRecordEntrySize;
    const std::uint32_t offset = *in.U32BE(entry + layout::kEntryDataOffset);
    const auto point = DecodeRecord(in, offset);
    if (!point) {
      result.status = Status::kRecordBeyondEnd;
      return result;
    }
    points.push_back(*point);
  }
  result.points = std::move(points);
  return result;
}

std::string_view TrackLogMessage(Status status) {
  switch (status) {
    case Status::kOk:
      return {};
    case Status::kNotTrackLog:
      return "指定されたファイルはトラックログデータではありません";
    case Status::kNoRecords:
      return "トラックログデータはありません";
    case Status::kTooShort:
    case Status::kRecordListBeyondEnd:
    case Status::kRecordBeyondEnd:
      break;
  }
  return kReadError;
}

TrackLog::TrackLog(std::vector<TrackPoint> points) : points_(std::move(points)) {
  if (points_.size() > kMaxPoints) throw std::length_error("a track log holds at most 65535 points");
}

void TrackLog::ClearTrackLog() {
  // Assigning a fresh vector releases the storage; clear() would keep it.
  points_ = std::vector<TrackPoint>();
}

namespace {

enum class ReadOutcome { kRead, kFailed };

// Appends up to `limit` further bytes of the stream (all that is left when the
// file is shorter).
ReadOutcome Append(std::ifstream& in, std::vector<std::uint8_t>& bytes, std::uint64_t limit) {
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  while (limit > 0 && in) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(limit, kChunk));
    const std::size_t old = bytes.size();
    bytes.resize(old + want);
    in.read(reinterpret_cast<char*>(bytes.data() + old), static_cast<std::streamsize>(want));
    const auto got = static_cast<std::size_t>(in.gcount());
    bytes.resize(old + got);
    limit -= got;
    if (got < want) break;
  }
  return in.bad() ? ReadOutcome::kFailed : ReadOutcome::kRead;
}

}  // namespace

int TrackLog::LoadTrackLog(const std::filesystem::path& path, common::Prompts& prompts) {
  ClearTrackLog();
  const auto refuse = [&prompts](std::string_view message) {
    prompts.Show(message, common::PromptIcon::Information);
    return -1;
  };
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return refuse(kReadError);

    // The header first: a file that is no track log (or a device that never
    // ends) is refused without being read whole.
    std::vector<std::uint8_t> bytes;
    if (Append(in, bytes, layout::kHeaderSize) == ReadOutcome::kFailed) return refuse(kReadError);
    if (const Status header = CheckTrackLogHeader(bytes); header != Status::kOk) {
      return refuse(TrackLogMessage(header));
    }
    if (Append(in, bytes, kMaxReach - layout::kHeaderSize) == ReadOutcome::kFailed) return refuse(kReadError);

    TrackLogDecode decoded = DecodeTrackLog(bytes);
    if (decoded.status != Status::kOk) return refuse(TrackLogMessage(decoded.status));
    points_ = std::move(decoded.points);
    return 0;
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
