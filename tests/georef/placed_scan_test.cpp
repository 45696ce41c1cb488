// Scans placed by control points, made in the test by warping a known
// picture of the ground with a known affine and a known second-order
// transformation into the scan's pixels, with ten points whose pixels are
// off by up to half a pixel: the placed map's pixels against gdalwarp's with
// the same points (-order 1, -order 2, -tps), check points of the picture
// found where the map places them, the refusals, and the points of an
// OziExplorer .map read through GDAL.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "dataset_window.h"
#include "gdal_fixtures.h"
#include "tessel/georef/control_fit.h"
#include "tessel/georef/raster_dataset.h"
#include "tests/support/temp_folder.h"

namespace tessel::georef {
namespace {

namespace fs = std::filesystem;
using georeftest::FixtureImage;
using georeftest::Quoted;
using georeftest::MeanDifference;
using georeftest::ReadWindow;
using georeftest::RgbRaster;
using testsupport::TempFolder;

constexpr int kScanWidth = 800;
constexpr int kScanHeight = 600;
constexpr double kLat0 = 35.5;
constexpr double kLon0 = 139.0;

using Truth = std::function<std::pair<double, double>(double lat, double lon)>;

std::pair<double, double> Affine(double lat, double lon) {
  const double dl = lon - kLon0, dp = lat - kLat0;
  return {400 + 6000 * dl + 500 * dp, 300 + 400 * dl - 7000 * dp};
}
std::pair<double, double> SecondOrder(double lat, double lon) {
  const double dl = lon - kLon0, dp = lat - kLat0;
  const auto [x, y] = Affine(lat, lon);
  return {x + 20000 * dl * dl - 15000 * dl * dp + 10000 * dp * dp,
          y - 12000 * dl * dl + 20000 * dl * dp + 18000 * dp * dp};
}

// The latitude and longitude a truth puts on a pixel, by Newton's method
// from the affine part's inverse.
std::pair<double, double> Inverse(const Truth& truth, double x, double y) {
  double lat = kLat0, lon = kLon0;
  for (int i = 0; i < 30; ++i) {
    const auto [fx, fy] = truth(lat, lon);
    constexpr double h = 1e-7;
    const auto [ax, ay] = truth(lat, lon + h);
    const auto [bx, by] = truth(lat + h, lon);
    const double j11 = (ax - fx) / h, j12 = (bx - fx) / h, j21 = (ay - fy) / h, j22 = (by - fy) / h;
    const double det = j11 * j22 - j12 * j21;
    const double ex = x - fx, ey = y - fy;
    lon += (j22 * ex - j12 * ey) / det;
    lat += (-j21 * ex + j11 * ey) / det;
    if (std::hypot(ex, ey) < 1e-9) break;
  }
  return {lat, lon};
}

// The picture of the ground: smooth colours with some detail, or white
// paper with dark dots.
using Ground = std::function<georeftest::Rgb(double lat, double lon)>;
georeftest::Rgb Colours(double lat, double lon) {
  const double u = (lon - kLon0) * 2000, v = (lat - kLat0) * 2000;
  auto level = [](double t) { return static_cast<std::uint8_t>(std::lround(127.5 + 120 * std::sin(t))); };
  return {level(u * 0.9 + v * 0.3), level(v * 1.1 - u * 0.2 + 1), level((u + v) * 0.5 + std::sin(u * 0.3) * 2)};
}

// The check points: a grid of dots inside the control points' spread.
std::vector<std::pair<double, double>> CheckPoints(const Truth& truth) {
  std::vector<std::pair<double, double>> out;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 3; ++j) {
      out.push_back(Inverse(truth, 160 + i * 160.0, 150 + j * 150.0));
    }
  }
  return out;
}
// A dot's darkness falls off over this many degrees of latitude (the same
// length of longitude).
constexpr double kDotDegrees = 0.0003;

Ground Dots(const std::vector<std::pair<double, double>>& dots) {
  return [dots](double lat, double lon) {
    double ink = 0;
    const double c = std::cos(kLat0 * M_PI / 180);
    for (const auto& [la, lo] : dots) {
      const double du = (lon - lo) * c / kDotDegrees, dv = (lat - la) / kDotDegrees;
      ink += std::exp(-(du * du + dv * dv) / 2);
    }
    const auto v = static_cast<std::uint8_t>(std::lround(255 * (1 - std::min(1.0, ink))));
    return georeftest::Rgb{v, v, v};
  };
}

