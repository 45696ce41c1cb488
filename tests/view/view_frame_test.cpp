// Pictures of the view: what the frame holds pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "tessel/res/strings.h"
#include "tessel/view/track_markers.h"
#include "view_fixture.h"

namespace tessel {
namespace {

using imaging::Point;
using imaging::Rect;
using testing::MapColour;
using testing::ViewFixture;

constexpr std::uint32_t kWhite = imaging::PixelWord(imaging::kWhite);
constexpr std::uint32_t kRedMask = imaging::PixelWord(kSelectionRed);  // what the AND lets through
constexpr std::uint32_t kBlue = imaging::PixelWord(kMarkerBlue);

// The same device pictures (a scrolled frame is rotated in memory).
bool SamePixels(const imaging::Canvas& a, const imaging::Canvas& b) {
  // Checked first, because the loops run over a's size and would otherwise read outside a smaller
  // b.
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
    }
  }
  return true;
}

// Compares every pixel of the frame with expected(device x, device y).
void ExpectFrame(const imaging::Canvas& frame, const std::function<std::uint32_t(int, int)>& expected) {
  for (int y = 0; y < frame.Height(); ++y) {
    for (int x = 0; x < frame.Width(); ++x) {
      // ASSERT stops at the first wrong pixel instead of reporting thousands, but it leaves only
      // this helper: the calling test goes on.
      ASSERT_EQ(frame.Pixel(x, y), expected(x, y)) << "device pixel " << x << ", " << y;
    }
  }
}

// Gives the geographic position of the middle of a pixel on the default 1000 × 800 map. The half
// pixel keeps rounding in the conversion back from landing on a neighbour: (50, 20) becomes
// 139.0505° E, 35.974375° N.
TrackPoint PointAt(int x, int y) {
  TrackPoint p;
  p.longitude = 139.0 + (x + 0.5) / 1000.0;
  p.latitude = 36.0 - (y + 0.5) / 800.0;
  return p;
}

TEST(ViewFrameTest, MapPixelsLandOneToOneOnTheScrolledFrame) {
  ViewFixture f(300, 200);
  // The frame then spans several tiles, with seams at device x = 77 and 277 and device y = 155, so
  // a wrong tile offset shows up as well as a wrong scroll.
  f.view.ScrollToPosition({123, 45});
  ExpectFrame(f.view.PreparedFrame(), [](int x, int y) { return MapColour(x + 123, y + 45); });
}

TEST(ViewFrameTest, OutsideTheMapIsTheWindowBackground) {
  ViewFixture f(100, 50, 2, 1, 40, 30);  // an 80 × 30 map
  EXPECT_EQ(f.view.ScrollLimit(), (Point{0, 0}));
  // The map is smaller than the window on both axes, so the scroll range is empty and the request
  // to centre cannot move the map away from the top-left corner.
  f.view.CenterOnPixel({70, 25});
  EXPECT_EQ(f.view.ScrollPosition(), (Point{0, 0}));
  ExpectFrame(f.view.PreparedFrame(), [](int x, int y) { return x < 80 && y < 30 ? MapColour(x, y) : kWhite; });
}

TEST(ViewFrameTest, WithoutAMapTheFrameIsBackground) {
  ViewFixture f(60, 40);
  // Draws the map once, so that a picture left over after the closing would fail the comparison.
  f.view.PreparedFrame();
  f.CloseMap();
  ExpectFrame(f.view.PreparedFrame(), [](int, int) { return kWhite; });
}

TEST(ViewFrameTest, SelectAllDrawsTheBorderOnTheOutermostMapPixels) {
  ViewFixture f(100, 50, 2, 1, 40, 30);
  f.view.OnUpdate(UpdateHint::kSelectAll);
  ASSERT_EQ(f.view.Selection(), (Rect{0, 0, 80, 30}));
  ExpectFrame(f.view.PreparedFrame(), [](int x, int y) {
    if (x >= 80 || y >= 30) return kWhite;
    const bool border = x == 0 || x == 79 || y == 0 || y == 29;
    // Device pixels whose coordinates agree modulo 8 form the diagonal lines: (12, 4) is on one,
    // as both leave 4. Where border and hatch meet the mask is applied once, though a second AND
    // would change nothing.
    const bool hatch = x % 8 == y % 8;
    return border || hatch ? (MapColour(x, y) & kRedMask) : MapColour(x, y);
  });
}

