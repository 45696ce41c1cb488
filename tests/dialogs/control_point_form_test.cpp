/*
 * Drives ControlPointForm, the logic behind a dialog that ties image pixels to latitudes and
 * longitudes, without any window. The form reaches files, fitting and placement through a
 * ControlPointPort. FakePort passes fitting on to the real georeference code, but answers loads,
 * saves and placements from fields that a test sets, and records what it was asked. Tests edit
 * points on the form, then read back its fit, rows and summary, or call Finish and look at both
 * the result and the port. ParseCoordinate, CoordinateText and the zoom divisor are checked on
 * their own.
 */
#include "tessel/dialogs/control_point_form.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tessel/georef/control_fit.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

// The fit is the georeference layer's own; the files and the placement are
// the test's.
class FakePort : public ControlPointPort {
 public:
  // Uses the real fit, so residuals, RMS values and refusals in these tests are computed from the
  // points and not scripted.
  ControlPointFit Fit(const std::vector<ControlPoint>& points, PointTransform transform, PixelSize image) override {
    ++fits;
    return georef::FitControlPoints(points, transform, image.width, image.height);
  }
  Loaded LoadBeside(const fs::path& image, PixelSize) override {
    askedBeside = image;
    return beside;
  }
  // Hands out a copy of chosen, marked with the file asked for, so that a test can follow the path
  // through to LoadedFrom. When chosen carries a problem, the path is left as the test set it.
  Loaded LoadFile(const fs::path& file, PixelSize) override {
    Loaded l = chosen;
    if (l.problem.empty()) l.from = file;
    return l;
  }
  // Records the points before looking at saveProblem, so saved is filled even when the save is
  // made to fail. An empty saved therefore means that Save was not called, or was called with no
  // points.
  std::optional<fs::path> Save(const fs::path& image, const std::vector<ControlPoint>& points, const ControlPointFit&,
                               std::string& problem) override {
    saved = points;
    if (!saveProblem.empty()) {
      problem = saveProblem;
      return std::nullopt;
    }
    return fs::path(image.string() + ".points");
  }
  // Moves no pixels: it keeps the request and answers with the prepared frame, whatever the points
  // say.
  Frame Place(const fs::path&, const PointPlacement& placement) override {
    placed = placement;
    return frame;
  }
  std::string WarpProblem(const fs::path&, PixelSize) override { return {}; }

  int fits = 0;
  fs::path askedBeside;
  Loaded beside;
  Loaded chosen;
  // Any text here makes Save fail with that text as its reason.
  std::string saveProblem;
  std::vector<ControlPoint> saved;
  // Stays empty until Place is called, which lets a test prove that a refused form never got that
  // far.
  std::optional<PointPlacement> placed;
  // The default answer is a success, with the same corners that Truth is built on. A test gets a
  // refusal by putting in a frame without corners and with a reason.
  Frame frame{GeoCorners{35.6, 139.0, 35.4, 139.3}, {1000, 800}, {}};
};

constexpr PixelSize kSize{800, 600};

// A scan 800 × 600 of 35.4°–35.6° N, 139.0°–139.3° E, north up.
ControlPoint Truth(double x, double y) {
  // Latitude falls as y grows, because pixel rows run downwards. The centre (400, 300) gives 35.6
  // - 0.1 = 35.5 and 139.0 + 0.15 = 139.15. Both formulas are linear in x and y, so an affine fit
  // through such points leaves no residual.
  return {x, y, 35.6 - 0.2 * y / kSize.height, 139.0 + 0.3 * x / kSize.width, true};
}

// Adds four points near the corners and a fifth, index 4, at (400, 300), which several tests then
// move or duplicate. The function returns void because the ASSERT macros need that; a failed
// assert leaves only this helper, not the calling test.
void AddGrid(ControlPointForm& form) {
  for (const auto& [x, y] : {std::pair{100.0, 100.0}, {700.0, 120.0}, {650.0, 500.0}, {120.0, 480.0}, {400.0, 300.0}}) {
    const ControlPoint p = Truth(x, y);
    ASSERT_GE(form.Add(p.pixelX, p.pixelY, p.latitude, p.longitude), 0);
  }
}

struct CoordinateCase {
  const char* text;
  int maxDegrees;
  std::optional<double> value;
};

class Coordinates : public ::testing::TestWithParam<CoordinateCase> {};