// The scan: each pixel's centre shows the ground where the truth puts it.
// A scan of the fixture's size in its default picture, for the tests that
// only need an image to place.
void MakeBlankScan(const fs::path& path) {
  FixtureImage scan;
  scan.driver = "PNG";
  scan.width = kScanWidth;
  scan.height = kScanHeight;
  georeftest::MakeImage(path, scan);
}

void MakeScan(const fs::path& path, const Truth& truth, const Ground& ground) {
  FixtureImage scan;
  scan.driver = "PNG";
  scan.width = kScanWidth;
  scan.height = kScanHeight;
  scan.colour = [&](int x, int y) {
    const auto [lat, lon] = Inverse(truth, x + 0.5, y + 0.5);
    return ground(lat, lon);
  };
  georeftest::MakeImage(path, scan);
}

// Ten points anywhere on the scan, or twelve spread over it as a user
// would pick them (four across, three down, each within 25 pixels of its
// place), their pixels off by up to half a pixel.
enum class Layout { kAnywhere, kSpread };
std::vector<ControlPoint> Points(const Truth& truth, Layout layout = Layout::kAnywhere, unsigned seed = 11) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> px(30, kScanWidth - 30), py(30, kScanHeight - 30), off(-0.5, 0.5),
      near(-25, 25);
  std::vector<ControlPoint> points;
  const int n = layout == Layout::kSpread ? 12 : 10;
  for (int i = 0; i < n; ++i) {
    double x = px(random), y = py(random);
    if (layout == Layout::kSpread) {
      x = 60 + (kScanWidth - 120) * (i % 4) / 3.0 + near(random);
      y = 60 + (kScanHeight - 120) * (i / 4) / 2.0 + near(random);
    }
    const auto [lat, lon] = Inverse(truth, x, y);
    points.push_back({x + off(random), y + off(random), lat, lon, true});
  }
  return points;
}

DatasetRequest Placed(const fs::path& scan, std::vector<ControlPoint> points, PointTransform transform) {
  DatasetRequest r;
  r.file = scan;
  r.placement = PointPlacement{std::move(points), transform};
  return r;
}

struct Case {
  const char* name;
  Truth truth;
  PointTransform transform;
  const char* gdalwarp;  // its option for the same transformation
};

class PlacedScans : public ::testing::TestWithParam<Case> {};

// What the map shows of the placed scan is what gdalwarp makes of it with
// the same points, read block by block as the view reads it and band by
// band as the export does.
TEST_P(PlacedScans, ReadLikeGdalwarpWithTheSamePoints) {
  const Case& c = GetParam();
  const TempFolder dir;
  const fs::path scan = dir / "scan.png";
  MakeScan(scan, c.truth, Colours);
  const std::vector<ControlPoint> points = Points(c.truth);
  OpenedDataset opened = OpenDataset(Placed(scan, points, c.transform));
  ASSERT_TRUE(opened.dataset) << opened.info.detail;
  const DatasetInfo& info = opened.info;
  EXPECT_TRUE(info.warped);
  EXPECT_EQ(info.origin, Origin::kControlPoints);
  EXPECT_EQ(info.sourceWidth, kScanWidth);
  // About the scan's own resolution.
  EXPECT_NEAR(info.width, 800, 200);

  std::ostringstream gcps;
  gcps.precision(17);
  for (const ControlPoint& p : points) gcps << " -gcp " << p.pixelX << " " << p.pixelY << " " << p.longitude << " " << p.latitude;
  georeftest::RunGdalTool("gdal_translate -q -of VRT" + gcps.str() + " -a_srs EPSG:4326 " + Quoted(scan) + " " +
                          Quoted(dir / "gcps.vrt"));
  std::ostringstream warp;
  warp.precision(17);
  const Corners& k = info.corners;
  warp << "gdalwarp -q -overwrite " << c.gdalwarp << " -t_srs EPSG:4326 -te " << k.west << " " << k.south << " "
       << k.east << " " << k.north << " -ts " << info.width << " " << info.height << " -r bilinear -dstalpha "
       << Quoted(dir / "gcps.vrt") << " " << Quoted(dir / "theirs.tif");
  georeftest::RunGdalTool(warp.str());
  const RgbRaster theirs = georeftest::ReadRgb(dir / "theirs.tif");
  const RgbRaster ours = ReadWindow(*opened.dataset, 0, 0, info.width, info.height);
  EXPECT_LE(MeanDifference(ours, theirs), 1.0);

  std::string why;
  std::unique_ptr<Dataset> bands = opened.dataset->Reopen(why, Dataset::Reading::kByBands);
  ASSERT_TRUE(bands) << why;
  EXPECT_LE(MeanDifference(ReadWindow(*bands, 0, 0, info.width, info.height), theirs), 1.0);
}

