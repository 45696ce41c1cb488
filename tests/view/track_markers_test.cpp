#include "tessel/view/track_markers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "view_fixture.h"

namespace tessel {
namespace {

using imaging::Point;
using testing::MemoryMap;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// 1000 × 800 pixels from 36° N, 139° E to 35° N, 140° E.
struct MarkerTest : ::testing::Test {
  testsupport::RecordingPrompts prompts;
  MemoryMap map{MapServices{&prompts, nullptr}, 5, 4, 200, 200, GeoCorners{36.0, 139.0, 35.0, 140.0}};
};

// A point whose marker lies on map pixel (x, y): half a pixel inside it,
// away from zero, so that truncation toward zero lands on it.
TrackPoint PointAt(int x, int y) {
  TrackPoint p;
  p.longitude = 139.0 + (x + (x < 0 ? -0.5 : 0.5)) / 1000.0;
  p.latitude = 36.0 - (y + (y < 0 ? -0.5 : 0.5)) / 800.0;
  return p;
}

TEST_F(MarkerTest, PointAtLandsOnItsPixel) {
  for (const Point p : {Point{0, 0}, Point{50, 20}, Point{-5, -7}, Point{999, 799}, Point{1200, -300}}) {
    EXPECT_EQ(MarkerPixel(map, PointAt(p.x, p.y)), p);
  }
}

TEST_F(MarkerTest, HitBoxReachesThreeLeftAndAboveAndTwoRightAndBelow) {
  const TrackLog log({PointAt(50, 20)});
  const struct {
    Point cursor;
    bool found;
  } cases[] = {
      {{50, 20}, true},  {{47, 17}, true},  {{52, 22}, true},  {{47, 22}, true},  {{52, 17}, true},
      {{46, 20}, false}, {{53, 20}, false}, {{50, 16}, false}, {{50, 23}, false}, {{46, 16}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindTrackPoint(map, log, c.cursor) != nullptr, c.found) << c.cursor.x << ", " << c.cursor.y;
  }
}

TEST_F(MarkerTest, TheEarlierOfOverlappingMarkersWins) {
  const TrackLog log({PointAt(50, 20), PointAt(51, 21), PointAt(51, 21)});
  EXPECT_EQ(FindTrackPoint(map, log, {51, 21}), &log.points()[0]);
  EXPECT_EQ(FindTrackPoint(map, log, {53, 23}), &log.points()[1]);
}

TEST_F(MarkerTest, NothingIsFoundWithoutATrackLog) { EXPECT_EQ(FindTrackPoint(map, TrackLog{}, {0, 0}), nullptr); }

TEST_F(MarkerTest, PointsWithoutAFinitePositionHaveNoMarker) {
  TrackPoint nanLatitude = PointAt(0, 0);
  nanLatitude.latitude = kNaN;
  TrackPoint infLongitude = PointAt(0, 0);
  infLongitude.longitude = -kInf;
  const TrackLog log({nanLatitude, infLongitude});
  EXPECT_EQ(MarkerPixel(map, nanLatitude), std::nullopt);
  EXPECT_EQ(FindTrackPoint(map, log, {0, 0}), nullptr) << "a NaN must not land on the map's corner";
  imaging::Canvas canvas(20, 20, imaging::kBlack);
  DrawTrackMarkers(canvas, map, log, {0, 0, 20, 20});
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) ASSERT_EQ(canvas.Pixel(x, y), imaging::PixelWord(imaging::kBlack));
  }
}

TEST_F(MarkerTest, FarPointsAreHeldFarAwayWithoutOverflow) {
  TrackPoint far = PointAt(0, 0);
  far.longitude = 1e300;
  far.latitude = -1e300;
  const TrackLog log({far});
  const std::optional<Point> p = MarkerPixel(map, far);
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, (Point{1 << 30, 1 << 30}));
  EXPECT_EQ(FindTrackPoint(map, log, *p), &log.points()[0]);
  EXPECT_EQ(FindTrackPoint(map, log, {0, 0}), nullptr);
  imaging::Canvas canvas(10, 10);
  canvas.SetViewportOrigin({-(1 << 30) + 5, -(1 << 30) + 5});
  DrawTrackMarkers(canvas, map, log, {(1 << 30) - 5, (1 << 30) - 5, (1 << 30) + 5, (1 << 30) + 5});
  EXPECT_EQ(canvas.Pixel(5, 5), imaging::PixelWord(kMarkerBlue));
}