TEST(ViewFrameTest, TheHatchIsAnchoredAtTheWindowNotTheMap) {
  ViewFixture f(300, 200);
  f.view.OnUpdate(UpdateHint::kSelectAll);
  // 3 and 5 differ modulo 8, which tells the two anchors apart: device pixel (0, 0) must be
  // hatched although it shows map pixel (3, 5), which a hatch tied to the map would skip.
  f.view.ScrollToPosition({3, 5});  // the border lies off the frame on every side
  ExpectFrame(f.view.PreparedFrame(), [](int x, int y) {
    const std::uint32_t c = MapColour(x + 3, y + 5);
    return x % 8 == y % 8 ? (c & kRedMask) : c;
  });
}

TEST(ViewFrameTest, MarkersLieUnderTheSelection) {
  ViewFixture f(100, 60);
  f.document.trackLog = TrackLog({PointAt(50, 20)});  // covers 47…52 × 17…22
  f.view.SetSelection({48, 18, 90, 50}, SelectionCentring::kKeep);
  ExpectFrame(f.view.PreparedFrame(), [](int x, int y) {
    const bool marker = 47 <= x && x <= 52 && 17 <= y && y <= 22;
    // The order of the layers: a marker replaces the map's colour, then the selection masks
    // whatever lies below it.
    const std::uint32_t below = marker ? kBlue : MapColour(x, y);
    const bool inSelection = 48 <= x && x < 90 && 18 <= y && y < 50;
    if (!inSelection) return below;
    const bool border = x == 48 || x == 89 || y == 18 || y == 49;
    return border || x % 8 == y % 8 ? (below & kRedMask) : below;
  });
  // So a marker on the border or a hatch line turns black, elsewhere stays blue.
  const imaging::Canvas& frame = f.view.PreparedFrame();
  // (48, 20) is on the left border and (51, 19) on the hatch, as both leave 3 modulo 8. (50, 21)
  // leaves 2 and 5, so it is inside but untouched, and (47, 20) lies just left of the selection.
  EXPECT_EQ(frame.Pixel(48, 20), imaging::PixelWord(imaging::kBlack));
  EXPECT_EQ(frame.Pixel(51, 19), imaging::PixelWord(imaging::kBlack));
  EXPECT_EQ(frame.Pixel(50, 21), kBlue);
  EXPECT_EQ(frame.Pixel(47, 20), kBlue);
}

TEST(ViewFrameTest, MarkersFollowTheScroll) {
  ViewFixture f(100, 60);
  f.document.trackLog = TrackLog({PointAt(250, 120)});
  f.view.ScrollToPosition({200, 100});
  ExpectFrame(f.view.PreparedFrame(), [](int x, int y) {
    // The point is at map pixel (250, 120); less the scroll of (200, 100) that is device (50, 20),
    // the same square as in the test above.
    const bool marker = 47 <= x && x <= 52 && 17 <= y && y <= 22;
    return marker ? kBlue : MapColour(x + 200, y + 100);
  });
}

TEST(ViewFrameTest, MarkersMoveWhenTheMapTakesNewCorners) {
  ViewFixture f(100, 60);
  f.document.trackLog = TrackLog({PointAt(50, 20)});
  // Brings the frame up to date, so that the staleness checked below comes from the change of
  // corners and not from the loading.
  f.view.PreparedFrame();
  // The map's frame moved by 30 pixels to the east and 10 to the south:
  // the same point now lies 30 pixels left of and 10 above its old place.
  const double dx = 30 / 1000.0;
  const double dy = 10 / 800.0;
  f.map->SetCorners({36.0 - dy, 139.0 + dx, 35.0 - dy, 140.0 + dx});
  f.view.OnUpdate(UpdateHint::kMapChanged);
  ASSERT_TRUE(f.view.IsFrameStale());
  const auto movedMarker = [](int x, int y) {
    // The marker's centre goes from (50, 20) to (20, 10), so its square 47…52 × 17…22 becomes
    // 17…22 × 7…12.
    const bool marker = 17 <= x && x <= 22 && 7 <= y && y <= 12;
    return marker ? kBlue : MapColour(x, y);
  };
  ExpectFrame(f.view.PreparedFrame(), movedMarker);
  // A later scroll keeps nothing of the old picture.
  f.view.ScrollToPosition({5, 3});
  ExpectFrame(f.view.PreparedFrame(), [&](int x, int y) { return movedMarker(x + 5, y + 3); });
}