const Case kCases[] = {
    {"affine", Affine, PointTransform::kAffine, "-order 1"},
    {"second_order", SecondOrder, PointTransform::kPolynomial2, "-order 2"},
    {"spline_of_second_order", SecondOrder, PointTransform::kThinPlateSpline, "-tps"},
    {"spline_of_affine", Affine, PointTransform::kThinPlateSpline, "-tps"},
};
INSTANTIATE_TEST_SUITE_P(Gdal, PlacedScans, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct CheckCase {
  const char* name;
  Truth truth;
  PointTransform transform;
  // A spline runs through the points' noise, so only the least-squares
  // fits are held to the truth.
  bool againstTruth = true;
};

class CheckPointsOf : public ::testing::TestWithParam<CheckCase> {};

// Dots of the ground at known places, none of them a control point, lie in
// the placed map within half a pixel of where its corners put them (the
// placement's error, which the points' half a pixel of noise causes), and
// within a fifth of a pixel of where the fit puts them (the warp's own).
TEST_P(CheckPointsOf, LieWithinHalfAPixelOfTheirPlace) {
  const CheckCase& c = GetParam();
  const TempFolder dir;
  const fs::path scan = dir / "dots.png";
  const std::vector<std::pair<double, double>> dots = CheckPoints(c.truth);
  MakeScan(scan, c.truth, Dots(dots));
  const std::vector<ControlPoint> points = Points(c.truth, Layout::kSpread);
  const PointFitResult fitted = FitPoints(points, c.transform, kScanWidth, kScanHeight);
  ASSERT_TRUE(fitted.model);
  const OpenedDataset opened = OpenDataset(Placed(scan, points, c.transform));
  ASSERT_TRUE(opened.dataset) << opened.info.detail;
  const DatasetInfo& info = opened.info;
  const Corners& k = info.corners;
  const RgbRaster map = ReadWindow(*opened.dataset, 0, 0, info.width, info.height);
  for (const auto& [lat, lon] : dots) {
    // Where the map's corners put the dot, in pixels from its top-left corner.
    const double fx = info.width * (lon - k.west) / (k.east - k.west);
    const double fy = info.height * (k.north - lat) / (k.north - k.south);
    // The dot's centre of ink, over a window around that place.
    double sum = 0, sx = 0, sy = 0;
    constexpr int kReach = 8;
    for (int y = static_cast<int>(fy) - kReach; y <= static_cast<int>(fy) + kReach; ++y) {
      for (int x = static_cast<int>(fx) - kReach; x <= static_cast<int>(fx) + kReach; ++x) {
        ASSERT_TRUE(x >= 0 && y >= 0 && x < info.width && y < info.height);
        const double ink = 255.0 - (map.At(x, y) & 0xFF);
        sum += ink;
        sx += ink * (x + 0.5);
        sy += ink * (y + 0.5);
      }
    }
    ASSERT_GT(sum, 1000.0) << "no dot near " << fx << ", " << fy;
    const double mx = sx / sum, my = sy / sum;
    if (c.againstTruth) {
      EXPECT_LE(std::hypot(mx - fx, my - fy), 0.5) << lat << " " << lon;
    }
    // Where the fit puts the dot: the map shows at a place what the fit
    // gives for it, so the dot, at the truth's pixel t of the scan, shows
    // where the fit gives t; the fit is off from the truth by e there, so
    // that place is (to the first order of e) the truth's of t - e.
    const auto [tx, ty] = c.truth(lat, lon);
    const auto [ex, ey] = fitted.model->Pixel(lat, lon);
    const auto [gLat, gLon] = Inverse(c.truth, 2 * tx - ex, 2 * ty - ey);
    const double gx = info.width * (gLon - k.west) / (k.east - k.west);
    const double gy = info.height * (k.north - gLat) / (k.north - k.south);
    // The warp approximates the transformer along its rows to an eighth of
    // a pixel, as gdalwarp does.
    EXPECT_LE(std::hypot(mx - gx, my - gy), 0.2) << lat << " " << lon;
  }
}

const CheckCase kCheckCases[] = {
    {"affine", Affine, PointTransform::kAffine},
    {"second_order", SecondOrder, PointTransform::kPolynomial2},
    {"spline_of_affine", Affine, PointTransform::kThinPlateSpline, false},
};
INSTANTIATE_TEST_SUITE_P(Placed, CheckPointsOf, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The similarity places a scan that is only turned and scaled, through the
// first order at its corners.
TEST(Similarity, PlacesATurnedScan) {
  const TempFolder dir;
  const fs::path scan = dir / "turned.png";
  const double c0 = std::cos(kLat0 * M_PI / 180);
  const Truth turned = [c0](double lat, double lon) {
    const double u = (lon - kLon0) * c0, w = -(lat - kLat0);
    return std::pair{400 + 7000 * std::cos(0.2) * u - 7000 * std::sin(0.2) * w,
                     300 + 7000 * std::sin(0.2) * u + 7000 * std::cos(0.2) * w};
  };
  MakeScan(scan, turned, Colours);
  std::vector<ControlPoint> points;
  for (const auto& [x, y] : {std::pair{100.0, 100.0}, {700.0, 500.0}}) {
    const auto [lat, lon] = Inverse(turned, x, y);
    points.push_back({x, y, lat, lon, true});
  }
  const OpenedDataset opened = OpenDataset(Placed(scan, points, PointTransform::kHelmert));
  ASSERT_TRUE(opened.dataset) << opened.info.detail;
  // Its frame holds the scan's corners.
  const Corners& k = opened.info.corners;
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {800.0, 0.0}, {0.0, 600.0}, {800.0, 600.0}}) {
    const auto [lat, lon] = Inverse(turned, x, y);
    EXPECT_GE(lat, k.south - 1e-6);
    EXPECT_LE(lat, k.north + 1e-6);
    EXPECT_GE(lon, k.west - 1e-6);
    EXPECT_LE(lon, k.east + 1e-6);
  }
}

