#include "tessel/view/frame_cache.h"

#include <cstdint>
#include <cstdlib>

namespace tessel {
namespace {

using imaging::ClampToInt;
using imaging::Point;
using imaging::Rect;

// The hatch repeats every 8 device pixels on each axis.
constexpr int kHatchPeriod = 8;

// The map pixels a device rectangle shows at a scroll position.
Rect MapArea(Point scroll, const Rect& device) {
  return {ClampToInt(std::int64_t{scroll.x} + device.left), ClampToInt(std::int64_t{scroll.y} + device.top),
          ClampToInt(std::int64_t{scroll.x} + device.right), ClampToInt(std::int64_t{scroll.y} + device.bottom)};
}

}  // namespace

void FrameCache::Resize(PixelSize size, imaging::Rgb background) {
  frame_ = imaging::Canvas(size.width, size.height, background);
  Invalidate();
}

const imaging::Canvas& FrameCache::Prepare(Point scroll) {
  if (stale_) {
    if (!whole_ || !Shift(scroll)) {
      frame_.SetViewportOrigin({-scroll.x, -scroll.y});
      painter_->PaintFrameArea(frame_, MapArea(scroll, {0, 0, frame_.Width(), frame_.Height()}));
    }
    scroll_ = scroll;
    whole_ = true;
    stale_ = false;
  }
  return frame_;
}

bool FrameCache::Shift(Point scroll) {
  const std::int64_t dx = std::int64_t{scroll.x} - scroll_.x;
  const std::int64_t dy = std::int64_t{scroll.y} - scroll_.y;
  const int width = frame_.Width();
  const int height = frame_.Height();
  if (!painter_->ShowsMap() || std::abs(dx) >= width || std::abs(dy) >= height) return false;
  const int sx = static_cast<int>(dx);
  const int sy = static_cast<int>(dy);

  // The device pixel (x, y) now shows what (x + sx, y + sy) showed: the
  // frame's rows and columns are rotated, not moved, so a scroll costs only
  // the strips it exposes.
  const int keptWidth = width - std::abs(sx);
  const int keptHeight = height - std::abs(sy);
  frame_.ScrollContents(sx, sy);
  frame_.SetViewportOrigin({-scroll.x, -scroll.y});

  // The strips the scroll exposed, in device pixels.
  const Rect rows = sy > 0 ? Rect{0, keptHeight, width, height} : Rect{0, 0, width, -sy};
  const int keptTop = sy > 0 ? 0 : -sy;
  const Rect columns = sx > 0 ? Rect{keptWidth, keptTop, width, keptTop + keptHeight}
                              : Rect{0, keptTop, -sx, keptTop + keptHeight};
  RedrawDeviceArea(scroll, rows);
  RedrawDeviceArea(scroll, columns);
  // The hatch lies on the window, not on the map: unless the scroll moved it
  // by whole periods of its pattern, the moved pixels carry it in the wrong
  // place, and the AND cannot be undone, so the selection is drawn afresh.
  const Rect hatched = painter_->HatchedSelection();
  if (!hatched.IsEmpty() && (dx - dy) % kHatchPeriod != 0) {
    const Rect selection = hatched.Normalized();
    const std::int64_t left = std::int64_t{selection.left} - scroll.x;
    const std::int64_t top = std::int64_t{selection.top} - scroll.y;
    const std::int64_t right = std::int64_t{selection.right} - scroll.x;
    const std::int64_t bottom = std::int64_t{selection.bottom} - scroll.y;
    RedrawDeviceArea(scroll, imaging::Intersect(Rect{ClampToInt(left), ClampToInt(top), ClampToInt(right),
                                                     ClampToInt(bottom)},
                                                Rect{0, 0, width, height}));
  }
  return true;
}

void FrameCache::RedrawDeviceArea(Point scroll, const Rect& area) {
  if (area.IsEmpty()) return;
  // Straight into the frame, clipped to the area: the hatch and every other
  // pattern are anchored at the window's pixels, which the rotation keeps.
  frame_.SetViewportOrigin({-scroll.x, -scroll.y});
  frame_.SetClip(area);
  painter_->PaintFrameArea(frame_, MapArea(scroll, area));
  frame_.ResetClip();
}

imaging::Canvas& FrameCache::BandCanvas(Point scroll) {
  if (stale_ && whole_) Prepare(scroll);
  frame_.SetViewportOrigin({-scroll.x, -scroll.y});
  return frame_;
}

}  // namespace tessel