TEST_P(Coordinates, AreReadAsTyped) {
  const CoordinateCase& c = GetParam();
  const std::optional<double> v = ParseCoordinate(c.text, c.maxDegrees);
  // Stops here when only one side has a value, so the comparison below never reads an empty
  // expected value.
  ASSERT_EQ(v.has_value(), c.value.has_value()) << c.text;
  if (v) {
    EXPECT_NEAR(*v, *c.value, 1e-12) << c.text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Coordinates,
    ::testing::Values(CoordinateCase{"35.5125", 90, 35.5125}, CoordinateCase{"-139.75", 180, -139.75},
                      CoordinateCase{" +35.5 ", 90, 35.5}, CoordinateCase{"35 30 45", 90, 35 + 30 / 60.0 + 45 / 3600.0},
                      CoordinateCase{"-139°45′10.5″", 180, -(139 + 45 / 60.0 + 10.5 / 3600.0)},
                      CoordinateCase{"35°30'", 90, 35.5}, CoordinateCase{"35度30分15秒", 90, 35 + 0.5 + 15 / 3600.0},
                      CoordinateCase{"35 30.5", 90, 35 + 30.5 / 60}, CoordinateCase{"-0 10 0", 90, -10 / 60.0},
                      CoordinateCase{"90", 90, 90.0}, CoordinateCase{"90.0001", 90, std::nullopt},
                      CoordinateCase{"181", 180, std::nullopt}, CoordinateCase{"35 60 0", 90, std::nullopt},
                      CoordinateCase{"35 30 60", 90, std::nullopt}, CoordinateCase{"35.5 30", 90, std::nullopt},
                      CoordinateCase{"35 30 10 5", 90, std::nullopt}, CoordinateCase{"", 90, std::nullopt},
                      CoordinateCase{"-", 90, std::nullopt}, CoordinateCase{"N35", 90, std::nullopt},
                      CoordinateCase{"35..5", 90, std::nullopt}, CoordinateCase{"1e2", 180, std::nullopt},
                      CoordinateCase{"--35", 90, std::nullopt}));

TEST(CoordinateText, ShowsDegreesMinutesAndHundredthsCarried) {
  EXPECT_EQ(CoordinateText(35.5125), "35°30′45.00″");
  EXPECT_EQ(CoordinateText(-139.75), "-139°45′00.00″");
  // 59.999″ rounds to the next minute, never to 60″.
  EXPECT_EQ(CoordinateText(35 + 59 / 60.0 + 59.999 / 3600), "36°00′00.00″");
  // 0.00001 × 3600 is 0.036 seconds, shown as 0.04, so the minus sign has to stand before zero
  // degrees.
  EXPECT_EQ(CoordinateText(-0.00001), "-0°00′00.04″");
  // A value that rounds to nothing loses its sign.
  EXPECT_EQ(CoordinateText(-0.000001), "0°00′00.00″");
  // What the table shows reads back within its hundredth of a second.
  const double v = 139.123456789;
  // Two decimals of a second are off by at most half a hundredth, which is 0.005 / 3600 degrees.
  EXPECT_NEAR(*ParseCoordinate(CoordinateText(v), 180), v, 0.005 / 3600);
}

TEST(ControlPointForm, ResidualsAndRmsFollowEveryChange) {
  FakePort port;
  ControlPointForm form(port, "scan.jpg", kSize);
  EXPECT_FALSE(form.Fit().Fitted());
  EXPECT_EQ(form.Summary(), "アフィン変換には有効な基準点が 3 点以上必要です（いまは 0 点）。");
  AddGrid(form);
  ASSERT_TRUE(form.Fit().Fitted());
  EXPECT_NEAR(form.Fit().rms, 0.0, 1e-6);
  // What rounds to nothing has no sign, and points that all fit have no worst.
  for (const ControlPointForm::Row& row : form.Rows()) {
    EXPECT_EQ(row.dx, "0.00");
    EXPECT_EQ(row.dy, "0.00");
    EXPECT_FALSE(row.worst);
  }
  EXPECT_EQ(form.Worst(), -1);
  EXPECT_EQ(form.Summary().find("最大"), std::string::npos) << form.Summary();

  // One point clicked 3 px off: it is the worst, and the RMS says so.
  ASSERT_TRUE(form.Move(4, 403, 300));
  // Only the pixel moved; the point keeps the place that belongs to (400, 300). While it is
  // enabled the fit bends towards it, so the error is shared among all five points and the RMS is
  // tested only against a lower bound.
  const ControlPointFit& fit = form.Fit();
  ASSERT_TRUE(fit.Fitted());
  EXPECT_EQ(fit.worst, 4);
  EXPECT_EQ(form.Worst(), 4);
  EXPECT_GT(fit.rms, 0.5);
  std::vector<ControlPointForm::Row> rows = form.Rows();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_TRUE(rows[4].worst);
  EXPECT_FALSE(rows[0].worst);
  EXPECT_EQ(rows[4].number, "5");
  EXPECT_EQ(rows[4].x, "403.0");
  EXPECT_EQ(rows[4].latitude, CoordinateText(Truth(400, 300).latitude));
  EXPECT_FALSE(rows[4].length.empty());
  EXPECT_NE(form.Summary().find("最大: 基準点 5"), std::string::npos) << form.Summary();

  // Switched off, it no longer pulls the fit: the others fit exactly, and
  // its own residual still tells how far off it is.
  form.SetEnabled(4, false);
  EXPECT_NEAR(form.Fit().rms, 0.0, 1e-6);
  EXPECT_EQ(form.Fit().enabled, 4);
  // The four other points give the exact mapping, so the whole shift, 403 - 400 = 3 pixels,
  // appears as this point's residual.
  EXPECT_NEAR(form.Fit().residuals[4].length, 3.0, 1e-6);
  EXPECT_NE(form.Fit().worst, 4);
  EXPECT_FALSE(form.Rows()[4].enabled);

  form.Remove(4);
  EXPECT_EQ(form.Points().size(), 4u);
  // Indices close up after each removal, so removing index 0 twice takes two different points and
  // leaves two of the four.
  form.Remove(0);
  form.Remove(0);
  EXPECT_FALSE(form.Fit().Fitted());
  // Without a fit there are no residuals, and the row shows empty cells rather than zeros.
  EXPECT_TRUE(form.Rows()[0].dx.empty());
  EXPECT_EQ(form.Summary(), "アフィン変換には有効な基準点が 3 点以上必要です（いまは 2 点）。");
}

// Residuals of a spline at its own points would be about zero and tell nothing, so each point is
// measured against a spline made from the others.
TEST(ControlPointForm, ASplineShowsLeaveOneOutErrors) {
  FakePort port;
  ControlPointForm form(port, "scan.jpg", kSize);
  AddGrid(form);
  form.Move(4, 403, 300);
  form.SetTransform(PointTransform::kThinPlateSpline);
  EXPECT_TRUE(form.ResidualsAreLeaveOneOut());
  ASSERT_TRUE(form.Fit().Fitted());
  // The spline runs through every point, yet the point off by 3 px is missed
  // by the spline of the others.
  EXPECT_GT(form.Fit().residuals[4].length, 2.0);
  EXPECT_NE(form.Summary().find("1点抜き誤差の RMS"), std::string::npos) << form.Summary();
}

TEST(ControlPointForm, PointsOffTheImageAreNotTaken) {
  FakePort port;
  ControlPointForm form(port, "scan.jpg", kSize);
  EXPECT_EQ(form.Add(-1, 10, 35.5, 139.1), -1);
  // The range includes both edges: y = 600.5 is refused on an image 600 high, while (800, 600) is
  // taken. That point gets index 0, so the two refused ones left nothing behind.
  EXPECT_EQ(form.Add(10, 600.5, 35.5, 139.1), -1);
  EXPECT_EQ(form.Add(800, 600, 35.5, 139.1), 0);
  EXPECT_FALSE(form.Move(0, 801, 10));
  EXPECT_EQ(form.Points()[0].pixelX, 800);
}

TEST(ControlPointForm, PointNearFindsTheNearestWithinTheRadius) {
  FakePort port;
  ControlPointForm form(port, "scan.jpg", kSize);
  form.Add(100, 100, 35.5, 139.1);
  form.Add(106, 100, 35.5, 139.2);
  // From x = 104 the points lie 4 and 2 pixels away, so the second wins; from 102 the distances
  // swap. At (100, 120) both are at least 20 away, beyond the radius of 5.
  EXPECT_EQ(form.PointNear(104, 100, 5), 1);
  EXPECT_EQ(form.PointNear(102, 100, 5), 0);
  EXPECT_EQ(form.PointNear(100, 120, 5), -1);
}

struct ProblemCase {
  const char* name;
  std::function<void(ControlPointForm&)> make;
  const char* words;
};

class Problems : public ::testing::TestWithParam<ProblemCase> {};

// Each case must show the same words twice, in the running summary and in the message from Finish.
// A form with a problem must reach neither Place nor Save.
TEST_P(Problems, AreToldAndFinishRefusesThem) {
  FakePort port;
  ControlPointForm form(port, "scan.jpg", kSize);
  GetParam().make(form);
  EXPECT_NE(form.Summary().find(GetParam().words), std::string::npos) << form.Summary();
  const ControlPointForm::Finished f = form.Finish();
  EXPECT_FALSE(f.placed);
  EXPECT_NE(f.message.find(GetParam().words), std::string::npos) << f.message;
  EXPECT_FALSE(port.placed);
  EXPECT_TRUE(port.saved.empty());
}

// The function at the end names each test after its case, so the names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, Problems,
    ::testing::Values(
        ProblemCase{"too_few_for_the_second_order",
                    [](ControlPointForm& f) {
                      // The grid has five points, one short of the six coefficients (1, x, y, x²,
                      // xy, y²) that a second-order polynomial needs for each coordinate.
                      AddGrid(f);
                      f.SetTransform(PointTransform::kPolynomial2);
                    },
                    "2次多項式変換には有効な基準点が 6 点以上必要です（いまは 5 点）。"},
        ProblemCase{"collinear_places",
                    [](ControlPointForm& f) {
                      // The pixels curve, with y = 100, 130, 220, 370, while latitude and
                      // longitude rise in equal steps. Only the places lie on a line, so this
                      // message cannot come from the pixel check.
                      for (int i = 0; i < 4; ++i) f.Add(100 + 100 * i, 100 + 30 * i * i, 35.5 + 0.01 * i, 139 + 0.01 * i);
                    },
                    "基準点の緯度・経度が一直線上に並んでいます。"},
        ProblemCase{"collinear_pixels",
                    [](ControlPointForm& f) {
                      // The reverse of the case above: the pixels run along a diagonal and the
                      // longitudes grow with the square of i.
                      for (int i = 0; i < 4; ++i) f.Add(100 + 100 * i, 100 + 100 * i, 35.5 + 0.01 * i, 139 + 0.01 * i * i);
                    },
                    "基準点が画像上で一直線上に並んでいます。"},
        ProblemCase{"a_point_off_the_image_from_a_file",
                    [](ControlPointForm& f) {
                      PointPlacement start;
                      start.points = {Truth(100, 100), Truth(700, 120), Truth(650, 500), Truth(120, 480)};
                      // Add would refuse x = 900 on an image 800 wide, but Start keeps the point
                      // and the problem is told afterwards. Index 2 is point 3 in the message,
                      // since the user's numbers start at one.
                      start.points[2].pixelX = 900;
                      f.Start(start);
                    },
                    "基準点 3 が画像（800 × 600 ﾋﾟｸｾﾙ）の外にあります。"},
        ProblemCase{"a_spline_through_one_pixel_twice",
                    [](ControlPointForm& f) {
                      AddGrid(f);
                      // This pixel is the same as that of the grid's fifth point, but its place
                      // differs, and a spline cannot pass through both. Add itself takes
                      // duplicates.
                      f.Add(400, 300, 35.0, 139.0);
                      f.SetTransform(PointTransform::kThinPlateSpline);
                    },
                    "基準点 5 と 6 が画像の同じ位置にあります。"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ControlPointForm, FinishPlacesTheImageAndKeepsThePointsBesideIt) {
  FakePort port;
  ControlPointForm form(port, "scan.jpg", kSize);
  AddGrid(form);
  form.SetTransform(PointTransform::kHelmert);
  const ControlPointForm::Finished f = form.Finish();
  ASSERT_TRUE(f.placed) << f.message;
  EXPECT_TRUE(f.warning.empty());
  EXPECT_EQ(f.placed->placement.transform, PointTransform::kHelmert);
  EXPECT_EQ(f.placed->placement.points, form.Points());
  // The port must receive the very placement that the caller gets back, transform and points
  // included.
  EXPECT_EQ(port.placed, f.placed->placement);
  EXPECT_EQ(port.saved, form.Points());
  // These corners come from port.frame, which shows that Finish reports the frame from Place.
  EXPECT_EQ(f.placed->corners, (GeoCorners{35.6, 139.0, 35.4, 139.3}));
  EXPECT_TRUE(f.placed->summary.starts_with("基準点 5 点（ヘルマート変換（相似）、RMS ")) << f.placed->summary;
  EXPECT_TRUE(f.placed->summary.ends_with(" ﾋﾟｸｾﾙ）")) << f.placed->summary;
}

TEST(ControlPointForm, APlacementRefusedOrPointsUnsavedAreTold) {
  FakePort port;
  port.frame = {std::nullopt, {}, "too large"};
  ControlPointForm form(port, "scan.jpg", kSize);
  AddGrid(form);
  ControlPointForm::Finished f = form.Finish();
  EXPECT_FALSE(f.placed);
  EXPECT_EQ(f.message, "基準点で位置合わせできません。\ntoo large");

  port.frame = {GeoCorners{35.6, 139.0, 35.4, 139.3}, {1000, 800}, {}};
  // A failed save is only a warning: the image is still placed. A failed placement, as above,
  // gives no result, yet the same form can be finished again.
  port.saveProblem = "read-only folder";
  f = form.Finish();
  ASSERT_TRUE(f.placed);
  EXPECT_NE(f.warning.find("read-only folder"), std::string::npos);
}

// Each block makes a new form on the same port, so whatever one block sets there stays in force
// until a later one changes it.
TEST(ControlPointForm, StartsWithThePointsGivenOrThoseBesideTheImage) {
  FakePort port;
  port.beside.points = {Truth(100, 100), Truth(700, 120), Truth(650, 500)};
  port.beside.from = "scan.jpg.points";
  {
    ControlPointForm form(port, "scan.jpg", kSize);
    EXPECT_EQ(form.Start(std::nullopt), "");
    EXPECT_EQ(port.askedBeside, fs::path("scan.jpg"));
    EXPECT_EQ(form.Points().size(), 3u);
    EXPECT_EQ(form.LoadedFrom(), fs::path("scan.jpg.points"));
    EXPECT_TRUE(form.Fit().Fitted());
  }
  {
    // The block above left scan.jpg here. Once cleared, a path that stays empty proves that given
    // points keep Start from looking beside the image.
    port.askedBeside.clear();
    ControlPointForm form(port, "scan.jpg", kSize);
    PointPlacement start{{Truth(1, 2), Truth(3, 400)}, PointTransform::kHelmert};
    EXPECT_EQ(form.Start(start), "");
    EXPECT_TRUE(port.askedBeside.empty());
    EXPECT_EQ(form.Points(), start.points);
    EXPECT_EQ(form.Transform(), PointTransform::kHelmert);
  }
  {
    port.beside = {};
    port.beside.problem = "line 3: a point needs five values";
    ControlPointForm form(port, "scan.jpg", kSize);
    EXPECT_EQ(form.Start(std::nullopt), "line 3: a point needs five values");
    EXPECT_TRUE(form.Points().empty());
  }
  {
    ControlPointForm form(port, "scan.jpg", kSize);
    AddGrid(form);
    port.chosen.problem = "not a points file";
    EXPECT_EQ(form.Load("other.points"), "not a points file");
    EXPECT_EQ(form.Points().size(), 5u);  // kept
    // Assigning the whole value also clears the problem set above. The points loaded replace the
    // five in the form and are not added to them.
    port.chosen = {{Truth(5, 5)}, {}, {}};
    EXPECT_EQ(form.Load("other.points"), "");
    EXPECT_EQ(form.Points().size(), 1u);
    EXPECT_EQ(form.LoadedFrom(), fs::path("other.points"));
  }
}

// Changed compares the form with its state after Start and keeps no mere flag of edits, so
// switching a point off and on again counts as no change.
TEST(ControlPointForm, ChangedSaysWhatACancelWouldLose) {
  FakePort port;
  port.beside.points = {Truth(100, 100), Truth(700, 120), Truth(650, 500)};
  ControlPointForm form(port, "scan.jpg", kSize);
  form.Start(std::nullopt);
  EXPECT_FALSE(form.Changed());
  form.SetEnabled(1, false);
  EXPECT_TRUE(form.Changed());
  form.SetEnabled(1, true);
  EXPECT_FALSE(form.Changed());
  form.SetTransform(PointTransform::kThinPlateSpline);
  EXPECT_TRUE(form.Changed());
  // The default transform goes back before the move, so that the last check does not rest on the
  // spline.
  form.SetTransform(kDefaultPointTransform);
  form.Move(0, 101, 100);
  EXPECT_TRUE(form.Changed());
}

// The divisor doubles with each step, 1, 2, 4, 8, and stays at 8 for larger steps such as 9.
TEST(ControlPointForm, ZoomStepsHalveTheScale) {
  EXPECT_EQ(ControlPointZoomDivisor(0), 1);
  EXPECT_EQ(ControlPointZoomDivisor(1), 2);
  EXPECT_EQ(ControlPointZoomDivisor(2), 4);
  EXPECT_EQ(ControlPointZoomDivisor(3), 8);
  EXPECT_EQ(ControlPointZoomDivisor(9), 8);
}

}  // namespace
}  // namespace tessel
