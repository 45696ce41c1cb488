#pragma once
// A track log written out for other programs: GPX 1.1, KML 2.2 or GeoJSON
// (RFC 7946). Every point keeps its latitude and longitude (as the shortest
// decimal that reads back to the same double), its elevation where it has
// one, its time as an instant in UTC and its speed where it has one (in
// metres per second: GPX's Garmin TrackPointExtension, KML's and GeoJSON's
// "speed"). The handheld's clock shows local time, so its counts become
// instants through a ClockZone, which the file's metadata names.
//
// GPX: one track of one segment, its points in the log's order.
// KML: a LineString through the points, and a placemark per point with its
// time, elevation and speed.
// GeoJSON: a LineString feature, then a Point feature per point with the
// properties "time", "ele" and "speed" (null where the point has none).

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tessel/tracklog/track_log.h"
#include "tessel/tracklog/track_time.h"

namespace tessel {

enum class TrackFileFormat { kGpx, kKml, kGeoJson };

// By the file's ending: .gpx, .kml, .geojson or .json in any letter case.
std::optional<TrackFileFormat> TrackFileFormatFor(const std::filesystem::path& path);
std::string_view TrackFileFormatName(TrackFileFormat format);  // "GPX", "KML", "GeoJSON"

struct TrackExportRequest {
  TrackFileFormat format = TrackFileFormat::kGpx;
  std::string title;   // the track's name, usually the log file's name without its ending
  std::string source;  // the log file's name, for the description; may be empty
};

// What was written.
struct TrackExportSummary {
  std::size_t written = 0;
  // Points whose position no such file can hold (a latitude beyond ±90°, a
  // longitude beyond ±180°, or no number at all) are left out.
  std::size_t leftOut = 0;
  std::size_t firstLeftOut = 0;  // the index of the first point left out
  std::string zone;              // how the zone was named in the metadata
};

// Writes the file's text piece by piece to sink.
TrackExportSummary WriteTrackText(std::span<const TrackPoint> points, const ClockZone& zone,
                                  const TrackExportRequest& request,
                                  const std::function<void(std::string_view)>& sink);
std::string TrackText(std::span<const TrackPoint> points, const ClockZone& zone, const TrackExportRequest& request);

// Writes the file the safe way: an existing file is replaced only once the
// new one is complete. Throws common::FileError naming the path.
TrackExportSummary WriteTrackFile(const std::filesystem::path& path, std::span<const TrackPoint> points,
                                  const ClockZone& zone, const TrackExportRequest& request);

// The shortest plain decimal (no exponent) that reads back as the same
// double: what XML Schema's decimal, and so GPX, allows.
std::string ShortestDecimal(double value);
// The same with at most 24 digits, the most that schema processors such as
// libxml2 hold in a decimal: only magnitudes below about 1e-8 are rounded,
// by less than 1e-24.
std::string SchemaDecimal(double value);

}  // namespace tessel
