#pragma once
// The track log over the map: one small blue square per recorded point, and
// the point under the mouse. Positions are converted with the map's
// georeference at every use; nothing is cached between paints.

#include <optional>

#include "imaging/canvas.h"
#include "imaging/geometry.h"
#include "tessel/map/map_source.h"
#include "tessel/tracklog/track_log.h"

namespace tessel {

inline constexpr imaging::Rgb kMarkerBlue{0, 0, 255};
// A 4 × 4 box outlined 3 pixels wide: a solid 6 × 6 square from 3 left of
// and above the point to 2 right of and below it.
inline constexpr imaging::Pen kMarkerPen = imaging::Pen::Solid(3, kMarkerBlue);
// The brush a fresh device context holds; the wide outline leaves it nothing.
inline constexpr imaging::Brush kMarkerBrush = imaging::Brush::Solid(imaging::kWhite);

// The map pixel of a point's marker: its longitude and latitude converted by
// the map, truncated toward zero. A point whose latitude or longitude is not
// a finite number has no place on any map and gets none; a finite point far
// off the map gets a pixel far off the map (the map holds those to ±2^30).
std::optional<imaging::Point> MarkerPixel(const CMapSource& map, const TrackPoint& point);

// The pixels a marker at p covers.
constexpr imaging::Rect MarkerSquare(imaging::Point p) { return {p.x - 3, p.y - 3, p.x + 3, p.y + 3}; }

// Draws the markers of every point onto a canvas whose logical coordinates
// are map pixels. Only markers that reach into visible (map
// pixels) are drawn: the others could not change a pixel of it, so the
// picture is the same as with all of them drawn.
void DrawTrackMarkers(imaging::Canvas& canvas, const CMapSource& map, const TrackLog& log,
                      const imaging::Rect& visible);

// The point whose marker lies under the map pixel (x, y): one at most 3
// pixels left of or above it or at most 2 right of or below it. Where
// markers overlap the one earlier in the log wins. Null when none.
const TrackPoint* FindTrackPoint(const CMapSource& map, const TrackLog& log, imaging::Point mapPixel);

}  // namespace tessel
