// tessel-cli with scans placed by control points: export --gcps
// [--transform], info --gcps, their refusals, and the fit shown without GDAL.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "gdal_fixtures.h"
#include "mapdata/mapheader.h"
#include "tessel/cli/export_command.h"
#include "tessel/cli/info_command.h"
#include "tests/support/cli_call.h"
#include "tests/support/temp_folder.h"

namespace tessel::cli {
namespace {

using testsupport::CallCli;
using testsupport::CliResult;
using testsupport::RunProgram;
using testsupport::TempFolder;
namespace fs = std::filesystem;

// A scan of 600 × 400 pixels of about 0.15° × 0.08° near 35.5° N 139° E,
// turned a little, and eight points of it, written as a georeferencer does.
std::pair<double, double> Pixel(double lat, double lon) {
  const double dl = lon - 139.0, dp = lat - 35.5;
  return {300 + 4000 * dl + 300 * dp, 200 + 200 * dl - 4900 * dp};
}

std::string PointsText(int count, bool collinear = false, double off = 0.25) {
  std::string text = "mapX,mapY,pixelX,pixelY,enable\n";
  const double places[8][2] = {{35.53, 138.95}, {35.53, 139.05}, {35.47, 138.95}, {35.47, 139.05},
                               {35.5, 139.0},   {35.52, 138.98}, {35.48, 139.03}, {35.51, 139.04}};
  for (int i = 0; i < count; ++i) {
    double lat = places[i][0], lon = places[i][1];
    if (collinear) {
      lat = 35.47 + 0.008 * i;
      lon = 138.95 + 0.012 * i;
    }
    const auto [x, y] = Pixel(lat, lon);
    char line[200];
    // Off by `off` pixels (a quarter unless told), alternately.
    std::snprintf(line, sizeof line, "%.9f,%.9f,%.4f,%.4f,1\n", lon, lat, x + (i % 2 ? off : -off), -y);
    text += line;
  }
  return text;
}

class PointsOnTheCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    georeftest::FixtureImage scan;
    scan.driver = "PNG";
    scan.width = 600;
    scan.height = 400;
    scan.colour = georeftest::PhotoColour;
    georeftest::MakeImage(dir_ / "scan.png", scan);
    Write("scan.points", PointsText(8));
  }
  void Write(const char* name, const std::string& text) { std::ofstream(dir_ / name, std::ios::binary) << text; }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  CliResult Export(std::vector<std::string> more) {
    std::vector<std::string> args = {"--image", Path("scan.png"), "--out-dir", out_.Path().string()};
    args.insert(args.end(), more.begin(), more.end());
    return CallCli(RunExport, args);
  }

  TempFolder dir_;
  TempFolder out_;
};

TEST_F(PointsOnTheCommandLine, ExportPlacesTheScanByItsPoints) {
  for (const char* transform : {"helmert", "affine", "poly2", "tps"}) {
    const CliResult r = Export({"--gcps", Path("scan.points"), "--transform", transform, "--yes"});
    ASSERT_EQ(r.code, 0) << transform << ": " << r.err;
    EXPECT_NE(r.err.find("placed by the control points of " + Path("scan.points")), std::string::npos) << r.err;
    std::ifstream in(out_ / "map1.mbp", std::ios::binary);
    const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    const std::optional<mapdata::MapHeader> h = mapdata::DecodeMapHeader(bytes);
    ASSERT_TRUE(h);
    // The map's edges are those of the scan's corners (to the fit's error,
    // a pixel or two for the similarity, which this scan is not).
    double north = -90, west = 180, south = 90, east = -180;
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {600.0, 0.0}, {0.0, 400.0}, {600.0, 400.0}}) {
      const double lon = 139.0 + ((x - 300) * 4900 + (y - 200) * 300) / (4000.0 * 4900 + 300 * 200);
      const double lat = 35.5 + ((x - 300) * 200 - (y - 200) * 4000) / (4000.0 * 4900 + 300 * 200);
      north = std::max(north, lat);
      south = std::min(south, lat);
      west = std::min(west, lon);
      east = std::max(east, lon);
    }
    constexpr double kPixels = 2.0 / 4000;
    EXPECT_NEAR(h->north, north, kPixels) << transform;
    EXPECT_NEAR(h->west, west, kPixels) << transform;
    // The export widens the region to whole tiles to the east and south.
    EXPECT_LE(h->south, south + kPixels) << transform;
    EXPECT_GE(h->south, south - 240.0 / 4900 - kPixels) << transform;
    EXPECT_GE(h->east, east - kPixels) << transform;
    EXPECT_LE(h->east, east + 240.0 / 4000 + kPixels) << transform;
  }
  const CliResult affine = Export({"--gcps", Path("scan.points"), "--yes"});
  EXPECT_NE(affine.err.find("(affine transformation, 8 points, RMS 0."), std::string::npos) << affine.err;
}