// The user's points win over what the image says itself.
TEST(Placement, TakesThePlaceOfTheImagesOwnGeoreference) {
  const TempFolder dir;
  FixtureImage own = georeftest::Photo("PNG", {10.0, 0.01, 0.0, 50.0, 0.0, -0.01}, "EPSG:4326", kScanWidth, kScanHeight);
  georeftest::MakeImage(dir / "own.png", own);
  std::ofstream(dir / "own.pgw") << "0.01\n0\n0\n-0.01\n10.005\n49.995\n";
  const OpenedDataset opened = OpenDataset(Placed(dir / "own.png", Points(Affine), PointTransform::kAffine));
  ASSERT_TRUE(opened.dataset) << opened.info.detail;
  EXPECT_NEAR((opened.info.corners.north + opened.info.corners.south) / 2, kLat0, 0.05);
  EXPECT_NEAR((opened.info.corners.west + opened.info.corners.east) / 2, kLon0, 0.1);
}

struct Refused {
  const char* name;
  std::function<void(std::vector<ControlPoint>&)> change;
  PointTransform transform;
  const char* words;
};

class Refusals : public ::testing::TestWithParam<Refused> {};

TEST_P(Refusals, NameTheProblem) {
  const Refused& c = GetParam();
  const TempFolder dir;
  MakeBlankScan(dir / "scan.png");
  std::vector<ControlPoint> points = Points(Affine);
  c.change(points);
  const OpenedDataset opened = OpenDataset(Placed(dir / "scan.png", points, c.transform));
  EXPECT_FALSE(opened.dataset);
  EXPECT_EQ(opened.info.status, Status::kBadControlPoints);
  EXPECT_NE(opened.info.detail.find(c.words), std::string::npos) << opened.info.detail;
}

const Refused kRefused[] = {
    {"too_few", [](auto& p) { p.resize(5); }, PointTransform::kPolynomial2, "needs at least 6 control points"},
    {"collinear",
     [](auto& p) {
       for (std::size_t i = 0; i < p.size(); ++i) {
         p[i].latitude = kLat0 + 0.001 * static_cast<double>(i);
         p[i].longitude = kLon0 + 0.002 * static_cast<double>(i);
       }
     },
     PointTransform::kAffine, "lie on one line on the earth"},
    {"off_the_image", [](auto& p) { p[3].pixelY = kScanHeight + 2; }, PointTransform::kAffine,
     "point 4 (pixel"},
};
INSTANTIATE_TEST_SUITE_P(Table, Refusals, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Placement, PlacesImagesOnly) {
  const TempFolder dir;
  georeftest::MakeImage(dir / "tiles.tif", georeftest::Photo("GTiff", {10.0, 0.01, 0.0, 50.0, 0.0, -0.01}, "EPSG:4326"));
  georeftest::RunGdalTool("gdal_translate -q -of VRT " + Quoted(dir / "tiles.tif") + " " + Quoted(dir / "tiles.vrt"));
  const OpenedDataset opened = OpenDataset(Placed(dir / "tiles.vrt", Points(Affine), PointTransform::kAffine));
  EXPECT_EQ(opened.info.status, Status::kBadControlPoints);
  EXPECT_NE(opened.info.detail.find("not a .vrt file"), std::string::npos) << opened.info.detail;
}

