#pragma once
// The view's picture of its client area, kept between paints: drawn whole
// when anything changed, and after a scroll alone brought up to date by
// rotating its pixels and drawing only the strips the scroll exposed.

#include "imaging/canvas.h"
#include "imaging/geometry.h"
#include "tessel/map/map_source.h"

namespace tessel {

// What the cache needs of the view that owns it.
class FramePainter {
 public:
  virtual ~FramePainter() = default;
  // Whether a map is shown: without one the frame is background only, and
  // always drawn afresh.
  virtual bool ShowsMap() const = 0;
  // Draws the picture's map pixels within area onto canvas, whose viewport
  // origin and clip the cache has set: the window background, the tiles,
  // the markers, the selection, and the rubber band of a drag under way.
  virtual void PaintFrameArea(imaging::Canvas& canvas, const imaging::Rect& area) = 0;
  // The selection as the view keeps it, in map pixels: hatched when it is
  // not empty.
  virtual imaging::Rect HatchedSelection() const = 0;
};

class FrameCache {
 public:
  // The painter outlives the cache.
  explicit FrameCache(FramePainter& painter) : painter_(&painter) {}
  FrameCache(const FrameCache&) = delete;
  FrameCache& operator=(const FrameCache&) = delete;

  // The client area's size changed: a frame of that size in the window
  // background, drawn whole next time.
  void Resize(PixelSize size, imaging::Rgb background);
  // The whole frame must be drawn again.
  void Invalidate() {
    stale_ = true;
    whole_ = false;
  }
  // The view scrolled: the next frame moves the pixels it has.
  void Scrolled() { stale_ = true; }
  // The map the pixels show may be gone: none of them may be moved.
  void ForgetPixels() { whole_ = false; }
  bool IsStale() const { return stale_; }

  // The frame for the scroll position (the map pixel at the client area's
  // top-left corner), drawn again if anything changed since.
  const imaging::Canvas& Prepare(imaging::Point scroll);
  // The frame with its viewport origin at −scroll, for the rubber band. A
  // band drawn on a frame that a scroll left behind would be moved with its
  // pixels, so the frame catches up first; one that must be drawn again
  // anyway takes the band as it is and puts it back after.
  imaging::Canvas& BandCanvas(imaging::Point scroll);

 private:
  // Brings a frame that only a scroll made stale up to date; false when
  // nothing of it can be kept.
  bool Shift(imaging::Point scroll);
  // Draws the frame's device pixels in area afresh, the band included.
  void RedrawDeviceArea(imaging::Point scroll, const imaging::Rect& area);

  FramePainter* painter_;  // not owned
  imaging::Canvas frame_;
  bool stale_ = true;
  // Whether frame_ holds a whole picture drawn at scroll_ (with the band,
  // if it is drawn), so that a scroll can move its pixels.
  bool whole_ = false;
  imaging::Point scroll_{};
};

}  // namespace tessel
