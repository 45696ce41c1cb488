/*
 * Checks which handle or area of a selection a cursor hits, how far the view scrolls when the
 * cursor leaves it, and the rubber band drawn during a drag. The first two are tables with one
 * call per row. The band test follows a single drag in order, from BeginTrack through Follow and
 * DrawBand to Cancel. It compares pixels with a copy of the canvas taken beforehand, since the
 * band inverts pixels and must leave none changed.
 */
#include "tessel/view/selection_tracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

namespace tessel {
namespace {

using imaging::Point;
using imaging::Rect;

struct HitCase {
  const char* what;
  Rect selection;
  Point p;
  HitCode expected;
};

// The selection (100, 100, 200, 160) unless a case says otherwise.
constexpr Rect kSel{100, 100, 200, 160};

// A corner square reaches from 3 before the corner to 4 past it on both axes, while an edge band
// reaches only 3 to either side. With the left edge at 100, x from 97 to 103 hits the band at y
// 130 and 104 is inside, yet (104, 104) still hits the top-left corner. Handles win over the
// inside where they overlap it.
const HitCase kHitCases[] = {
    {"on the top-left corner", kSel, {100, 100}, HitCode::kTopLeft},
    {"4 right of and below the top-left corner", kSel, {104, 104}, HitCode::kTopLeft},
    {"3 left of and above the top-left corner", kSel, {97, 97}, HitCode::kTopLeft},
    {"4 left of and above the top-left corner", kSel, {96, 96}, HitCode::kNone},
    {"4 above the top-left corner", kSel, {100, 96}, HitCode::kNone},
    {"4 left of the top-left corner", kSel, {96, 100}, HitCode::kNone},
    {"4 right of the bottom-right corner", kSel, {204, 160}, HitCode::kBottomRight},
    {"4 below the bottom-right corner", kSel, {200, 164}, HitCode::kBottomRight},
    {"5 right of the top-left corner is the top edge", kSel, {105, 100}, HitCode::kTop},
    {"5 below the top-left corner is the left edge", kSel, {100, 105}, HitCode::kLeft},
    {"on the top-right corner", kSel, {200, 100}, HitCode::kTopRight},
    {"4 right of and below the top-right corner", kSel, {204, 104}, HitCode::kTopRight},
    {"3 left of and above the top-right corner", kSel, {197, 97}, HitCode::kTopRight},
    {"4 left of and above the top-right corner", kSel, {196, 96}, HitCode::kNone},
    {"on the bottom-right corner", kSel, {200, 160}, HitCode::kBottomRight},
    {"4 right of and below the bottom-right corner", kSel, {204, 164}, HitCode::kBottomRight},
    {"4 left of and above the bottom-right corner is inside", kSel, {196, 156}, HitCode::kInside},
    {"on the bottom-left corner", kSel, {100, 160}, HitCode::kBottomLeft},
    {"4 right of and below the bottom-left corner", kSel, {104, 164}, HitCode::kBottomLeft},
    {"3 above the top edge", kSel, {150, 97}, HitCode::kTop},
    {"4 above the top edge", kSel, {150, 96}, HitCode::kNone},
    {"on the top edge, away from the corners", kSel, {150, 100}, HitCode::kTop},
    {"3 below the top edge", kSel, {150, 103}, HitCode::kTop},
    {"4 below the top edge is inside", kSel, {150, 104}, HitCode::kInside},
    {"3 above the bottom edge", kSel, {150, 157}, HitCode::kBottom},
    {"4 above the bottom edge is inside", kSel, {150, 156}, HitCode::kInside},
    {"3 below the bottom edge", kSel, {150, 163}, HitCode::kBottom},
    {"4 below the bottom edge", kSel, {150, 164}, HitCode::kNone},
    {"3 left of the left edge", kSel, {97, 130}, HitCode::kLeft},
    {"4 left of the left edge", kSel, {96, 130}, HitCode::kNone},
    {"3 right of the left edge", kSel, {103, 130}, HitCode::kLeft},
    {"4 right of the left edge is inside", kSel, {104, 130}, HitCode::kInside},
    {"3 left of the right edge", kSel, {197, 130}, HitCode::kRight},
    {"4 left of the right edge is inside", kSel, {196, 130}, HitCode::kInside},
    {"3 right of the right edge", kSel, {203, 130}, HitCode::kRight},
    {"4 right of the right edge", kSel, {204, 130}, HitCode::kNone},
    {"an edge band ends short of the corner line", kSel, {100, 130}, HitCode::kLeft},
    {"far outside", kSel, {500, 500}, HitCode::kNone},
    {"an empty selection has no handles", {100, 100, 100, 160}, {100, 100}, HitCode::kNone},
    {"an upside-down selection is empty", {100, 160, 200, 100}, {150, 130}, HitCode::kNone},
    {"overlapping corners: top-left first", {100, 100, 103, 103}, {101, 101}, HitCode::kTopLeft},
    {"overlapping corners: top-right before bottom-right", {100, 100, 110, 103}, {109, 101}, HitCode::kTopRight},
    {"overlapping bands: top before bottom", {100, 100, 200, 104}, {150, 102}, HitCode::kTop},
    {"overlapping bands: left before right", {100, 100, 104, 200}, {102, 150}, HitCode::kLeft},
    {"extreme coordinates do not wrap",
     {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
     {INT_MAX, INT_MAX},
     HitCode::kBottomRight},
    {"extreme cursor does not wrap", kSel, {INT_MIN, INT_MIN}, HitCode::kNone},
};

// The rows with extreme coordinates need care with int: a corner square around INT_MAX would end
// past the largest value.
TEST(SelectionTrackerTest, HitTestFollowsHalfOpenSquaresAndItsOrder) {
  for (const HitCase& c : kHitCases) {
    SCOPED_TRACE(c.what);
    CSelectionTracker tracker;
    tracker.SetSelection(c.selection);
    EXPECT_EQ(tracker.HitTest(c.p), c.expected);
  }
}

struct StepCase {
  Point cursor;
  Point step;
};

TEST(SelectionTrackerTest, AutoScrollStepIsTwiceTheDistanceOnOneAxis) {
  // The step is twice the distance past the crossed line: 205 is 5 below 200 and gives 10. When
  // both axes are outside, only the vertical one counts, so (-5, -5) gives (0, -10). Twice INT_MIN
  // does not fit an int, so that step stays at INT_MIN.
  const StepCase cases[] = {
      {{150, 100}, {0, 0}},                                   // inside
      {{150, -3}, {0, -6}},                                   // above
      {{150, 205}, {0, 10}},                                  // below
      {{-5, 100}, {-10, 0}},                                  // left
      {{305, 100}, {10, 0}},                                  // right
      {{-5, -5}, {0, -10}},                                   // above wins over left
      {{305, 205}, {0, 10}},                                  // below wins over right
      {{300, 200}, {0, 0}},                                   // the right and bottom lines themselves do not scroll
      {{301, 201}, {0, 2}},  {{INT_MIN, 100}, {INT_MIN, 0}},  // held to int
  };
  CSelectionTracker tracker;
  // The third argument is the area that the cursor is measured against. One tracker serves all the
  // rows, so a step must not depend on earlier ones.
  tracker.BeginTrack({}, HitCode::kNone, {0, 0, 300, 200}, {0, 0});
  for (const StepCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cursor.x << ", " << c.cursor.y);
    EXPECT_EQ(tracker.AutoScrollStep(c.cursor), c.step);
  }
}

TEST(SelectionTrackerTest, RubberBandIsDrawnOnceAndErasedExactly) {
  imaging::Canvas frame(40, 30, {10, 20, 30});
  frame.SetViewportOrigin({-5, -5});
  // Copied after the origin is set and before anything is drawn, as the reference for the pixel
  // checks below.
  const imaging::Canvas before = frame;
  CSelectionTracker tracker;
  tracker.BeginTrack({10, 10, 10, 10}, HitCode::kNone, {0, 0, 40, 30}, {5, 5});
  tracker.EraseBand(frame);  // not drawn yet: nothing to erase
  EXPECT_TRUE(std::equal(frame.Pixels(), frame.Pixels() + 40 * 30, before.Pixels()));
  // The cursor plus the second argument gives the map pixel: 20 + 5 and 15 + 5.
  tracker.Follow({20, 15}, {5, 5});  // map pixel (25, 20)
  tracker.DrawBand(frame);
  // Inverting the same pixels twice restores them, so a second draw that took effect would erase
  // the band and make the corner checks below fail.
  tracker.DrawBand(frame);  // once only
  ASSERT_TRUE(tracker.IsBandDrawn());
  // Map (10, 10) is device (5, 5); the band's far corner map (24, 19) is device (19, 14).
  EXPECT_EQ(frame.Pixel(5, 5), before.Pixel(5, 5) ^ 0x00FFFFFFu);
  EXPECT_EQ(frame.Pixel(19, 14), before.Pixel(19, 14) ^ 0x00FFFFFFu);
  EXPECT_EQ(frame.Pixel(12, 10), before.Pixel(12, 10)) << "the null brush leaves the inside";
  // Right and bottom are exclusive: map x 25 is device x 20, one past the band's last column, 19.
  EXPECT_EQ(frame.Pixel(20, 14), before.Pixel(20, 14));
  // Erasing means inverting the same pixels once more, so Cancel gets the canvas that the band was
  // drawn on, with its origin unchanged.
  tracker.Cancel(frame);
  EXPECT_FALSE(tracker.IsTracking());
  EXPECT_FALSE(tracker.IsBandDrawn());
  EXPECT_TRUE(std::equal(frame.Pixels(), frame.Pixels() + 40 * 30, before.Pixels()));
}

}  // namespace
}  // namespace tessel
