#pragma once
// What the point-information dialog shows about one place of the map: for a
// track log point its position, altitude, speed and time of day, for any
// other place its coordinates alone. Plain texts, so that the dialog only
// puts them into its controls.

#include <cstdint>
#include <string>

#include "tessel/tracklog/track_log.h"

namespace tessel {

// A coordinate split into the dialog's three fields. Every step truncates,
// so no field ever reaches 60: 35.9999999 gives 35, 59 and 59.9996.
//
// The dialog has no field for the hemisphere, so a negative value shows its
// sign in the degree field and the minutes and seconds of its magnitude:
// −35.5 gives −35, 30 and 00.0000 (and −0.5 gives −00, 30 and 00.0000, so
// the sign is never lost). A degree count wider than its field (a track
// point far off the earth) keeps all its digits. A value that is not a
// finite number, or too large for whole degrees to be counted exactly
// (2^53 and beyond), shows "N/A" for its degrees and nothing else.
struct CoordinateFields {
  std::string degrees;  // 2 digits for a latitude, 3 for a longitude, at least
  std::string minutes;  // 2 digits
  std::string seconds;  // 2 digits, a point and 4 digits
  friend bool operator==(const CoordinateFields&, const CoordinateFields&) = default;
};
CoordinateFields LatitudeFields(double latitude);
CoordinateFields LongitudeFields(double longitude);

// The time of day on the handheld's clock that a stored time encodes, as
// "09h05m03s"; no time-zone conversion. 86400 gives "00h00m00s".
std::string TimeToText(std::uint32_t time);

// An altitude or a speed as printf's "%4.1f" writes it in the C locale,
// whatever locale the program runs in: 0 gives " 0.0".
std::string FormatAltitudeOrSpeed(double value);

// The dialog's thirteen texts, in the order of its members.
struct PointInfoTexts {
  std::string kind;
  std::string recordTime;
  std::string pointName;
  std::string altitude;
  std::string speed;
  std::string latitudeDegrees;
  std::string latitudeMinutes;
  std::string latitudeSeconds;
  std::string longitudeDegrees;
  std::string longitudeMinutes;
  std::string longitudeSeconds;
  std::string speedUnit;
  std::string altitudeUnit;
  friend bool operator==(const PointInfoTexts&, const PointInfoTexts&) = default;
};

// The texts for a track log point: kind "トラックログ"; altitude and speed
// with their units only when available; the record time only when the
// point has one (time ≠ 0); the point name is always "N/A".
PointInfoTexts PointInfoForTrackPoint(const TrackPoint& point);
// The texts for a place that is no track point: kind "地点の座標", its
// coordinates, "N/A" for everything else and both units empty.
PointInfoTexts PointInfoForPlace(double latitude, double longitude);

}  // namespace tessel
