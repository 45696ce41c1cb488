// Arbitrary bytes as a GPX or KML track. Besides finding reads out of
// bounds, it checks what the editor relies on: points come only with a
// success, never more than the handheld holds and every one of them in its
// place on the globe; the count found is never less than the points kept;
// every refusal has a message; and what is read can be written as GPX and
// read back to the same points.
//
// The seeds in corpus/track_file were typed in by hand: track.gpx (a track of
// two segments, a route and a waypoint, with elevations, times and both kinds
// of speed), line.kml (a LineString with altitudes above the sea and a
// gx:Track with its times), doctype.gpx (a document type declaration with
// an entity that is referred to) and bad_point.gpx (a point whose latitude
// lies beyond the pole).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tessel/tracklog/track_export.h"
#include "tessel/tracklog/track_file.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

const tessel::FixedUtcOffset kZone(5 * 3600 + 45 * 60);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view document(reinterpret_cast<const char*>(data), size);
  const tessel::TrackFileRead read = tessel::DecodeTrackFile(document, kZone);
  using Status = tessel::TrackFileRead::Status;
  Require(tessel::TrackFileMessage(read).empty() == (read.status == Status::kOk));
  Require(tessel::TrackFileProblem(read).empty() == (read.status == Status::kOk));
  if (read.status != Status::kOk) {
    Require(read.points.empty());
    if (read.status == Status::kTooManyPoints) Require(read.pointsFound > tessel::kMaxTrackPoints);
    return 0;
  }
  Require(!read.points.empty() && read.points.size() <= tessel::kMaxTrackPoints);
  Require(read.pointsFound == read.points.size());
  for (const tessel::TrackPoint& p : read.points) {
    Require(p.latitude >= -90 && p.latitude <= 90 && p.longitude >= -180 && p.longitude <= 180);
    Require(std::isfinite(p.altitude) && std::isfinite(p.speed));
  }

  const std::string gpx = tessel::TrackText(read.points, kZone, {tessel::TrackFileFormat::kGpx, "fuzz", "fuzz.gpx"});
  const tessel::TrackFileRead back = tessel::DecodeTrackFile(gpx, kZone);
  Require(back.status == Status::kOk && back.points.size() == read.points.size());
  for (std::size_t i = 0; i < read.points.size(); ++i) {
    const tessel::TrackPoint& a = read.points[i];
    const tessel::TrackPoint& b = back.points[i];
    // Magnitudes below 1e-8 keep 24 digits only; GPX has no 180th meridian
    // east: it is written as the same meridian west.
    const auto same = [](double x, double y) { return x == y || std::fabs(x - y) < 1e-20; };
    Require(same(b.latitude, a.latitude));
    Require(same(b.longitude, a.longitude == 180.0 ? -180.0 : a.longitude));
    Require(b.time == a.time);
    Require(a.HasAltitude() == b.HasAltitude());
    if (a.HasAltitude()) Require(same(b.altitude, a.altitude));
    Require(a.HasSpeed() == b.HasSpeed() || std::fabs(a.speed + 1.0) < 1e-9);
    if (a.HasSpeed() && b.HasSpeed()) Require(std::fabs(b.speed - a.speed) <= 1e-12 * std::fmax(1.0, std::fabs(a.speed)));
  }
  return 0;
}
