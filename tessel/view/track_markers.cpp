#include "tessel/view/track_markers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tessel {

std::optional<imaging::Point> MarkerPixel(const CMapSource& map, const TrackPoint& point) {
  if (!std::isfinite(point.latitude) || !std::isfinite(point.longitude)) return std::nullopt;
  return imaging::Point{map.LongitudeToX(point.longitude), map.LatitudeToY(point.latitude)};
}

namespace {

// The degrees on one axis whose pixels may lie in [first, last]. Converting
// a degree to a pixel keeps the order of degrees (every step of it is a
// monotone floating-point operation, and so is truncation), so once the
// pixels of lo and hi are seen to fall outside [first, last] on opposite
// sides, every degree below lo or above hi falls outside as well. The ends
// are found by converting pixels a little beyond the range back to degrees;
// where that does not give such ends (a map without extent on the axis, or
// one whose degrees are too coarse for its pixels) nothing is left out.
struct DegreeRange {
  double lo = -std::numeric_limits<double>::infinity();
  double hi = std::numeric_limits<double>::infinity();
  // Written so that a NaN lies in no range.
  bool Contains(double v) const { return v >= lo && v <= hi; }
};

template <typename ToDegrees, typename ToPixel>
DegreeRange DegreesOfPixels(std::int64_t first, std::int64_t last, ToDegrees toDegrees, ToPixel toPixel) {
  constexpr std::int64_t kSlack = 2;
  const auto clamp = [](std::int64_t v) {
    return static_cast<int>(
        std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  };
  const double a = toDegrees(clamp(first - kSlack));
  const double b = toDegrees(clamp(last + kSlack));
  if (!std::isfinite(a) || !std::isfinite(b)) return {};
  DegreeRange range{std::min(a, b), std::max(a, b)};
  const std::int64_t pixelLo = toPixel(range.lo);
  const std::int64_t pixelHi = toPixel(range.hi);
  const bool outside = (pixelLo < first && pixelHi > last) || (pixelLo > last && pixelHi < first);
  return outside ? range : DegreeRange{};
}

}  // namespace

void DrawTrackMarkers(imaging::Canvas& canvas, const CMapSource& map, const TrackLog& log,
                      const imaging::Rect& visible) {
  if (visible.IsEmpty()) return;
  // A marker reaches into visible when its point lies from 2 left of it to
  // 2 right of it (3 left and above, 2 right and below the point): the
  // degrees of that range are found once, and only the points inside them
  // are converted, which leaves out a long log's far points cheaply.
  const DegreeRange longitudes = DegreesOfPixels(
      std::int64_t{visible.left} - 2, std::int64_t{visible.right} + 2, [&](int x) { return map.XToLongitude(x); },
      [&](double longitude) { return map.LongitudeToX(longitude); });
  const DegreeRange latitudes = DegreesOfPixels(
      std::int64_t{visible.top} - 2, std::int64_t{visible.bottom} + 2, [&](int y) { return map.YToLatitude(y); },
      [&](double latitude) { return map.LatitudeToY(latitude); });
  // Only the points of the band of longitudes are looked at; all markers
  // are the same blue square, so the order they are drawn in changes no
  // pixel.
  const std::span<const TrackPoint> points = log.points();
  const std::span<const std::uint16_t> order = log.ByLongitude();
  const auto first = std::lower_bound(order.begin(), order.end(), longitudes.lo,
                                      [&](std::uint16_t i, double v) { return points[i].longitude < v; });
  for (auto it = first; it != order.end() && points[*it].longitude <= longitudes.hi; ++it) {
    const TrackPoint& point = points[*it];
    if (!latitudes.Contains(point.latitude)) continue;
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