TEST_F(MarkerTest, AMarkerIsASolidBlueSixBySixSquare) {
  imaging::Canvas canvas(100, 60, imaging::kBlack);
  DrawTrackMarkers(canvas, map, TrackLog({PointAt(50, 20)}), {0, 0, 100, 60});
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 100; ++x) {
      const bool on = 47 <= x && x <= 52 && 17 <= y && y <= 22;
      ASSERT_EQ(canvas.Pixel(x, y), imaging::PixelWord(on ? kMarkerBlue : imaging::kBlack)) << x << ", " << y;
    }
  }
}

TEST_F(MarkerTest, DrawingOnlyTheVisibleMarkersGivesTheSamePicture) {
  // The visible part: map pixels (30, 40) to (130, 100).
  const imaging::Rect visible{30, 40, 130, 100};
  std::vector<TrackPoint> points;
  for (const Point p :
       {Point{31, 41}, Point{27, 50}, Point{26, 50}, Point{132, 99}, Point{133, 99}, Point{80, 37}, Point{80, 36},
        Point{80, 102}, Point{80, 103}, Point{-500, 70}, Point{5000, 5000}, Point{129, 99}, Point{60, 60}}) {
    points.push_back(PointAt(p.x, p.y));
  }
  TrackPoint nan = PointAt(0, 0);
  nan.longitude = kNaN;
  points.push_back(nan);
  const TrackLog log(points);

  imaging::Canvas drawn(100, 60, imaging::kBlack);
  drawn.SetViewportOrigin({-30, -40});
  DrawTrackMarkers(drawn, map, log, visible);

  imaging::Canvas all(100, 60, imaging::kBlack);
  all.SetViewportOrigin({-30, -40});
  for (const TrackPoint& point : log.points()) {
    if (const std::optional<Point> p = MarkerPixel(map, point)) {
      all.Rectangle({p->x - 2, p->y - 2, p->x + 2, p->y + 2}, kMarkerPen, kMarkerBrush);
    }
  }
  int blue = 0;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 100; ++x) {
      ASSERT_EQ(drawn.Pixel(x, y), all.Pixel(x, y)) << x << ", " << y;
      blue += drawn.Pixel(x, y) == imaging::PixelWord(kMarkerBlue);
    }
  }
  // (60, 60) whole: 36; (31, 41) and (129, 99) cut by the edges: 16 each,
  // the slivers of (132, 99) within (129, 99)'s; (80, 102): one row of 6.
  EXPECT_EQ(blue, 36 + 16 + 16 + 6);
}


