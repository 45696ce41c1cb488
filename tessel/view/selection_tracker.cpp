/*
 * Tells which part of the selection the cursor is on, edits a working copy of the rectangle during
 * a drag and keeps an XOR band on the frame. BeginTrack stores the starting state, Follow moves
 * the working sides, and Release or Cancel ends the run; of these, only Release changes the
 * selection. Follow leaves the band alone, so a moved rectangle shows once EraseBand and then
 * DrawBand have run.
 */
#include "tessel/view/selection_tracker.h"

#include <algorithm>
#include <limits>

namespace tessel {
namespace {

using imaging::Point;
using imaging::ClampToInt;
using imaging::Rect;

// The half-open square of a corner handle around the cursor c.
bool InCornerSquare(std::int64_t px, std::int64_t py, Point c) {
  // For c.x = 10 a corner at x 6 to 13 counts. The sums are 64-bit so that coordinates near the
  // int limits do not overflow.
  constexpr int r = CSelectionTracker::kHandleReach;
  return std::int64_t{c.x} - r <= px && px < std::int64_t{c.x} + r && std::int64_t{c.y} - r <= py &&
         py < std::int64_t{c.y} + r;
}

// An edge line at e is within the open band around the cursor coordinate c.
bool NearLine(std::int64_t e, int c) {
  // Both ends are open: for c = 10, lines at 7 to 13 count.
  constexpr int r = CSelectionTracker::kHandleReach;
  return std::int64_t{c} - r < e && e < std::int64_t{c} + r;
}

}  // namespace

HitCode CSelectionTracker::HitTest(Point p) const {
  const Rect& s = selection_;
  if (s.IsEmpty()) return HitCode::kNone;
  // In a tiny selection the corner squares overlap and the first test wins: with sides 0 to 2 and
  // the cursor at (1, 1), the top left is taken.
  if (InCornerSquare(s.left, s.top, p)) return HitCode::kTopLeft;
  if (InCornerSquare(s.right, s.top, p)) return HitCode::kTopRight;
  if (InCornerSquare(s.right, s.bottom, p)) return HitCode::kBottomRight;
  if (InCornerSquare(s.left, s.bottom, p)) return HitCode::kBottomLeft;
  const bool betweenLeftRight = s.left < p.x && p.x < s.right;
  const bool betweenTopBottom = s.top < p.y && p.y < s.bottom;
  if (betweenLeftRight && NearLine(s.top, p.y)) return HitCode::kTop;
  if (betweenLeftRight && NearLine(s.bottom, p.y)) return HitCode::kBottom;
  if (betweenTopBottom && NearLine(s.left, p.x)) return HitCode::kLeft;
  if (betweenTopBottom && NearLine(s.right, p.x)) return HitCode::kRight;
  if (s.Contains(p)) return HitCode::kInside;
  return HitCode::kNone;
}

void CSelectionTracker::DrawSelection(imaging::Canvas& canvas) const {
  if (selection_.IsEmpty()) return;
  canvas.Rectangle(selection_, kSelectionPen, kSelectionBrush, imaging::RasterOp::kMask);
}

void CSelectionTracker::BeginTrack(const Rect& start, HitCode hit, const Rect& client, Point cursor) {
  tracking_ = true;
  hit_ = hit;
  // For kNone, Follow moves only right and bottom, so start must already have its left and top at
  // the press point.
  working_ = start;
  client_ = client;
  cursor_ = cursor;
}

Point CSelectionTracker::AutoScrollStep(Point c) const {
  const auto twice = [](std::int64_t d) { return ClampToInt(2 * d); };
  if (c.y < client_.top) return {0, twice(std::int64_t{c.y} - client_.top)};
  // A cursor exactly on the bottom gives no step; with bottom 300, a cursor at 305 gives 10.
  if (c.y > client_.bottom) return {0, twice(std::int64_t{c.y} - client_.bottom)};
  if (c.x < client_.left) return {twice(std::int64_t{c.x} - client_.left), 0};
  if (c.x > client_.right) return {twice(std::int64_t{c.x} - client_.right), 0};
  return {0, 0};
}

void CSelectionTracker::Follow(Point c, Point scroll) {
  if (!tracking_) return;
  const int qx = ClampToInt(std::int64_t{c.x} + scroll.x);
  const int qy = ClampToInt(std::int64_t{c.y} + scroll.y);
  // Sides may cross, such as left 50 with right 30. They stay crossed here, so hit_ keeps naming
  // the same side when the cursor comes back.
  Rect& r = working_;
  switch (hit_) {
    case HitCode::kTopLeft:
      r.left = qx;
      r.top = qy;
      break;
    case HitCode::kTopRight:
      r.right = qx;
      r.top = qy;
      break;
    case HitCode::kBottomRight:
    case HitCode::kNone:  // a new rectangle grows from the press point
      r.right = qx;
      r.bottom = qy;
      break;
    case HitCode::kBottomLeft:
      r.left = qx;
      r.bottom = qy;
      break;
    case HitCode::kTop:
      r.top = qy;
      break;
    case HitCode::kRight:
      r.right = qx;
      break;
    case HitCode::kBottom:
      r.bottom = qy;
      break;
    case HitCode::kLeft:
      r.left = qx;
      break;
    case HitCode::kInside: {
      // By the cursor's movement in the window, so a rectangle moved while
      // the view scrolls under it keeps its place on the map.
      const std::int64_t dx = std::int64_t{c.x} - cursor_.x;
      const std::int64_t dy = std::int64_t{c.y} - cursor_.y;
      r = {ClampToInt(r.left + dx), ClampToInt(r.top + dy), ClampToInt(r.right + dx), ClampToInt(r.bottom + dy)};
      break;
    }
  }
  // Set last, because the kInside case measures its movement from the previous position.
  cursor_ = c;
}

Rect CSelectionTracker::Release(imaging::Canvas& frame) {
  EraseBand(frame);
  // Without a run the selection is returned unchanged.
  if (tracking_) selection_ = working_.Normalized();
  tracking_ = false;
  return selection_;
}

void CSelectionTracker::Cancel(imaging::Canvas& frame) {
  EraseBand(frame);
  tracking_ = false;
}

void CSelectionTracker::XorBand(imaging::Canvas& frame, const Rect& band) {
  frame.Rectangle(band, kRubberBandPen, imaging::Brush::None(), imaging::RasterOp::kXor);
}

void CSelectionTracker::DrawBand(imaging::Canvas& frame) {
  if (drawn_) return;
  // A copy, so that EraseBand repeats exactly this rectangle after working_ has moved on.
  band_ = working_.Normalized();
  XorBand(frame, band_);
  drawn_ = true;
}

void CSelectionTracker::EraseBand(imaging::Canvas& frame) {
  if (!drawn_) return;
  XorBand(frame, band_);
  drawn_ = false;
}

void CSelectionTracker::RedrawBand(imaging::Canvas& frame) const {
  // The frame must not hold the band already: a second XOR would remove it while drawn_ stays
  // true.
  if (drawn_) XorBand(frame, band_);
}

}  // namespace tessel
