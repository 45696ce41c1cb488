// Arbitrary bytes as a track log file. Besides finding reads out of bounds,
// it checks what the loader relies on: the verdict on the header alone is the
// whole decode's verdict, so refusing a file after its first 78 bytes gives
// the same message as decoding all of it; and a decode yields points only
// when it succeeds.
//
// The seeds in corpus/track_log were typed in byte by byte with printf:
// one_point (one whole 38-byte record), two_points (two 22-byte records named
// in descending order, southern and western), cut_altitude (a record the end
// of the file cuts inside the altitude) and no_records (a bare header with a
// count of 0).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "tessel/tracklog/track_log.h"

namespace {

using Status = tessel::TrackLogDecode::Status;

void Require(bool condition) {
  if (!condition) std::abort();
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