std::string OziPoint(int n, double x, double y, double lat, double lon) {
  char text[200];
  const double alat = std::fabs(lat), alon = std::fabs(lon);
  std::snprintf(text, sizeof text, "Point%02d,xy,%5d,%5d,in, deg,%4d,%8.4f,%c,%4d,%8.4f,%c, grid,   ,           ,           ,N\r\n",
                n, static_cast<int>(x), static_cast<int>(y), static_cast<int>(alat), (alat - std::floor(alat)) * 60,
                lat < 0 ? 'S' : 'N', static_cast<int>(alon), (alon - std::floor(alon)) * 60, lon < 0 ? 'W' : 'E');
  return text;
}

// An Ozi .map as OziExplorer writes it for the scan, with the given points.
std::string OziMapText(const std::vector<std::string>& points) {
  std::string m = "OziExplorer Map Data File Version 2.2\r\nscan\r\nscan.png\r\n1 ,Map Code,\r\nWGS 84,WGS 84,   0.0000,"
                  "   0.0000,WGS 84\r\nReserved 1\r\nReserved 2\r\nMagnetic Variation,,,E\r\nMap Projection,Latitude/"
                  "Longitude,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No\r\n";
  for (const std::string& p : points) m += p;
  return m + "Projection Setup,,,,,,,,,,\r\nMap Feature = MF ; Map Comment = MM\r\nIWH,Map Image Width/Height,800,600\r\n";
}

TEST(OziMap, PointsAreReadThroughGdal) {
  const TempFolder dir;
  MakeBlankScan(dir / "scan.png");
  // Four points that no grid fits exactly: GDAL gives them as they are (its
  // minutes have four decimals).
  std::ofstream(dir / "bent.map", std::ios::binary)
      << OziMapText({OziPoint(1, 10, 20, 35.55, 138.95), OziPoint(2, 790, 15, 35.56, 139.05),
                     OziPoint(3, 20, 580, 35.45, 138.96), OziPoint(4, 400, 300, 35.501, 139.002)});
  const OziPoints bent = ReadOziPoints(dir / "bent.map");
  ASSERT_EQ(bent.problem, "");
  EXPECT_EQ(bent.width, kScanWidth);
  EXPECT_EQ(bent.height, kScanHeight);
  ASSERT_EQ(bent.points.size(), 4u);
  EXPECT_EQ(bent.points[1].pixelX, 790);
  EXPECT_EQ(bent.points[1].pixelY, 15);
  EXPECT_NEAR(bent.points[1].latitude, 35.56, 1e-6);
  EXPECT_NEAR(bent.points[1].longitude, 139.05, 1e-6);
  EXPECT_NEAR(bent.points[3].latitude, 35.501, 1e-6);

  // Three that a grid fits: GDAL gives the grid, read at the corners.
  std::ofstream(dir / "grid.map", std::ios::binary)
      << OziMapText({OziPoint(1, 0, 0, 35.6, 138.9), OziPoint(2, 800, 0, 35.6, 139.1), OziPoint(3, 0, 600, 35.4, 138.9)});
  const OziPoints grid = ReadOziPoints(dir / "grid.map");
  ASSERT_EQ(grid.problem, "");
  ASSERT_EQ(grid.points.size(), 4u);
  EXPECT_EQ(grid.points[3].pixelX, 800);
  EXPECT_EQ(grid.points[3].pixelY, 600);
  EXPECT_NEAR(grid.points[3].latitude, 35.4, 1e-9);
  EXPECT_NEAR(grid.points[3].longitude, 139.1, 1e-9);

  std::ofstream(dir / "notes.map") << "not a map\n";
  EXPECT_NE(ReadOziPoints(dir / "notes.map").problem, "");
  EXPECT_NE(ReadOziPoints(dir / "missing.map").problem, "");
}

}  // namespace
}  // namespace tessel::georef
