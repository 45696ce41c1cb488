// The selection drag as the view runs it: press, moves, release, with the
// map 1000 × 800 pixels in a client area of 300 × 200.
#include <gtest/gtest.h>

#include <vector>

#include "view_fixture.h"

namespace tessel {
namespace {

using imaging::Point;
using imaging::Rect;
using testing::ViewFixture;

// Left, top, right, bottom. A press on any of the four coordinates hits a handle, including the
// right and bottom values 200 and 150, and (150, 100) is well inside.
constexpr Rect kSel{100, 50, 200, 150};

// One row of the drag table. The press and the moves are in client pixels, while both rectangles
// are in map pixels, so a row with a non-zero scroll also tests the conversion between the two.
struct DragCase {
  const char* what;
  Rect selection;  // before the drag
  Point scroll;
  Point press;               // client
  std::vector<Point> moves;  // client
  Rect expected;             // the selection after the release
};

// The expected values follow from map = client + scroll. In the row moved partly off the map, the
// pointer goes from x 150 to 0, so the rectangle shifts by −150 to {−50, 50, 50, 150} and is
// clipped to {0, 50, 50, 150}. In the far end row, the press maps to (700 + 250, 600 + 150) =
// (950, 750) and the last move to (1020, 799), whose x is cut to the map width of 1000. Where a
// pointer leaves the client area, the view already stands at that end of its scroll range, so
// automatic scrolling can't alter the result.
const DragCase kDragCases[] = {
    {"a new rectangle grows from the press point", {}, {0, 0}, {10, 20}, {{30, 30}, {50, 60}}, {10, 20, 50, 60}},
    {"a new rectangle drawn up and left is put in order", {}, {0, 0}, {50, 60}, {{10, 20}}, {10, 20, 50, 60}},
    {"a click without moving empties the selection", kSel, {0, 0}, {10, 20}, {}, {0, 0, 0, 0}},
    {"a click on a handle without moving keeps it", kSel, {0, 0}, {100, 50}, {}, kSel},
    {"top-left corner", kSel, {0, 0}, {100, 50}, {{80, 40}}, {80, 40, 200, 150}},
    {"top-right corner", kSel, {0, 0}, {200, 50}, {{220, 30}}, {100, 30, 220, 150}},
    {"bottom-right corner", kSel, {0, 0}, {200, 150}, {{250, 190}}, {100, 50, 250, 190}},
    {"bottom-left corner", kSel, {0, 0}, {100, 150}, {{90, 170}}, {90, 50, 200, 170}},
    {"top edge moves only the top", kSel, {0, 0}, {150, 50}, {{170, 20}}, {100, 20, 200, 150}},
    {"right edge moves only the right", kSel, {0, 0}, {200, 100}, {{230, 120}}, {100, 50, 230, 150}},
    {"bottom edge moves only the bottom", kSel, {0, 0}, {150, 150}, {{140, 180}}, {100, 50, 200, 180}},
    {"left edge moves only the left", kSel, {0, 0}, {100, 100}, {{60, 90}}, {60, 50, 200, 150}},
    {"inside moves the whole rectangle", kSel, {0, 0}, {150, 100}, {{155, 95}, {160, 90}}, {110, 40, 210, 140}},
    {"the left edge dragged past the right", kSel, {0, 0}, {100, 100}, {{250, 100}}, {200, 50, 250, 150}},
    {"the top edge dragged past the bottom", kSel, {0, 0}, {150, 50}, {{150, 190}}, {100, 150, 200, 190}},
    {"moved partly off the map is clipped", kSel, {0, 0}, {150, 100}, {{0, 100}}, {0, 50, 50, 150}},
    {"moved wholly off the map leaves nothing", kSel, {0, 0}, {150, 100}, {{-100, 100}}, {0, 0, 0, 0}},
    {"a scrolled view works in map pixels", {}, {300, 200}, {10, 20}, {{50, 60}}, {310, 220, 350, 260}},
    {"a handle of a scrolled view", {400, 300, 500, 350}, {300, 200}, {100, 100}, {{80, 90}}, {380, 290, 500, 350}},
    {"clipped at the far end of the map", {}, {700, 600}, {250, 150}, {{320, 199}}, {950, 750, 1000, 799}},
    {"only the last move counts for a corner",
     kSel,
     {0, 0},
     {200, 150},
     {{5, 5}, {290, 10}, {250, 190}},
     {100, 50, 250, 190}},
};

TEST(ViewTrackerTest, DragChangesTheSelectionByTheHitPart) {
  for (const DragCase& c : kDragCases) {
    SCOPED_TRACE(c.what);
    ViewFixture f(300, 200);
    f.view.Execute(res::CommandId::kModeSelect);
    f.view.SetSelection(c.selection, SelectionCentring::kKeep);
    f.view.ScrollToPosition(c.scroll);
    // The expected rectangles assume exactly this scroll position, so a row asking for one out of
    // reach must stop here. The largest reachable position is (1000 − 300, 800 − 200) = (700,
    // 600), which the far end row uses.
    ASSERT_EQ(f.view.ScrollPosition(), c.scroll);
    EXPECT_EQ(f.view.OnLButtonDown(c.press), MouseOutcome::kNothing);
    EXPECT_TRUE(f.view.IsTracking());
    for (const Point m : c.moves) f.view.OnMouseMove(m);
    EXPECT_EQ(f.view.Selection(), c.selection) << "nothing is stored before the release";
    // The release repeats the last pointer position, or the press point when there were no moves,
    // so it adds no movement of its own.
    f.view.OnLButtonUp(c.moves.empty() ? c.press : c.moves.back());
    EXPECT_FALSE(f.view.IsTracking());
    EXPECT_EQ(f.view.Selection(), c.expected);
  }
}

TEST(ViewTrackerTest, DuringTheDragTheWorkingRectangleIsNotYetInOrder) {
  ViewFixture f(300, 200);
  f.view.Execute(res::CommandId::kModeSelect);
  f.view.SetSelection({100, 50, 200, 150}, SelectionCentring::kKeep);
  f.view.OnLButtonDown({100, 100});
  f.view.OnMouseMove({250, 100});
  // The left edge follows the pointer to 250 and passes the right edge at 200. The edges are
  // swapped only on release, so code reading the working rectangle during a drag must accept left
  // > right.
  EXPECT_EQ(f.view.Tracker().Working(), (Rect{250, 50, 200, 150}));
}

struct CancelCase {
  const char* what;
  // A plain function pointer is enough because the lambdas in the table capture nothing; the view
  // is passed in.
  void (*cancel)(TesselViewModel&);
};

const CancelCase kCancelCases[] = {
    {"any key", [](TesselViewModel& v) { v.OnKeyDown(); }},
    {"a right button press",
     [](TesselViewModel& v) {
       // During a selection drag the right press only cancels, so the outcome is kNothing and not
       // the kShowPopupMenu that a right press gives when no drag is running.
       EXPECT_EQ(v.OnRButtonDown({5, 5}), MouseOutcome::kNothing);
     }},
    {"a right button release", [](TesselViewModel& v) { v.OnRButtonUp(); }},
    {"losing the pointer", [](TesselViewModel& v) { v.OnCaptureLost(); }},
};

TEST(ViewTrackerTest, KeyOrRightButtonCancelsAndKeepsTheSelection) {
  for (const CancelCase& c : kCancelCases) {
    SCOPED_TRACE(c.what);
    ViewFixture f(300, 200);
    f.view.Execute(res::CommandId::kModeSelect);
    f.view.SetSelection({100, 50, 200, 150}, SelectionCentring::kKeep);
    f.view.OnLButtonDown({10, 10});
    f.view.OnMouseMove({60, 70});
    c.cancel(f.view);
    EXPECT_FALSE(f.view.IsTracking());
    EXPECT_FALSE(f.view.Tracker().IsBandDrawn());
    // The button is still down after a cancel, so its release arrives later. It must not store
    // anything: an uncancelled drag would leave {10, 10, 60, 70} here.
    f.view.OnLButtonUp({60, 70});
    EXPECT_EQ(f.view.Selection(), (Rect{100, 50, 200, 150}));
  }
}

TEST(ViewTrackerTest, EveryPressOnAnEmptySelectionStartsANewRectangle) {
  ViewFixture f(300, 200);
  f.view.Execute(res::CommandId::kModeSelect);
  f.view.SetSelection({100, 50, 100, 150}, SelectionCentring::kKeep);  // empty: no handles
  // With a selection of some width this point would be the top-left handle. Left equals right
  // here, so the press counts as a miss and the working rectangle starts with no size at the press
  // point.
  f.view.OnLButtonDown({100, 50});
  EXPECT_EQ(f.view.Tracker().TrackedHit(), HitCode::kNone);
  EXPECT_EQ(f.view.Tracker().Working(), (Rect{100, 50, 100, 50}));
}

TEST(ViewTrackerTest, DoubleClickInTheSelectModeEmptiesThenCentres) {
  ViewFixture f(300, 200);
  f.view.Execute(res::CommandId::kModeSelect);
  f.view.SetSelection({400, 300, 500, 350}, SelectionCentring::kKeep);
  // The point misses the selection, so this first click without movement empties it. The double
  // click takes the place of the second press and is followed by a release of its own, hence the
  // four calls.
  f.view.OnLButtonDown({250, 150});
  f.view.OnLButtonUp({250, 150});
  f.view.OnLButtonDblClk({250, 150});
  f.view.OnLButtonUp({250, 150});
  EXPECT_EQ(f.view.Selection(), (Rect{}));
  EXPECT_EQ(f.view.GetCenterPixel(), (Point{250, 150}));
}

// --- Automatic scrolling ---

TEST(ViewTrackerTest, PointerAboveTheWindowScrollsInStepsOfTwiceTheDistanceUntilZero) {
  ViewFixture f(300, 200);
  f.view.Execute(res::CommandId::kModeSelect);
  f.view.ScrollToPosition({100, 100});
  f.view.OnLButtonDown({150, 100});  // map (250, 200)
  // The pointer is 10 pixels above the client area, so each step is 2 × 10 = 20 pixels, and the
  // move itself takes the first one, from 100 to 80.
  f.view.OnMouseMove({200, -10});    // one step at once
  EXPECT_EQ(f.view.ScrollPosition(), (Point{100, 80}));
  std::vector<int> positions;
  while (f.view.WantsAutoScroll()) {
    f.view.OnAutoScrollTick();
    positions.push_back(f.view.ScrollPosition().y);
    // Ends the test if the view never stops asking for more scrolling, which would otherwise loop
    // forever.
    ASSERT_LT(positions.size(), 100u);
  }
  EXPECT_EQ(positions, (std::vector<int>{60, 40, 20, 0}));
  // A tick that arrives after the end is reached must change nothing.
  f.view.OnAutoScrollTick();
  EXPECT_EQ(f.view.ScrollPosition(), (Point{100, 0}));
  // With the scroll at (100, 0) the pointer maps to (300, −10), and clipping to the map makes the
  // top 0. The opposite corner stays at the pressed map point (250, 200), although the view has
  // scrolled since.
  f.view.OnLButtonUp({200, -10});
  // The rectangle followed the scrolling: its top is the pointer's map row.
  EXPECT_EQ(f.view.Selection(), (Rect{250, 0, 300, 200}));
}

TEST(ViewTrackerTest, AutomaticScrollingNeverGoesNegative) {
  ViewFixture f(300, 200);
  f.view.Execute(res::CommandId::kModeSelect);
  f.view.ScrollToPosition({30, 30});
  f.view.OnLButtonDown({150, 100});
  // A step that would pass zero is dropped whole, not shortened, so the view rests at 10 and stops
  // asking for ticks.
  f.view.OnMouseMove({150, -10});  // steps of −20: 30, 10, then −10 is refused
  EXPECT_EQ(f.view.ScrollPosition().y, 10);
  EXPECT_FALSE(f.view.WantsAutoScroll());
  f.view.OnAutoScrollTick();
  EXPECT_EQ(f.view.ScrollPosition().y, 10);
  // Each axis scrolls by itself: x goes from 30 to 20 while y, with the pointer back inside
  // vertically, stays at 10.
  f.view.OnMouseMove({-5, 100});  // left: steps of −10
  EXPECT_EQ(f.view.ScrollPosition(), (Point{20, 10}));
}

TEST(ViewTrackerTest, AutomaticScrollingStopsAtTheFarEnd) {
  ViewFixture f(300, 200);
  f.view.Execute(res::CommandId::kModeSelect);
  f.view.ScrollToPosition({690, 590});
  f.view.OnLButtonDown({150, 100});
  // The pointer is 15 pixels below the client height of 200. Unlike at zero, the last step is
  // shortened here: 590 + 30 = 620 becomes the limit of 600.
  f.view.OnMouseMove({150, 215});  // +30 per step
  EXPECT_EQ(f.view.ScrollPosition(), (Point{690, 600}));
  EXPECT_FALSE(f.view.WantsAutoScroll());
  // 10 pixels past the right side gives a step of 20, and 690 + 20 = 710 is cut to 700.
  f.view.OnMouseMove({310, 100});
  EXPECT_EQ(f.view.ScrollPosition(), (Point{700, 600}));
  f.view.OnMouseMove({150, 100});
  EXPECT_FALSE(f.view.WantsAutoScroll()) << "inside the window nothing scrolls";
}

TEST(ViewTrackerTest, MovingTheWholeRectangleWhileScrollingKeepsItsMapPlace) {
  ViewFixture f(300, 200);
  f.view.Execute(res::CommandId::kModeSelect);
  f.view.SetSelection({100, 50, 200, 150}, SelectionCentring::kKeep);
  f.view.OnLButtonDown({150, 100});
  f.view.OnMouseMove({150, 210});  // 10 pixels down, scrolls by 20
  EXPECT_EQ(f.view.ScrollPosition(), (Point{0, 20}));
  f.view.OnAutoScrollTick();
  EXPECT_EQ(f.view.ScrollPosition(), (Point{0, 40}));
  f.view.OnLButtonUp({150, 210});
  // A move of the whole rectangle counts only the pointer's way in client pixels: 210 − 100 = 110,
  // so the top goes from 50 to 160. The 40 scrolled pixels are not added; with them the top would
  // be 200. Drawing a new rectangle differs, as its moving corner does follow the scrolling.
  EXPECT_EQ(f.view.Selection(), (Rect{100, 160, 200, 260}));
}

// --- Cursors ---

TEST(ViewCursorTest, CursorFollowsModeMarkerAndHandle) {
  ViewFixture f(300, 200);
  TrackPoint p;
  // The map's top-left corner is at longitude 139, latitude 36, and it spans one degree each way,
  // so a pixel is 1/1000 degree wide and 1/800 high. The extra half puts the point in the middle
  // of pixel (50, 20), where rounding can't push it into a neighbour.
  p.longitude = 139.0 + 50.5 / 1000.0;
  p.latitude = 36.0 - 20.5 / 800.0;
  f.document.trackLog = TrackLog({p});
  EXPECT_EQ(f.view.CursorAt({50, 20}), ViewCursor::kTrackPoint);
  EXPECT_EQ(f.view.CursorAt({100, 100}), ViewCursor::kHand);
  EXPECT_EQ(f.view.CursorAt({300, 100}), ViewCursor::kDefault) << "right edge is outside";
  EXPECT_EQ(f.view.CursorAt({-1, 100}), ViewCursor::kDefault);
  f.view.OnLButtonDown({100, 100});
  EXPECT_EQ(f.view.CursorAt({100, 100}), ViewCursor::kGrabbing);
  f.view.OnLButtonUp({100, 100});

  f.view.Execute(res::CommandId::kModeSelect);
  f.view.SetSelection({100, 50, 200, 150}, SelectionCentring::kKeep);
  // Opposite corners and opposite edges share a cursor. The last entry is the marker's own pixel,
  // which shows the plain selection cursor because markers don't count in this mode.
  const struct {
    Point at;
    ViewCursor cursor;
  } cases[] = {
      {{100, 50}, ViewCursor::kSizeNwse},  {{200, 150}, ViewCursor::kSizeNwse}, {{200, 50}, ViewCursor::kSizeNesw},
      {{100, 150}, ViewCursor::kSizeNesw}, {{150, 50}, ViewCursor::kSizeNs},    {{150, 150}, ViewCursor::kSizeNs},
      {{100, 100}, ViewCursor::kSizeWe},   {{200, 100}, ViewCursor::kSizeWe},   {{150, 100}, ViewCursor::kSizeAll},
      {{10, 10}, ViewCursor::kSelect},     {{50, 20}, ViewCursor::kSelect},
  };
  for (const auto& c : cases) EXPECT_EQ(f.view.CursorAt(c.at), c.cursor) << c.at.x << ", " << c.at.y;
  f.CloseMap();
  EXPECT_EQ(f.view.CursorAt({10, 10}), ViewCursor::kDefault);
}

// --- Track points and point information ---

TEST(ViewPointInfoTest, PressOnAMarkerInTheScrollModeAsksForItsInformation) {
  ViewFixture f(300, 200);
  f.view.ScrollToPosition({10, 10});
  TrackPoint p;
  p.longitude = 139.0 + 60.5 / 1000.0;
  p.latitude = 36.0 - 30.5 / 800.0;
  p.altitude = 12.0;
  p.speed = 0.0;
  p.time = 86400;
  f.document.trackLog = TrackLog({p});
  // The marker's pixel (60, 30) is at client (50, 20) after scrolling, so this press is two pixels
  // off in both directions and still hits. PressPoint keeps the pressed map pixel, (62, 32), not
  // the marker's.
  ASSERT_EQ(f.view.OnLButtonDown({52, 22}), MouseOutcome::kShowPointInfo);
  EXPECT_FALSE(f.view.IsDragging()) << "no drag starts";
  EXPECT_EQ(f.view.PressPoint(), (Point{62, 32}));
  const std::optional<PointInfoTexts> left = f.view.PointInformation();
  ASSERT_TRUE(left);
  EXPECT_EQ(*left, PointInfoForTrackPoint(p));
  EXPECT_EQ(left->speed, " 0.0");
  // 86400 seconds is exactly one day, so the time of day starts again at zero.
  EXPECT_EQ(left->recordTime, "00h00m00s");
  // The popup's item on the same marker gives the same dialog.
  ASSERT_EQ(f.view.OnRButtonDown({49, 19}), MouseOutcome::kShowPopupMenu);
  EXPECT_EQ(f.view.PointInformation(), left);
}

TEST(ViewPointInfoTest, ARightClickAwayFromMarkersShowsTheCoordinatesOfThePixel) {
  ViewFixture f(300, 200);
  f.view.ScrollToPosition({100, 100});
  ASSERT_EQ(f.view.OnRButtonDown({150, 100}), MouseOutcome::kShowPopupMenu);
  EXPECT_EQ(f.view.PressPoint(), (Point{250, 200}));
  // Pixel (250, 200): 36 − 200/800 = 35.75 = 35° 45', 139 + 250/1000 = 139.25 = 139° 15'.
  const std::optional<PointInfoTexts> t = f.view.PointInformation();
  ASSERT_TRUE(t);
  // Comparing with PointInfoForPlace alone would not notice wrong minutes produced by that
  // function itself, so the minutes are also checked as literals.
  EXPECT_EQ(*t, PointInfoForPlace(35.75, 139.25));
  EXPECT_EQ(t->latitudeMinutes, "45");
  EXPECT_EQ(t->longitudeMinutes, "15");
}

TEST(ViewPointInfoTest, SelectModePressOnAMarkerStartsADrag) {
  ViewFixture f(300, 200);
  TrackPoint p;
  p.longitude = 139.0 + 50.5 / 1000.0;
  p.latitude = 36.0 - 20.5 / 800.0;
  f.document.trackLog = TrackLog({p});
  f.view.Execute(res::CommandId::kModeSelect);
  // The same kind of press in the scroll mode returns kShowPointInfo; here the mode decides before
  // the marker does.
  EXPECT_EQ(f.view.OnLButtonDown({50, 20}), MouseOutcome::kNothing);
  EXPECT_TRUE(f.view.IsTracking());
}

}  // namespace
}  // namespace tessel
