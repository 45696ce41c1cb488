#include "tessel/view/track_markers.h"

#include <cmath>
#include <cstdint>

namespace tessel {

std::optional<imaging::Point> MarkerPixel(const CMapSource& map, const TrackPoint& point) {
  if (!std::isfinite(point.latitude) || !std::isfinite(point.longitude)) return std::nullopt;
  return imaging::Point{map.LongitudeToX(point.longitude), map.LatitudeToY(point.latitude)};
}

void DrawTrackMarkers(imaging::Canvas& canvas, const CMapSource& map, const TrackLog& log,
                      const imaging::Rect& visible) {
  if (visible.IsEmpty()) return;
  for (const TrackPoint& point : log.points()) {
    const std::optional<imaging::Point> p = MarkerPixel(map, point);
    if (!p) continue;
    const imaging::Rect square = MarkerSquare(*p);
    if (imaging::Intersect(square, visible).IsEmpty()) continue;
    canvas.Rectangle({p->x - 2, p->y - 2, p->x + 2, p->y + 2}, kMarkerPen, kMarkerBrush);
  }
}

const TrackPoint* FindTrackPoint(const CMapSource& map, const TrackLog& log, imaging::Point m) {
  // The marker square seen from the cursor: x − 2 ≤ p.x < x + 4.
  const std::int64_t left = std::int64_t{m.x} - 2;
  const std::int64_t right = std::int64_t{m.x} + 4;
  const std::int64_t top = std::int64_t{m.y} - 2;
  const std::int64_t bottom = std::int64_t{m.y} + 4;
  for (const TrackPoint& point : log.points()) {
    const std::optional<imaging::Point> p = MarkerPixel(map, point);
    if (p && left <= p->x && p->x < right && top <= p->y && p->y < bottom) return &point;
  }
  return nullptr;
}

}  // namespace tessel