TEST(ViewFrameTest, TheWindowOutlinesTheSelectionAndTheBandButTheFrameHoldsNoOutline) {
  ViewFixture f(300, 200);
  EXPECT_TRUE(f.view.OutlinedRects().empty());
  f.view.ScrollToPosition({10, 20});
  // The corners are given in reverse. The outline has them in order and in client coordinates:
  // (30, 40, 90, 80) less the scroll of (10, 20) is (20, 20, 80, 60).
  f.view.SetSelection({90, 80, 30, 40}, SelectionCentring::kKeep);
  EXPECT_EQ(f.view.OutlinedRects(), (std::vector<Rect>{{20, 20, 80, 60}}));
  imaging::Canvas fresh(300, 200);
  f.view.Draw(fresh);
  EXPECT_TRUE(SamePixels(f.view.PreparedFrame(), fresh));

  f.view.Execute(res::CommandId::kModeSelect);
  f.view.OnLButtonDown({200, 150});
  EXPECT_EQ(f.view.OutlinedRects().size(), 1u) << "nothing is drawn before the first move";
  // Dragged up and to the left, so the band's outline too has to be put in order: the press at
  // (200, 150) becomes its bottom-right corner.
  f.view.OnMouseMove({150, 100});
  EXPECT_EQ(f.view.OutlinedRects(), (std::vector<Rect>{{20, 20, 80, 60}, {150, 100, 200, 150}}));
  // A key press drops the band and leaves the selection, hence one outline.
  f.view.OnKeyDown();
  EXPECT_EQ(f.view.OutlinedRects().size(), 1u);
  // Left equals right, so the rectangle has no width and gives no outline.
  f.view.SetSelection({5, 5, 5, 50}, SelectionCentring::kKeep);  // empty
  EXPECT_TRUE(f.view.OutlinedRects().empty());
  f.view.SetSelection({0, 0, 9, 9}, SelectionCentring::kKeep);
  f.CloseMap();
  EXPECT_TRUE(f.view.OutlinedRects().empty());
}

// A select-mode view with a selection, its frame drawn.
struct BandFixture : ViewFixture {
  BandFixture() : ViewFixture(300, 200) {
    view.Execute(res::CommandId::kModeSelect);
    // With the scroll set below, the selection lies at (60, 20, 160, 120) on the frame. A press at
    // (10, 10) is therefore outside it and starts a new band.
    view.SetSelection({100, 50, 200, 150}, SelectionCentring::kKeep);
    view.ScrollToPosition({40, 30});
    // Kept as a canvas of its own, so that what the view draws later does not alter the reference.
    before = view.PreparedFrame();
  }
  // What the view would show without a band.
  imaging::Canvas Fresh() {
    imaging::Canvas c(300, 200);
    view.Draw(c);
    return c;
  }
  imaging::Canvas before;
};

TEST(ViewFrameTest, RubberBandIsAnXorOfWhiteOnTheWorkingRectangle) {
  BandFixture f;
  f.view.OnLButtonDown({10, 10});  // map (50, 40)
  EXPECT_TRUE(SamePixels(f.view.PreparedFrame(), f.before)) << "nothing is drawn before the first move";
  f.view.OnMouseMove({30, 25});  // the band (50, 40, 70, 55) in map pixels, (10, 10, 30, 25) on the frame
  const imaging::Canvas& frame = f.view.PreparedFrame();
  ExpectFrame(frame, [&](int x, int y) {
    // The band's right and bottom edges are exclusive, so its last column is 29 and its last row
    // 24.
    const bool inside = 10 <= x && x < 30 && 10 <= y && y < 25;
    const bool border = inside && (x == 10 || x == 29 || y == 10 || y == 24);
    // Each border pixel is flipped once, the corners included; a corner flipped by two sides would
    // come back unchanged. Device (10, 10) shows map (50, 40), so 0xFF322880 turns into
    // 0xFFCDD77F.
    return border ? f.before.Pixel(x, y) ^ 0x00FFFFFFu : f.before.Pixel(x, y);
  });
}

