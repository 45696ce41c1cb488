/*
 * Checks the view's scroll arithmetic and its state: steps and limits, the centre pixel, when the
 * centre is stored in the settings, and what document hints and mode commands do. The tests send
 * input, hints and commands to the view and read the outcome from its getters, the settings and
 * the window's counters, without looking at pixels. With the default map of 1000 × 800 in a client
 * area of 300 × 200 the scroll range ends at (700, 600), which many expected values rest on.
 * Table-driven tests over the view build a new fixture for each case, so no scroll position or
 * selection carries over.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "view_fixture.h"

namespace tessel {
namespace {

using imaging::Point;
using imaging::Rect;
using testing::ViewFixture;

TEST(ScrollSizesTest, PageIsATenthOfTheTotalAndLineATenthOfThePage) {
  struct Case {
    PixelSize total;
    PixelSize page;
    PixelSize line;
  };
  const Case cases[] = {
      {{1000, 800}, {100, 80}, {10, 8}},
      {{9, 95}, {0, 9}, {0, 0}},
      {{0, 0}, {0, 0}, {0, 0}},
      {{INT_MAX, 1}, {INT_MAX / 10, 0}, {INT_MAX / 100, 0}},
  };
  for (const Case& c : cases) {
    // Both divisions drop the remainder: 95 gives a page of 9 and a line of 0. Zero is a valid
    // result here; it is PageStep and LineStep that raise a step to at least 1. The INT_MAX row
    // fails if the arithmetic overflows on the way.
    const ScrollSizes s = ScrollSizesFor(c.total);
    EXPECT_EQ(s.total, c.total);
    EXPECT_EQ(s.page, c.page);
    EXPECT_EQ(s.line, c.line);
  }
}

TEST(ViewGeometryTest, MapLoadedSetsTheScrollSizesFromTheMap) {
  ViewFixture f;
  EXPECT_EQ(f.view.GetScrollSizes(), ScrollSizesFor({1000, 800}));
  // The map's size less the client area: 1000 − 300 and 800 − 200.
  EXPECT_EQ(f.view.ScrollLimit(), (Point{700, 600}));
  EXPECT_EQ(f.view.ScrollPosition(), (Point{0, 0}));
}

TEST(ViewGeometryTest, CenterPixelHalvesTheClientArea) {
  const struct {
    int width, height;
    Point scroll;
    Point centre;
  } cases[] = {
      {300, 200, {0, 0}, {150, 100}}, {301, 201, {0, 0}, {150, 100}}, {300, 200, {70, 20}, {220, 120}},
      {1, 1, {5, 5}, {5, 5}},         {0, 0, {0, 0}, {0, 0}},
  };
  for (const auto& c : cases) {
    ViewFixture f(c.width, c.height);
    f.view.ScrollToPosition(c.scroll);
    // The centre is the scroll position plus half the client size, rounded down: 70 + 300 / 2 =
    // 220, and 301 / 2 is 150 just as 300 / 2 is. A client area of one pixel adds nothing.
    EXPECT_EQ(f.view.GetCenterPixel(), c.centre);
  }
}

TEST(ViewGeometryTest, CenterOnPixelStopsAtTheScrollRange) {
  const struct {
    const char* what;
    int width, height;
    Point target;
    Point scroll;
  } cases[] = {
      {"in the middle", 300, 200, {500, 400}, {350, 300}},
      {"odd client sizes halve toward zero", 301, 201, {500, 400}, {350, 300}},
      {"near the top-left corner", 300, 200, {100, 50}, {0, 0}},
      {"near the far corner", 300, 200, {990, 790}, {700, 600}},
      {"far outside the map", 300, 200, {-5000, 5000}, {0, 600}},
      {"extreme pixels", 300, 200, {INT_MAX, INT_MIN}, {700, 0}},
      {"a client area larger than the map", 1200, 900, {500, 400}, {0, 0}},
      {"larger on one axis only", 1200, 200, {900, 400}, {0, 300}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ViewFixture f(c.width, c.height);
    // The wanted scroll is the target less half the client size, then held to the range: (500,
    // 400) gives (350, 300), while (990, 790) would give (840, 690) and stops at (700, 600). An
    // axis on which the window exceeds the map has only 0. INT_MIN less 100 does not fit an int,
    // so the extreme row fails if the subtraction wraps.
    f.view.CenterOnPixel(c.target);
    EXPECT_EQ(f.view.ScrollPosition(), c.scroll);
  }
}

TEST(ViewGeometryTest, ScrollBarsAreHeldToTheRange) {
  ViewFixture f;
  f.view.OnHScroll(10000);
  f.view.OnVScroll(-3);
  EXPECT_EQ(f.view.ScrollPosition(), (Point{700, 0}));
  // The vertical bar leaves x alone: it stays at 700, where the horizontal one stopped.
  f.view.OnVScroll(250);
  EXPECT_EQ(f.view.ScrollPosition(), (Point{700, 250}));
}

// The geographic position of a map pixel of the fixture's map, as the map
// converts it.
struct Geo {
  double latitude, longitude;
};
// Uses the map's own conversion, because the tests compare stored centres for exact equality; a
// formula written out here could differ in the last bit.
Geo GeoOf(const ViewFixture& f, Point pixel) { return {f.map->YToLatitude(pixel.y), f.map->XToLongitude(pixel.x)}; }

// Changes only the settings. The view takes the stored centre up when it is resized or when
// CenterOnStoredCenter is called.
void StoreCentre(ViewFixture& f, Geo g) {
  f.settings.viewCenterLatitude = g.latitude;
  f.settings.viewCenterLongitude = g.longitude;
}

TEST(ViewGeometryTest, ResizingKeepsTheStoredCentreAndNeverWritesIt) {
  ViewFixture f(300, 200);
  // Pixel (900, 700) lies near the far corner, where the range stops it.
  const Geo stored = GeoOf(f, {900, 700});
  StoreCentre(f, stored);
  // In 100 × 100 the range ends at (900, 700), so the scroll of (850, 650) that this centre needs
  // can be reached.
  f.view.SetClientSize(100, 100);
  EXPECT_EQ(f.view.GetCenterPixel(), (Point{900, 700}));
  // Now the range ends at (700, 500) but the centre would need (750, 550). The view stops short,
  // with its centre at (850, 650).
  f.view.SetClientSize(300, 300);
  EXPECT_EQ(f.view.ScrollPosition(), (Point{700, 500}));
  EXPECT_EQ(f.view.GetCenterPixel(), (Point{850, 650}));
  // Had the resize before this one stored the centre it reached, the view would now come back to
  // (850, 650).
  f.view.SetClientSize(100, 100);
  EXPECT_EQ(f.view.GetCenterPixel(), (Point{900, 700})) << "smaller again: the stored point is the centre again";
  EXPECT_EQ(f.settings.viewCenterLatitude, stored.latitude);
  EXPECT_EQ(f.settings.viewCenterLongitude, stored.longitude);
}

TEST(ViewGeometryTest, AStoredCentreOutsideTheMapStopsAtTheNearestEdge) {
  ViewFixture f(300, 200);
  StoreCentre(f, {40.0, 130.0});  // north-west of the map
  // One row higher than before, so that the size really changes.
  f.view.SetClientSize(300, 201);
  EXPECT_EQ(f.view.ScrollPosition(), (Point{0, 0}));
  // Latitude 35.5 is row 400, which gives a vertical scroll of 300; the longitude lies beyond the
  // map and runs to the right-hand limit.
  StoreCentre(f, {35.5, 150.0});  // east of it
  f.view.CenterOnStoredCenter();
  EXPECT_EQ(f.view.ScrollPosition(), (Point{700, 300}));
}

TEST(ViewGeometryTest, NonFiniteStoredCentreDoesNotWrapAround) {
  ViewFixture f(300, 200);
  // Converting a NaN or an infinity to an integer is undefined in C++, so both must be caught
  // before the conversion. The expected result treats the NaN as the top edge and the infinity as
  // the far right.
  StoreCentre(f, {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()});
  f.view.CenterOnStoredCenter();
  EXPECT_EQ(f.view.ScrollPosition(), (Point{700, 0}));
}

// Whether an action writes the stored view centre: every case starts from
// the view scrolled to (100, 100) in the scroll mode and a stored centre
// near the far corner, where the scroll range keeps a resize from reaching
// it, so that no action leaves the view's centre on it.
struct StoreCase {
  const char* what;
  std::function<void(ViewFixture&)> action;
  // True if the settings must hold the view's centre after the action, false if they must still
  // hold the value set before it.
  bool writes;
};

// The scroll bars, the keys, a drag-scroll that has ended and a double-click store the centre. The
// wheel, a resize, calls that position the view from code and a selection drag do not.
const StoreCase kStoreCases[] = {
    {"a horizontal scroll-bar action", [](ViewFixture& f) { f.view.OnHScroll(40); }, true},
    {"a vertical scroll-bar action", [](ViewFixture& f) { f.view.OnVScroll(40); }, true},
    {"a scrolling key", [](ViewFixture& f) { f.view.OnScrollKey(ScrollKey::kPageDown); }, true},
    {"the end of a drag-scroll",
     [](ViewFixture& f) {
       // Moves the map by (10, 30) with the pointer, from scroll (100, 100) to (90, 70); the
       // release then stores the centre.
       f.view.OnLButtonDown({50, 50});
       f.view.OnMouseMove({60, 80});
       f.view.OnLButtonUp({60, 80});
     },
     true},
    {"a drag-scroll that lost the pointer",
     [](ViewFixture& f) {
       f.view.OnLButtonDown({50, 50});
       f.view.OnMouseMove({60, 80});
       // Ends the drag with no button release, and the position reached counts all the same.
       f.view.OnCaptureLost();
     },
     true},
    {"a double-click",
     [](ViewFixture& f) {
       f.view.OnLButtonDblClk({10, 20});
     },
     true},
    {"a double-click in the select mode",
     [](ViewFixture& f) {
       f.view.Execute(res::CommandId::kModeSelect);
       f.view.OnLButtonDblClk({10, 20});
     },
     true},
    {"a drag-scroll still under way",
     [](ViewFixture& f) {
       f.view.OnLButtonDown({50, 50});
       // With no release, the centre is not stored yet: moves alone do not write it.
       f.view.OnMouseMove({60, 80});
     },
     false},
    {"the wheel", [](ViewFixture& f) { f.view.OnMouseWheel(120); }, false},
    {"a resize", [](ViewFixture& f) { f.view.SetClientSize(250, 150); }, false},
    {"CenterOnPixel", [](ViewFixture& f) { f.view.CenterOnPixel({500, 500}); }, false},
    {"ScrollToPosition",
     [](ViewFixture& f) {
       f.view.ScrollToPosition({5, 5});
     },
     false},
    {"SetSelection with centring",
     [](ViewFixture& f) { f.view.SetSelection({400, 400, 600, 500}, SelectionCentring::kCentre); }, false},
    {"a selection drag",
     [](ViewFixture& f) {
       f.view.Execute(res::CommandId::kModeSelect);
       f.view.OnLButtonDown({10, 10});
       f.view.OnMouseMove({50, 250});  // below the window: scrolls
       f.view.OnLButtonUp({50, 250});
     },
     false},
    {"a release without a drag",
     [](ViewFixture& f) {
       // No press came before it, so there is no drag whose end could store anything.
       f.view.OnLButtonUp({10, 10});
     },
     false},
};

TEST(ViewGeometryTest, StoredCentreIsWrittenExactlyByItsActions) {
  for (const StoreCase& c : kStoreCases) {
    SCOPED_TRACE(c.what);
    ViewFixture f(300, 200);
    f.view.ScrollToPosition({100, 100});
    // This is map pixel (990, 790). The centre gets no farther than (850, 700) in 300 × 200, or
    // (875, 725) after the resize to 250 × 150, so the view cannot arrive at it by accident.
    const Geo sentinel{35.0125, 139.99};
    StoreCentre(f, sentinel);
    c.action(f);
    const Geo now = GeoOf(f, f.view.GetCenterPixel());
    // If the view's centre were equal to the sentinel, both branches below would pass whatever the
    // action did.
    ASSERT_NE(now.latitude, sentinel.latitude) << "the case would not tell writing from not writing";
    if (c.writes) {
      EXPECT_EQ(f.settings.viewCenterLatitude, now.latitude);
      EXPECT_EQ(f.settings.viewCenterLongitude, now.longitude);
    } else {
      EXPECT_EQ(f.settings.viewCenterLatitude, sentinel.latitude);
      EXPECT_EQ(f.settings.viewCenterLongitude, sentinel.longitude);
    }
  }
}

TEST(ViewGeometryTest, NothingIsStoredWithoutAMap) {
  ViewFixture f(300, 200);
  f.CloseMap();
  StoreCentre(f, {1.0, 2.0});
  // One direct call and two actions that store the centre when a map is loaded; without one the
  // view has no position to convert.
  f.view.StoreViewCenter();
  f.view.OnHScroll(30);
  f.view.OnLButtonDblClk({5, 5});
  EXPECT_EQ(f.settings.viewCenterLatitude, 1.0);
  EXPECT_EQ(f.settings.viewCenterLongitude, 2.0);
}

TEST(ViewGeometryTest, DragScrollKeepsThePressedMapPointUnderThePointer) {
  ViewFixture f(300, 200);
  f.view.ScrollToPosition({200, 100});
  const Point press{100, 50};
  // The press is at map (300, 150): the scroll of (200, 100) plus the client point (100, 50).
  const Point pressed = f.view.ClientToMap(press);
  ASSERT_EQ(f.view.OnLButtonDown(press), MouseOutcome::kNothing);
  EXPECT_TRUE(f.view.IsDragging());
  // The targets stay within the scroll range, so the point can follow exactly: (−40, 10) needs
  // scroll (340, 140), and (299, 149) needs (1, 1), just short of the corner. A pointer outside
  // the window, as with −40, still drags.
  for (const Point move : {Point{130, 70}, Point{-40, 10}, Point{299, 149}, Point{100, 50}}) {
    f.view.OnMouseMove(move);
    EXPECT_EQ(f.view.ClientToMap(move), pressed) << move.x << ", " << move.y;
  }
  // Where the range stops it, the map stays at the edge.
  f.view.OnMouseMove({1000, 50});
  EXPECT_EQ(f.view.ScrollPosition().x, 0);
  f.view.OnLButtonUp({1000, 50});
  EXPECT_FALSE(f.view.IsDragging());
  f.view.OnMouseMove({10, 10});
  EXPECT_EQ(f.view.ScrollPosition().x, 0) << "a move after the release does not scroll";
}

TEST(ViewGeometryTest, WheelScrollsItsDistanceTowardsTheTopInBothModes) {
  for (const res::CommandId mode : {res::CommandId::kModeScroll, res::CommandId::kModeSelect}) {
    ViewFixture f(300, 200);
    f.view.Execute(mode);
    f.view.ScrollToPosition({50, 300});
    // A positive turn moves towards the top by its own value in pixels: 300 − 120 = 180.
    f.view.OnMouseWheel(120);
    EXPECT_EQ(f.view.ScrollPosition(), (Point{50, 180}));
    f.view.OnMouseWheel(-240);
    EXPECT_EQ(f.view.ScrollPosition(), (Point{50, 420}));
    f.view.OnMouseWheel(30);  // a fine-grained wheel scrolls in proportion
    EXPECT_EQ(f.view.ScrollPosition(), (Point{50, 390}));
    f.view.OnMouseWheel(1200);
    EXPECT_EQ(f.view.ScrollPosition(), (Point{50, 0}));
    // INT_MIN has no positive counterpart in an int, so a plain negation would overflow; the view
    // must end at the bottom limit of 600.
    f.view.OnMouseWheel(INT_MIN);
    EXPECT_EQ(f.view.ScrollPosition(), (Point{50, 600}));
  }
}

TEST(ViewGeometryTest, APageIsNeverMoreThanTheWindowShows) {
  const struct {
    const char* what;
    int clientWidth, clientHeight;
    int across, down, tile;
    PixelSize page;
    PixelSize line;
  } cases[] = {
      // 1000 × 800: a tenth of the map is less than the window.
      {"a small map", 300, 200, 5, 4, 200, {100, 80}, {10, 8}},
      // 16 080 × 8 000 in 786 × 500: a tenth would skip half a window.
      {"a large map", 786, 500, 67, 40, 240, {786, 500}, {78, 50}},
      // 90 × 9: the steps never come to nothing.
      {"a tiny map", 300, 200, 9, 1, 10, {9, 1}, {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ViewFixture f(c.clientWidth, c.clientHeight, c.across, c.down, c.tile, c.tile);
    // A page is a tenth of the map, but no more than the client area and no less than 1; a line is
    // a tenth of that page, again at least 1. For the large map 16080 / 10 = 1608 is cut to 786,
    // and the line is 78. For the tiny one 9 / 10 = 0 is raised to 1.
    EXPECT_EQ(f.view.PageStep(), c.page);
    EXPECT_EQ(f.view.LineStep(), c.line);
  }
  // Without a map there is nothing to step through, but a step is a step.
  ViewFixture f(300, 200);
  f.CloseMap();
  EXPECT_EQ(f.view.PageStep(), (PixelSize{1, 1}));
}

TEST(ViewGeometryTest, KeysScrollByLinePageAndToTheCorners) {
  const struct {
    ScrollKey key;
    Point to;
  } cases[] = {
      {ScrollKey::kLineUp, {300, 292}},   {ScrollKey::kLineDown, {300, 308}}, {ScrollKey::kLineLeft, {290, 300}},
      {ScrollKey::kLineRight, {310, 300}}, {ScrollKey::kPageUp, {300, 220}},  {ScrollKey::kPageDown, {300, 380}},
      {ScrollKey::kHome, {0, 0}},          {ScrollKey::kEnd, {700, 600}},
  };
  for (const auto& c : cases) {
    ViewFixture f(300, 200);
    f.view.ScrollToPosition({300, 300});
    // A line is 10 across and 8 down, a page 80 down, so from (300, 300) a line up gives y = 292
    // and a page down 380. Home and End go to the corners on both axes at once.
    f.view.OnScrollKey(c.key);
    EXPECT_EQ(f.view.ScrollPosition(), c.to) << static_cast<int>(c.key);
  }
  // At the edges the range holds.
  ViewFixture f(300, 200);
  f.view.OnScrollKey(ScrollKey::kPageUp);
  f.view.OnScrollKey(ScrollKey::kLineLeft);
  EXPECT_EQ(f.view.ScrollPosition(), (Point{0, 0}));
  f.view.OnScrollKey(ScrollKey::kEnd);
  f.view.OnScrollKey(ScrollKey::kPageDown);
  f.view.OnScrollKey(ScrollKey::kLineRight);
  EXPECT_EQ(f.view.ScrollPosition(), (Point{700, 600}));
}

TEST(ViewGeometryTest, DoubleClickCentresOnThePointAndEndsADrag) {
  ViewFixture f(300, 200);
  f.view.ScrollToPosition({100, 100});
  f.view.OnLButtonDown({10, 10});
  // Comes with no release after the press, so the double-click itself has to end the drag. The
  // point is map (350, 250): the client point plus the scroll of (100, 100).
  f.view.OnLButtonDblClk({250, 150});
  EXPECT_FALSE(f.view.IsDragging());
  EXPECT_EQ(f.view.GetCenterPixel(), (Point{350, 250}));
}

// --- Hints ---

TEST(ViewHintsTest, MapLoadedResetsTheScrollAndTakesTheDocumentsMap) {
  ViewFixture f(300, 200);
  f.view.ScrollToPosition({300, 300});
  // Announces the same map object again; the scroll goes back to the origin even so.
  f.LoadMap();
  EXPECT_EQ(f.view.ScrollPosition(), (Point{0, 0}));
  EXPECT_EQ(f.view.Source(), f.map.get());
  EXPECT_TRUE(f.view.IsFrameStale());
}

TEST(ViewHintsTest, MapLoadedWithoutAMapLeavesNoScrollRange) {
  ViewFixture f(300, 200);
  f.view.ScrollToPosition({300, 300});
  // The view keeps its old map until the hint makes it ask the document again, and this time it
  // gets none.
  f.document.source = nullptr;
  f.view.OnUpdate(UpdateHint::kMapLoaded);
  EXPECT_EQ(f.view.Source(), nullptr);
  EXPECT_EQ(f.view.GetScrollSizes(), ScrollSizes{});
  EXPECT_EQ(f.view.ScrollPosition(), (Point{0, 0}));
}

TEST(ViewHintsTest, MapClosedLetsTheMapGo) {
  ViewFixture f(300, 200);
  f.view.ScrollToPosition({300, 300});
  const int scrollsBefore = f.window.scrolls;
  // Sent alone, while the document still points to the map: the view has to let go on the hint
  // itself and not because the document's pointer is null.
  f.view.OnUpdate(UpdateHint::kMapClosed);
  EXPECT_EQ(f.view.Source(), nullptr);
  // No scroll bars over the empty window, as after an open that failed.
  EXPECT_EQ(f.view.GetScrollSizes(), ScrollSizes{});
  EXPECT_EQ(f.view.ScrollLimit(), (Point{0, 0}));
  EXPECT_EQ(f.view.ScrollPosition(), (Point{0, 0}));
  EXPECT_GT(f.window.scrolls, scrollsBefore);
  // With the map gone a press must start no drag, or later moves would scroll an empty view.
  EXPECT_EQ(f.view.OnLButtonDown({10, 10}), MouseOutcome::kNothing);
  EXPECT_FALSE(f.view.IsDragging());
  EXPECT_EQ(f.view.OnRButtonDown({10, 10}), MouseOutcome::kNothing);
  EXPECT_FALSE(f.view.PointInformation().has_value());
  EXPECT_FALSE(f.view.CanCopy());
}

TEST(ViewHintsTest, SelectionHintsActOnlyWithAMap) {
  const struct {
    bool withMap;
    UpdateHint hint;
    Rect expected;
  } cases[] = {
      {true, UpdateHint::kClearSelection, {0, 0, 0, 0}},
      {true, UpdateHint::kSelectAll, {0, 0, 1000, 800}},
      {false, UpdateHint::kClearSelection, {10, 20, 30, 40}},
      {false, UpdateHint::kSelectAll, {10, 20, 30, 40}},
  };
  for (const auto& c : cases) {
    ViewFixture f(300, 200);
    f.view.SetSelection({10, 20, 30, 40}, SelectionCentring::kKeep);
    // Closing alone leaves the selection as it was, which is why the fixture's CloseMap clears it
    // first.
    if (!c.withMap) f.view.OnUpdate(UpdateHint::kMapClosed);
    f.view.OnUpdate(c.hint);
    EXPECT_EQ(f.view.Selection(), c.expected) << static_cast<int>(c.hint) << (c.withMap ? " with" : " without");
  }
}

TEST(ViewHintsTest, UnknownHintsChangeNothing) {
  // Values that stand for no hint the view acts on, one of them negative.
  for (const int value : {0, 7, -1}) {
    ViewFixture f(300, 200);
    f.view.SetSelection({10, 20, 30, 40}, SelectionCentring::kKeep);
    f.view.ScrollToPosition({30, 40});
    // The frame must be up to date beforehand, or it would be stale whatever the hint did.
    f.view.PreparedFrame();
    const int framesBefore = f.window.frames;
    f.view.OnUpdate(static_cast<UpdateHint>(value));
    EXPECT_EQ(f.view.Selection(), (Rect{10, 20, 30, 40}));
    EXPECT_EQ(f.view.ScrollPosition(), (Point{30, 40}));
    EXPECT_EQ(f.view.Source(), f.map.get());
    EXPECT_FALSE(f.view.IsFrameStale()) << value;
    EXPECT_EQ(f.window.frames, framesBefore);
  }
}

TEST(ViewHintsTest, TrackLogLoadedRepaints) {
  ViewFixture f(300, 200);
  f.view.PreparedFrame();
  f.view.OnUpdate(UpdateHint::kTrackLogLoaded);
  EXPECT_TRUE(f.view.IsFrameStale());
}

TEST(ViewHintsTest, ADocumentChangeEndsADragWithoutEffect) {
  for (const UpdateHint hint : {UpdateHint::kClearSelection, UpdateHint::kSelectAll,
                                        UpdateHint::kMapClosed, UpdateHint::kMapLoaded}) {
    ViewFixture f(300, 200);
    f.view.Execute(res::CommandId::kModeSelect);
    f.view.OnLButtonDown({10, 10});
    f.view.OnMouseMove({50, 50});
    f.view.OnUpdate(hint);
    EXPECT_FALSE(f.view.IsTracking());
    // Read after the hint, because the hints leave different selections behind: one empties it and
    // another selects the whole map. What counts is that the release does not change it again.
    const Rect after = f.view.Selection();
    f.view.OnLButtonUp({50, 50});
    EXPECT_EQ(f.view.Selection(), after) << "the release after the hint stores nothing";
  }
}

TEST(ViewHintsTest, SetSelectionKeepsTheRectangleAsGiven) {
  ViewFixture f(300, 200);
  StoreCentre(f, {35.5, 139.5});
  // Reversed and partly off the map, yet stored as it is, neither put in order nor clipped. Users
  // of the selection, such as the outline, must put it in order themselves.
  f.view.SetSelection({600, 500, -100, 300}, SelectionCentring::kKeep);
  EXPECT_EQ(f.view.Selection(), (Rect{600, 500, -100, 300}));
  EXPECT_EQ(f.view.ScrollPosition(), (Point{0, 0}));
  // (401 + 600) / 2 = 500 and (301 + 500) / 2 = 400, each rounded down.
  f.view.SetSelection({401, 301, 600, 500}, SelectionCentring::kCentre);
  EXPECT_EQ(f.view.GetCenterPixel(), (Point{500, 400}));
  f.view.SetSelection({-3, -3, 0, 0}, SelectionCentring::kCentre);  // halves toward zero: (-1, -1)
  EXPECT_EQ(f.view.ScrollPosition(), (Point{0, 0}));
  // Centring on a selection moves the view but leaves the stored centre alone.
  EXPECT_EQ(f.settings.viewCenterLatitude, 35.5);
}

// --- Modes ---

TEST(ViewModeTest, ModeCommandsNeedAMapAndShowTheMode) {
  ViewFixture f(300, 200);
  using res::CommandId;
  EXPECT_TRUE(f.view.Handles(CommandId::kModeScroll));
  EXPECT_TRUE(f.view.Handles(CommandId::kModeSelect));
  // Selecting all reaches the view as a hint, not as a command of its own.
  EXPECT_FALSE(f.view.Handles(CommandId::kSelectAll));
  EXPECT_EQ(f.view.Mode(), ViewMode::kScroll);
  EXPECT_TRUE(f.view.IsEnabled(CommandId::kModeScroll));
  EXPECT_TRUE(f.view.IsEnabled(CommandId::kModeSelect));
  EXPECT_TRUE(f.view.IsChecked(CommandId::kModeScroll));
  EXPECT_FALSE(f.view.IsChecked(CommandId::kModeSelect));
  f.view.SetSelection({1, 2, 3, 4}, SelectionCentring::kKeep);
  f.view.Execute(CommandId::kModeSelect);
  EXPECT_EQ(f.view.Mode(), ViewMode::kSelect);
  EXPECT_FALSE(f.view.IsChecked(CommandId::kModeScroll));
  EXPECT_TRUE(f.view.IsChecked(CommandId::kModeSelect));
  EXPECT_EQ(f.view.Selection(), (Rect{1, 2, 3, 4})) << "a mode change changes nothing else";
  // From here the mode and its display part ways: the buttons are disabled and unchecked, while
  // the view still remembers the select mode.
  f.CloseMap();
  EXPECT_FALSE(f.view.IsEnabled(CommandId::kModeScroll));
  EXPECT_FALSE(f.view.IsEnabled(CommandId::kModeSelect));
  // Disabled buttons are not drawn pressed.
  EXPECT_FALSE(f.view.IsChecked(CommandId::kModeScroll));
  EXPECT_FALSE(f.view.IsChecked(CommandId::kModeSelect));
  EXPECT_EQ(f.view.Mode(), ViewMode::kSelect) << "the mode survives the map";
  // Loading brings the check mark back without the mode command being run again.
  f.LoadMap();
  EXPECT_TRUE(f.view.IsChecked(CommandId::kModeSelect));
}

}  // namespace
}  // namespace tessel
