#pragma once
// Tracks that phones and GPS units record, read as a track log: GPX (the
// points of every track segment and of every route; waypoints are no track)
// and KML (the points of every LineString and of every gx:Track). A point
// keeps its time (from the file's UTC instant, as the handheld's clock in
// the given zone would have shown it), its elevation and, where the file has
// one, its speed (GPX 1.0's <speed> or the Garmin TrackPointExtension's, in
// metres per second). A file is read only when it is a regular file of at
// most kMaxTrackFileBytes and holds at most 65535 points, as the handheld's
// own logs do.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "tessel/tracklog/track_log.h"
#include "tessel/tracklog/track_time.h"

namespace tessel {

inline constexpr std::uint64_t kMaxTrackFileBytes = 64ull << 20;
inline constexpr std::size_t kMaxTrackPoints = 65535;

struct TrackFileRead {
  enum class Status {
    kOk,
    kTooLarge,        // larger than kMaxTrackFileBytes
    kMalformed,       // not well-formed XML (line, detail)
    kNotTrackFile,    // well formed, but its root is neither <gpx> nor <kml>
    kBadPosition,     // a point whose latitude or longitude is missing, no number or out of range (line, detail)
    kNoPoints,        // no track, route or line string with a point
    kTooManyPoints,   // more than kMaxTrackPoints (pointsFound says how many)
  };
  Status status = Status::kMalformed;
  std::vector<TrackPoint> points;  // in the file's order; empty unless kOk
  int line = 0;                    // where a kMalformed or kBadPosition lies
  std::string detail;              // what is wrong there, in English
  std::size_t pointsFound = 0;     // every point of the file, also beyond the limit
};

// Whether a file is read as GPX or KML rather than as the handheld's
// database: by its ending, .gpx or .kml in any letter case.
bool IsTrackFileName(const std::filesystem::path& path);

// Reads the points of a GPX or KML document; times are turned into the
// handheld's clock counts of the zone.
TrackFileRead DecodeTrackFile(std::string_view document, const ClockZone& zone);
// The same from a file: kTooLarge before anything is read when the file
// is larger than the limit. Throws common::FileError naming the path when
// it is missing, no regular file, or cannot be read.
TrackFileRead ReadTrackFile(const std::filesystem::path& path, const ClockZone& zone);

// What the editor tells the user of a refused file (empty for kOk), and
// the same in English for the command line.
std::string TrackFileMessage(const TrackFileRead& read);
std::string TrackFileProblem(const TrackFileRead& read);

}  // namespace tessel
