#pragma once
// The selection rectangle of the view and the drag that edits it.
//
// The drag is a state machine fed by the window's events rather than a loop
// that takes the messages itself: a press begins a run, each move makes the
// working rectangle follow the cursor, and the left release ends it (the
// rectangle becomes the selection) while any key or a right button cancels
// it (the selection stays). While a run goes on the rubber band shows the
// working rectangle by XOR on the window's frame, so drawing the same band
// a second time erases it exactly.

#include <cstdint>

#include "imaging/canvas.h"
#include "imaging/geometry.h"

namespace tessel {

// Which part of the selection lies under the cursor. The values are those
// the cursor and the drag have always used.
enum class HitCode : int {
  kNone = -1,
  kTopLeft = 0,
  kTopRight = 1,
  kBottomRight = 2,
  kBottomLeft = 3,
  kTop = 4,
  kRight = 5,
  kBottom = 6,
  kLeft = 7,
  kInside = 8,  // the whole rectangle moves
};

// Pens and brushes of the selection and of the rubber band.
inline constexpr imaging::Rgb kSelectionRed{255, 0, 0};
inline constexpr imaging::Pen kSelectionPen = imaging::Pen::Solid(0, kSelectionRed);
inline constexpr imaging::Brush kSelectionBrush = imaging::Brush::ForwardDiagonalHatch(kSelectionRed);
inline constexpr imaging::Pen kRubberBandPen = imaging::Pen::Solid(0, imaging::kWhite);

class CSelectionTracker {
 public:
  // Half the side of the square around the cursor in which a corner is a
  // handle; an edge is a handle up to one pixel less on either side.
  static constexpr int kHandleReach = 4;

  // In map pixels; empty when its width or height is not positive. Kept as
  // given: reordering and clipping are the caller's.
  const imaging::Rect& Selection() const { return selection_; }
  void SetSelection(const imaging::Rect& selection) { selection_ = selection; }

  // The part of the selection at a map pixel. An empty selection has no
  // handles. The corner squares reach 4 pixels right of and below a corner
  // but only 3 left of and above it; corners win over edges, edges over
  // the inside.
  HitCode HitTest(imaging::Point p) const;

  // The selection as the view shows it: AND with a red one-pixel border and
  // a red forward-diagonal hatch, so the map shows through with its red kept
  // on the lines. Logical coordinates of the canvas are map pixels.
  void DrawSelection(imaging::Canvas& canvas) const;

  // --- A drag ---
  // Begins a run on the working rectangle start for the part hit; client is
  // the window's client rectangle, kept for the whole run, and cursor the
  // press point in client coordinates. A run already going on is dropped;
  // a band still on the frame stays known, so the next erase removes it.
  void BeginTrack(const imaging::Rect& start, HitCode hit, const imaging::Rect& client, imaging::Point cursor);
  bool IsTracking() const { return tracking_; }
  HitCode TrackedHit() const { return hit_; }
  // The rectangle being dragged, as the cursor made it: not yet put in order.
  const imaging::Rect& Working() const { return working_; }
  // The cursor's last client position.
  imaging::Point Cursor() const { return cursor_; }

  // How far the view scrolls at one step with the cursor at this client
  // point: twice the distance by which it lies above, below, left or right
  // of the client rectangle, on one axis only and in that order; (0, 0)
  // while it is inside.
  imaging::Point AutoScrollStep(imaging::Point cursor) const;
  // The working rectangle follows the cursor (client coordinates); scroll is
  // the view's scroll position at this moment, so cursor + scroll is the
  // map pixel under it. Nothing while no run goes on.
  void Follow(imaging::Point cursor, imaging::Point scroll);
  // The left button was released: erases the band, ends the run and makes
  // the working rectangle, put in order, the selection; returns it. The
  // caller clips it to the map.
  imaging::Rect Release(imaging::Canvas& frame);
  // A key or a right button: erases the band and ends the run; the
  // selection stays.
  void Cancel(imaging::Canvas& frame);

  // --- The rubber band ---
  bool IsBandDrawn() const { return drawn_; }
  // The rectangle the band shows while it is drawn, in order, map pixels.
  const imaging::Rect& Band() const { return band_; }
  // Draws the band for the working rectangle unless it is on the frame.
  void DrawBand(imaging::Canvas& frame);
  // Erases the band last drawn, if it is on the frame.
  void EraseBand(imaging::Canvas& frame);
  // Puts the band on a frame that was drawn again from scratch while the
  // band was on it, so that erasing it later stays exact.
  void RedrawBand(imaging::Canvas& frame) const;

 private:
  static void XorBand(imaging::Canvas& frame, const imaging::Rect& band);

  bool drawn_ = false;
  imaging::Rect selection_{};

  bool tracking_ = false;
  HitCode hit_ = HitCode::kNone;
  imaging::Rect working_{};
  imaging::Rect client_{};
  imaging::Point cursor_{};
  imaging::Rect band_{};  // the rectangle on the frame while drawn_
};

}  // namespace tessel
