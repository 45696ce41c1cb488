// Arbitrary bytes as a track log file. Besides finding reads out of bounds,
// it checks what the loader relies on: the verdict on the header alone is the
// whole decode's verdict, so refusing a file after its first 78 bytes gives
// the same message as decoding all of it; a decode yields points only when
// it succeeds; the Palm database head reader agrees with the verdict; and
// the bounded file reader, given the same bytes as a file, comes to the same
// verdict and the same points.
//
// The seeds in corpus/track_log were typed in byte by byte with printf:
// one_point (one whole 38-byte record), two_points (two 22-byte records named
// in descending order, southern and western), cut_altitude (a record the end
// of the file cuts inside the altitude), no_records (a bare header with a
// count of 0) and list_cut_short (a count of 3 with a list of one entry).

#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "mapdata/palm_database.h"
#include "tessel/tracklog/track_log.h"

namespace {

using Status = tessel::TrackLogDecode::Status;

void Require(bool condition) {
  if (!condition) std::abort();
}

// Bit for bit, so that a NaN read from the file equals itself.
bool SamePoint(const tessel::TrackPoint& a, const tessel::TrackPoint& b) {
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  return a.time == b.time && bits(a.latitude) == bits(b.latitude) && bits(a.longitude) == bits(b.longitude) &&
         bits(a.altitude) == bits(b.altitude) && bits(a.speed) == bits(b.speed);
}

// The input as a file on disk: one memory file, refilled for every input.
std::string AsFile(const std::uint8_t* data, std::size_t size) {
  static const int fd = ::memfd_create("track_log_fuzz", MFD_CLOEXEC);
  Require(fd >= 0);
  Require(::ftruncate(fd, 0) == 0);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    Require(n > 0);
    done += static_cast<std::size_t>(n);
  }
  return "/proc/self/fd/" + std::to_string(fd);
}

void CheckFileReader(const std::uint8_t* data, std::size_t size, const tessel::TrackLogDecode& decoded) {
  const tessel::TrackLogDecode fromFile = tessel::ReadTrackLogFile(AsFile(data, size));
  Require(fromFile.status == decoded.status);
  Require(fromFile.points.size() == decoded.points.size());
  for (std::size_t i = 0; i < decoded.points.size(); ++i) Require(SamePoint(fromFile.points[i], decoded.points[i]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const tessel::TrackLogDecode decoded = tessel::DecodeTrackLog(file);

  const Status header = tessel::CheckTrackLogHeader(file);
  if (header != Status::kOk) {
    Require(decoded.status == header);
  } else {
    Require(decoded.status == Status::kOk || decoded.status == Status::kRecordListBeyondEnd ||
            decoded.status == Status::kRecordBeyondEnd);
  }
  namespace layout = tessel::track_log_layout;
  if (size >= layout::kHeaderSize) Require(tessel::CheckTrackLogHeader(file.first(layout::kHeaderSize)) == header);

  const auto head = mapdata::DecodePalmDatabaseHead(file);
  Require(head.has_value() == (size >= layout::kHeaderSize));
  if (head) {
    Require(head->name.size() <= mapdata::pdb_offset::kNameSize);
    if (header == Status::kOk) Require(head->name == "TrackLogDB" && head->recordCount > 0);
    const auto offsets = mapdata::DecodePalmRecordOffsets(file, *head);
    Require(offsets.has_value() == (size - layout::kHeaderSize >= head->RecordListSize()));
    const auto headerAt = mapdata::PalmMapHeaderOffset(*head, size);
    if (headerAt) Require(*headerAt + mapdata::kMapHeaderBytesNeeded <= size);
  }
  CheckFileReader(data, size, decoded);

  Require(tessel::TrackLogMessage(decoded.status).empty() == (decoded.status == Status::kOk));
  if (decoded.status != Status::kOk) {
    Require(decoded.points.empty());
    return 0;
  }
  Require(!decoded.points.empty() && decoded.points.size() <= 65535);
  for (const tessel::TrackPoint& p : decoded.points) {
    const auto text = tessel::FormatTimeOfDay(p.time);
    Require(text.has_value() == (p.time != 0));
    if (text) Require(text->size() == 8);
  }
  return 0;
}