TEST(ViewFrameTest, RubberBandIsErasedExactly) {
  // Each case changes the view between two paints while a band is up. Since an XOR is undone only
  // by the same XOR in the same place, a lost or doubled one would leave marks in the final
  // picture.
  const struct {
    const char* what;
    std::function<void(TesselViewModel&)> during;
  } cases[] = {
      {"moves only",
       [](TesselViewModel& v) {
         v.OnMouseMove({200, 150});
       }},
      {"a repaint of the whole frame while the band is on it",
       [](TesselViewModel& v) {
         // The repaint wipes the old band along with everything else, so the move that follows
         // must erase the band put on by this repaint, not the earlier one.
         v.Invalidate();
         v.PreparedFrame();
         v.OnMouseMove({120, 90});
       }},
      {"automatic scrolling",
       [](TesselViewModel& v) {
         // Below the 200-pixel window, which makes the tick scroll; the pointer then comes back
         // inside.
         v.OnMouseMove({150, 230});
         v.PreparedFrame();
         v.OnAutoScrollTick();
         v.OnMouseMove({150, 120});
       }},
      {"the wheel scrolling under the band",
       [](TesselViewModel& v) {
         // Scrolls 60 pixels down while the pointer rests, so the band's fixed corner moves on the
         // frame.
         v.OnMouseWheel(-60);
         v.PreparedFrame();
         v.OnMouseMove({100, 100});
       }},
      {"a resize",
       [](TesselViewModel& v) {
         v.SetClientSize(300, 200);
         // The frame is painted at the smaller size in between, so growing back needs pixels that
         // the smaller frame did not have.
         v.SetClientSize(250, 180);
         v.PreparedFrame();
         v.SetClientSize(300, 200);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BandFixture f;
    f.view.OnLButtonDown({10, 10});
    f.view.OnMouseMove({60, 40});
    f.view.PreparedFrame();
    c.during(f.view);
    f.view.PreparedFrame();
    // Ends the band without a release: the picture must be the one without a band, and the old
    // selection must still stand.
    f.view.OnKeyDown();
    EXPECT_TRUE(SamePixels(f.view.PreparedFrame(), f.Fresh()));
    EXPECT_EQ(f.view.Selection(), (Rect{100, 50, 200, 150}));
  }
}

TEST(ViewFrameTest, AfterTheReleaseTheFrameShowsOnlyTheNewSelection) {
  BandFixture f;
  f.view.OnLButtonDown({10, 10});
  f.view.OnMouseMove({60, 40});
  f.view.PreparedFrame();
  // Not painted before the release, so the last picture still has the band drawn to (60, 40), and
  // the release has to get rid of that one.
  f.view.OnMouseMove({80, 70});
  f.view.OnLButtonUp({80, 70});
  // Client (10, 10) and (80, 70) plus the scroll of (40, 30).
  EXPECT_EQ(f.view.Selection(), (Rect{50, 40, 120, 100}));
  EXPECT_TRUE(SamePixels(f.view.PreparedFrame(), f.Fresh()));
}

TEST(ViewFrameTest, DrawingForTheClipboardNeverShowsTheBand) {
  BandFixture f;
  f.view.OnLButtonDown({10, 10});
  f.view.OnMouseMove({60, 40});
  // Shows that a band really is on the frame; without this the next check would prove nothing.
  EXPECT_FALSE(SamePixels(f.view.PreparedFrame(), f.before));
  EXPECT_TRUE(SamePixels(f.Fresh(), f.before));
}

TEST(ViewFrameTest, FailedTilesAreCollectedAndToldOnlyAfterThePaint) {
  ViewFixture f(300, 200);
  f.map->failing = {1};  // map pixels 200…399 × 0…199
  const imaging::Canvas& frame = f.view.PreparedFrame();
  EXPECT_TRUE(f.prompts.Entries().empty()) << "a paint shows nothing";
  EXPECT_TRUE(f.view.Failures().HasPending());
  ExpectFrame(frame, [](int x, int y) { return x >= 200 ? kWhite : MapColour(x, y); });
  f.view.Failures().ShowPending(f.prompts);
  EXPECT_EQ(f.prompts.Texts(), std::vector<std::string>{std::string(res::text::kGdiError)});
  // Makes the view ask for the failing tile again, so that the check below tests the memory of
  // failures already told and not just an unchanged frame.
  f.view.Invalidate();
  f.view.PreparedFrame();
  EXPECT_FALSE(f.view.Failures().HasPending()) << "the same tile is told once";
  // Loading forgets which tiles were told, even though it is the same map object.
  f.LoadMap();
  f.view.PreparedFrame();
  EXPECT_TRUE(f.view.Failures().HasPending()) << "a new map may tell it again";
}

TEST(ViewFrameTest, AFailedTileShowsTheBackgroundNotAnEarlierPicture) {
  // A scroll keeps the pixels the frame already had and draws only what it
  // exposed; either way no pixel of another place stays where the tile fails.
  const struct {
    const char* what;
    Point before;
    bool redrawn;
  } cases[] = {
      {"drawn again as a whole", {0, 0}, true},
      {"exposed by a scroll", {250, 20}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ViewFixture f(300, 200);
    // From (250, 20) the scroll to (50, 20) exposes device columns 0…199. The failing tile covers
    // columns 0…149 there, so it lies wholly in the part that is newly drawn.
    f.view.ScrollToPosition(c.before);
    f.view.PreparedFrame();
    f.map->failing = {0};  // map pixels 0…199 × 0…199
    f.view.ScrollToPosition({50, 20});
    // From (0, 0) the scroll alone would keep pixels that tile 0 delivered before it was withheld;
    // only a full redraw asks for the tile again.
    if (c.redrawn) f.view.Invalidate();
    ExpectFrame(f.view.PreparedFrame(),
                [](int x, int y) { return x + 50 < 200 && y + 20 < 200 ? kWhite : MapColour(x + 50, y + 20); });
  }
}

// A frame that a scroll brought up to date by moving its pixels and drawing
// the exposed strips is the frame drawn afresh, band included: in every
// direction, by steps that move the hatch by whole periods and by steps
// that do not, over the map's edge, and by more than the window.
TEST(ViewFrameTest, AScrolledFrameIsTheFrameDrawnAfresh) {
  const struct {
    const char* what;
    int down;  // tiles of 200 × 150 down: 1 leaves the window's bottom off the map
    // The hatch depends on x − y alone, so moved pixels keep a right hatch only if the two steps
    // differ by a multiple of 8. (16, −8) differs by 24 and fits; (0, 37) does not, and the hatch
    // on the kept pixels must be put right.
    Point from, to;
  } cases[] = {
      {"down", 4, {100, 100}, {100, 137}},
      {"up", 4, {100, 100}, {100, 63}},
      {"right", 4, {100, 100}, {145, 100}},
      {"left", 4, {100, 100}, {55, 100}},
      {"down and right", 4, {100, 100}, {113, 121}},
      {"up and left", 4, {100, 100}, {77, 91}},
      {"up and right by whole hatch periods", 4, {100, 100}, {116, 92}},
      {"a wheel's notch", 4, {100, 230}, {100, 110}},
      {"right over the map's bottom edge", 1, {100, 0}, {171, 0}},
      {"left over the map's bottom edge", 1, {100, 0}, {29, 0}},
      {"farther than the window", 4, {100, 100}, {500, 400}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ViewFixture f(300, 200, 5, c.down, 200, 150);
    // Markers astride the strips' edges and the selection's border.
    std::vector<TrackPoint> points;
    // PointAt assumes 800 rows, but this map has 600 or 150, so y is not the marker's map row.
    // That does no harm, as both pictures are drawn from the same log.
    for (int x = 20; x < 700; x += 23) {
      for (int y = 10; y < 600; y += 29) points.push_back(PointAt(x, y));
    }
    f.document.trackLog = TrackLog(points);
    f.view.OnUpdate(UpdateHint::kTrackLogLoaded);
    f.view.Execute(res::CommandId::kModeSelect);
    f.view.SetSelection({130, 70, 390, 260}, SelectionCentring::kKeep);
    f.view.ScrollToPosition(c.from);
    // Each case starts at x = 100, so the press is at map x = 120, left of the selection's edge at
    // 130.
    f.view.OnLButtonDown({20, 15});  // outside the selection: a new band
    f.view.OnMouseMove({250, 160});
    ASSERT_TRUE(f.view.Tracker().IsBandDrawn());
    // Gives the scroll a finished picture to move; without it the next call would have nothing to
    // reuse.
    f.view.PreparedFrame();
    f.view.ScrollToPosition(c.to);
    // Guards the table: a target cut short by the scroll range would test another step than the
    // one named.
    ASSERT_EQ(f.view.ScrollPosition(), c.to);
    const imaging::Canvas& frame = f.view.PreparedFrame();

    imaging::Canvas fresh(300, 200);
    f.view.Draw(fresh);
    // Draw leaves the band out, so it is put onto the fresh picture by hand to match the frame.
    f.view.Tracker().RedrawBand(fresh);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 300; ++x) ASSERT_EQ(frame.Pixel(x, y), fresh.Pixel(x, y)) << "device pixel " << x << ", " << y;
    }
    // And the band still comes off exactly.
    f.view.OnKeyDown();
    imaging::Canvas unbanded(300, 200);
    f.view.Draw(unbanded);
    EXPECT_TRUE(SamePixels(f.view.PreparedFrame(), unbanded));
  }
}

TEST(ViewFrameTest, TheFrameIsDrawnOnlyWhenSomethingChanged) {
  ViewFixture f(300, 200);
  f.view.PreparedFrame();
  EXPECT_FALSE(f.view.IsFrameStale());
  // Taken after the first paint, because loading the map may already have told the window of
  // changes.
  const int frames = f.window.frames;
  f.view.ScrollToPosition({0, 0});  // no change
  EXPECT_FALSE(f.view.IsFrameStale());
  f.view.ScrollToPosition({1, 0});
  EXPECT_TRUE(f.view.IsFrameStale());
  EXPECT_GT(f.window.frames, frames);
  EXPECT_GT(f.window.scrolls, 0);
}

}  // namespace
}  // namespace tessel