TEST_F(PointsOnTheCommandLine, InfoShowsEveryTransformationsResiduals) {
  const CliResult r = CallCli(RunInfo, {Path("scan.png"), "--gcps", Path("scan.points")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("control_points:\n  file: " + Path("scan.points") + "\n  points: 8, 8 switched on\n"),
            std::string::npos)
      << r.out;
  for (const char* line : {"  helmert: similarity (Helmert) transformation, 8 points, RMS ",
                           "  affine: affine transformation, 8 points, RMS 0.18", "  poly2: second-order polynomial",
                           "  tps: thin-plate spline transformation, 8 points, leave-one-out RMS ",
                           "    point     pixel_x     pixel_y       latitude      longitude        dx        dy  "
                           "residual  on\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
  // Its own georeference is not looked at.
  EXPECT_EQ(r.out.find("georeference"), std::string::npos);
  const CliResult json = CallCli(RunInfo, {Path("scan.png"), "--gcps", Path("scan.points"), "--json"});
  EXPECT_NE(json.out.find("\"affine\": {\"fitted\": true, \"residual_kind\": \"residual\", \"rms\": 0.18"),
            std::string::npos)
      << json.out;

  // Points that fit exactly leave residuals of a tiny size and either sign:
  // they read as zero, never "-0.000".
  Write("exact.points", PointsText(8, false, 0.0));
  const CliResult exact = CallCli(RunInfo, {Path("scan.png"), "--gcps", Path("exact.points")});
  ASSERT_EQ(exact.code, 0) << exact.err;
  EXPECT_NE(exact.out.find("     0.000     0.000     0.000  yes"), std::string::npos) << exact.out;
  EXPECT_EQ(exact.out.find("-0.000"), std::string::npos) << exact.out;

  Write("few.points", PointsText(5));
  const CliResult few = CallCli(RunInfo, {Path("scan.png"), "--gcps", Path("few.points")});
  ASSERT_EQ(few.code, 0) << few.err;
  EXPECT_NE(few.out.find("  poly2: not fitted: the second-order polynomial transformation needs at least 6 control "
                         "points switched on; 5 are\n"),
            std::string::npos)
      << few.out;
}

struct Refusal {
  const char* name;
  std::string points;  // the file's text
  std::vector<std::string> more;
  int code;
  const char* words;
};

class Refusals : public PointsOnTheCommandLine, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refusals, SayWhy) {
  const Refusal& c = GetParam();
  Write("these.points", c.points);
  std::vector<std::string> more = {"--gcps", Path("these.points")};
  more.insert(more.end(), c.more.begin(), c.more.end());
  const CliResult r = Export(more);
  EXPECT_EQ(r.code, c.code) << r.err;
  EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(out_ / "map1.mbp"));
}

const Refusal kRefusals[] = {
    {"too_few", PointsText(2), {}, 1, "the affine transformation needs at least 3 control points switched on; 2 are"},
    {"too_few_for_the_second_order", PointsText(5), {"--transform", "poly2"}, 1, "needs at least 6"},
    {"collinear", PointsText(8, true), {}, 1, "lie on one line on the earth"},
    {"off_the_image", "mapX,mapY,pixelX,pixelY,enable\n139,35.5,10,-10,1\n139.1,35.5,700,-10,1\n139,35.4,10,-300,1\n",
     {}, 1, "point 2 (pixel 700.00, 10.00) lies outside the image, which is 600 x 400 pixels"},
    {"malformed", "mapX,mapY,pixelX,pixelY,enable\n139,35.5,10\n", {}, 1, "these.points: line 2: a point needs"},
    {"unknown_transform", PointsText(8), {"--transform", "cubic"}, 2, "--transform is helmert, affine, poly2 or tps"},
};
INSTANTIATE_TEST_SUITE_P(Table, Refusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PointsOnTheCommandLine, OptionsBelongToTheirImage) {
  const CliResult alone = CallCli(RunExport, {"--gcps", Path("scan.points")});
  EXPECT_EQ(alone.code, 2);
  EXPECT_NE(alone.err.find("--gcps places the --image before it"), std::string::npos) << alone.err;
  const CliResult cornered = CallCli(RunExport, {"--image", Path("scan.png") + "@36,139,35,140", "--gcps", Path("scan.points")});
  EXPECT_EQ(cornered.code, 2);
  EXPECT_NE(cornered.err.find("--gcps places an image given without corners"), std::string::npos) << cornered.err;
  const CliResult loose = CallCli(RunExport, {"--image", Path("scan.png"), "--transform", "tps"});
  EXPECT_EQ(loose.code, 2);
  EXPECT_NE(loose.err.find("--transform follows the --gcps of its --image"), std::string::npos) << loose.err;
  const CliResult map = CallCli(RunInfo, {Path("scan.points"), "--gcps", Path("scan.points")});
  EXPECT_EQ(map.code, 1);
  EXPECT_NE(map.err.find("--gcps describes the control points of an image"), std::string::npos) << map.err;
}

// An Ozi .map names its points itself; one of another image's size is
// refused.
TEST_F(PointsOnTheCommandLine, AnOziMapGivesThePoints) {
  Write("scan.map", georeftest::OziMap("scan.png", 600, 400, 35.53, 138.95, 35.47, 139.05));
  const CliResult info = CallCli(RunInfo, {Path("scan.png"), "--gcps", Path("scan.map")});
  ASSERT_EQ(info.code, 0) << info.err;
  EXPECT_NE(info.out.find("  points: 4, 4 switched on\n"), std::string::npos) << info.out;
  EXPECT_EQ(Export({"--gcps", Path("scan.map")}).code, 0);
  georeftest::FixtureImage small;
  small.driver = "PNG";
  small.width = 300;
  small.height = 200;
  georeftest::MakeImage(dir_ / "small.png", small);
  Write("other.map", georeftest::OziMap("small.png", 300, 200, 35.53, 138.95, 35.47, 139.05));
  const CliResult other = CallCli(RunInfo, {Path("scan.png"), "--gcps", Path("other.map")});
  EXPECT_EQ(other.code, 1);
  EXPECT_NE(other.err.find("other.map: it calibrates an image of 300 x 200 pixels, not one of 600 x 400"),
            std::string::npos)
      << other.err;
}

// The fit needs no GDAL: a program without its module shows the residuals,
// and only the warp is refused.
TEST_F(PointsOnTheCommandLine, TheFitIsShownWithoutTheGdalModule) {
  TempFolder alone;
  fs::create_directory(alone / "bin");
  const fs::path copy = alone / "bin" / "tessel-cli";
  fs::copy_file(TESSEL_CLI_PROGRAM, copy);
  const CliResult info = RunProgram(copy, "info '" + Path("scan.png") + "' --gcps '" + Path("scan.points") + "'");
  EXPECT_EQ(info.code, 0) << info.out;
  EXPECT_NE(info.out.find("  affine: affine transformation, 8 points, RMS 0.18"), std::string::npos) << info.out;
  const CliResult exported = RunProgram(copy, "export --image '" + Path("scan.png") + "' --gcps '" +
                                                  Path("scan.points") + "' --out-dir '" + out_.Path().string() + "'");
  EXPECT_EQ(exported.code, 1) << exported.out;
  EXPECT_NE(exported.out.find("the georeference module cannot be loaded"), std::string::npos) << exported.out;
}

}  // namespace
}  // namespace tessel::cli