// Leaving out the points far from the visible part must not change a pixel:
// points on both sides of every edge's reach (3 left and above, 2 right and
// below), at the exact degrees where a pixel begins and one step of a double
// either side of them, each drawn alone and compared with drawing it
// without any test of visibility. Also on maps whose degrees run the other
// way, have no extent, or are coarser than their pixels.
TEST(MarkerCullingTest, LeavingOutFarPointsChangesNoPixel) {
  testsupport::RecordingPrompts prompts;
  const struct {
    const char* what;
    GeoCorners corners;
    imaging::Rect visible;
  } cases[] = {
      {"north-west at the top left", GeoCorners{36.0, 139.0, 35.0, 140.0}, {30, 40, 130, 100}},
      {"degrees running the other way", GeoCorners{35.0, 140.0, 36.0, 139.0}, {30, 40, 130, 100}},
      {"west beyond 180 degrees", GeoCorners{-10.0, -179.5, -11.0, -178.0}, {0, 0, 60, 50}},
      {"no extent", GeoCorners{36.0, 139.0, 36.0, 139.0}, {-3, -2, 40, 30}},
      {"degrees coarser than the pixels", GeoCorners{36.0, 140.0, 36.0 - 1e-12, 140.0 + 1e-12}, {30, 40, 130, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const MemoryMap map{MapServices{&prompts, nullptr}, 5, 4, 200, 200, c.corners};
    const imaging::Rect& v = c.visible;
    const int w = static_cast<int>(v.Width());
    const int h = static_cast<int>(v.Height());
    // The degrees where the pixels around each edge's reach begin, and the
    // doubles next to them.
    const auto candidates = [](std::initializer_list<int> pixels, auto toDegrees) {
      std::vector<double> degrees;
      for (const int pixel : pixels) {
        for (int k = -5; k <= 5; ++k) {
          const double d = toDegrees(pixel + k);
          degrees.insert(degrees.end(), {std::nextafter(d, -kInf), d, std::nextafter(d, kInf)});
        }
      }
      return degrees;
    };
    const std::vector<double> longitudes =
        candidates({v.left - 2, v.right + 2, (v.left + v.right) / 2}, [&](int x) { return map.XToLongitude(x); });
    const std::vector<double> latitudes =
        candidates({v.top - 2, v.bottom + 2, (v.top + v.bottom) / 2}, [&](int y) { return map.YToLatitude(y); });
    int drawnSomewhere = 0;
    for (const double longitude : longitudes) {
      for (const double latitude : latitudes) {
        TrackPoint point;
        point.longitude = longitude;
        point.latitude = latitude;
        imaging::Canvas culled(w, h, imaging::kBlack);
        culled.SetViewportOrigin({-v.left, -v.top});
        DrawTrackMarkers(culled, map, TrackLog({point}), v);
        imaging::Canvas all(w, h, imaging::kBlack);
        all.SetViewportOrigin({-v.left, -v.top});
        const std::optional<Point> p = MarkerPixel(map, point);
        ASSERT_TRUE(p);
        all.Rectangle({p->x - 2, p->y - 2, p->x + 2, p->y + 2}, kMarkerPen, kMarkerBrush);
        ASSERT_TRUE(std::equal(culled.Pixels(), culled.Pixels() + std::size_t(w) * h, all.Pixels()))
            << "marker at " << p->x << ", " << p->y << " from " << longitude << ", " << latitude;
        drawnSomewhere += culled.Pixel(0, 0) == imaging::PixelWord(kMarkerBlue) ||
                          culled.Pixel(w - 1, h - 1) == imaging::PixelWord(kMarkerBlue);
      }
    }
    EXPECT_GT(drawnSomewhere, 0) << "the cases reach the corners";

    // All of them in one log, shuffled: the points of the band are found
    // among many others, the equal longitudes included.
    std::vector<TrackPoint> every;
    for (const double longitude : longitudes) {
      for (const double latitude : latitudes) every.push_back({.latitude = latitude, .longitude = longitude});
    }
    std::reverse(every.begin() + static_cast<std::ptrdiff_t>(every.size() / 3), every.end());
    const TrackLog log(every);
    imaging::Canvas culled(w, h, imaging::kBlack);
    culled.SetViewportOrigin({-v.left, -v.top});
    DrawTrackMarkers(culled, map, log, v);
    imaging::Canvas all(w, h, imaging::kBlack);
    all.SetViewportOrigin({-v.left, -v.top});
    for (const TrackPoint& point : every) {
      const std::optional<Point> p = MarkerPixel(map, point);
      all.Rectangle({p->x - 2, p->y - 2, p->x + 2, p->y + 2}, kMarkerPen, kMarkerBrush);
    }
    ASSERT_TRUE(std::equal(culled.Pixels(), culled.Pixels() + std::size_t(w) * h, all.Pixels()));
  }
}

}  // namespace
}  // namespace tessel
