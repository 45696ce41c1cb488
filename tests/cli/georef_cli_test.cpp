// tessel-cli with images that carry their own georeference.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "gdal_fixtures.h"
#include "mapdata/mapheader.h"
#include "tessel/cli/export_command.h"
#include "tessel/cli/info_command.h"
#include "tessel/georef/georeference.h"
#include "tests/support/cli_call.h"
#include "tests/support/temp_folder.h"

namespace tessel::cli {
namespace {

using georeftest::FixtureImage;
using testsupport::CallCli;
using testsupport::CliResult;
using testsupport::TempFolder;
namespace fs = std::filesystem;

mapdata::MapHeader HeaderOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  const std::optional<mapdata::MapHeader> h = mapdata::DecodeMapHeader(bytes);
  EXPECT_TRUE(h) << file;
  return h.value_or(mapdata::MapHeader{});
}

std::vector<std::uint8_t> Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class GeoreferencedImageOnTheCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    // The warped copies go to a folder of the test's own, so that what is
    // left behind is seen.
    const char* previous = std::getenv("TMPDIR");
    if (previous) previousTmp_ = previous;
    setenv("TMPDIR", tmp_.Path().c_str(), 1);
    FixtureImage degrees;
    degrees.transform = georeftest::GeoTransform{139.0, 0.01, 0.0, 36.0, 0.0, -0.005};
    degrees.system = "EPSG:4326";
    georeftest::MakeImage(dir_ / "degrees.tif", degrees);
    FixtureImage utm;
    utm.transform = georeftest::GeoTransform{500000.0, 30.0, 0.0, 3950000.0, 0.0, -30.0};
    utm.system = "EPSG:32654";
    georeftest::MakeImage(dir_ / "utm.tif", utm);
    FixtureImage rotated = degrees;
    rotated.transform = georeftest::GeoTransform{139.0, 0.01, 0.001, 36.0, 0.001, -0.005};
    georeftest::MakeImage(dir_ / "rotated.tif", rotated);
    FixtureImage plain;
    plain.driver = "PNG";
    georeftest::MakeImage(dir_ / "plain.png", plain);
  }
  void TearDown() override {
    if (previousTmp_) {
      setenv("TMPDIR", previousTmp_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  TempFolder dir_;
  TempFolder tmp_;
  TempFolder out_;
  std::optional<std::string> previousTmp_;
};

TEST_F(GeoreferencedImageOnTheCommandLine, AGeographicImageIsTheMapItsCornersWouldMake) {
  fs::create_directory(out_ / "own");
  const CliResult own = CallCli(RunExport, {"--image", Path("degrees.tif"), "--out-dir", (out_ / "own").string()});
  ASSERT_EQ(own.code, 0) << own.err;
  EXPECT_EQ(own.err.find("warp"), std::string::npos) << own.err;
  // The corners gdalinfo reports, typed.
  const georeftest::GdalInfo info = georeftest::RunGdalInfo(dir_ / "degrees.tif");
  std::ostringstream corners;
  corners.precision(17);
  corners << info.upperLeftY << "," << info.upperLeftX << "," << info.lowerRightY << "," << info.lowerRightX;
  fs::create_directory(out_ / "typed");
  const CliResult typed = CallCli(RunExport, {"--image", Path("degrees.tif") + "@" + corners.str(), "--out-dir",
                                        (out_ / "typed").string()});
  ASSERT_EQ(typed.code, 0) << typed.err;
  EXPECT_EQ(Bytes(out_ / "own" / "map1.mbp"), Bytes(out_ / "typed" / "map1.mbp"));
  const mapdata::MapHeader h = HeaderOf(out_ / "own" / "map1.mbp");
  EXPECT_DOUBLE_EQ(h.north, 36.0);
  EXPECT_DOUBLE_EQ(h.west, 139.0);
}

TEST_F(GeoreferencedImageOnTheCommandLine, TypedCornersWinOverTheImagesOwn) {
  const CliResult r = CallCli(RunExport, {"--image", Path("degrees.tif") + "@10,20,9,21", "--out-dir", out_.Path().string()});
  ASSERT_EQ(r.code, 0) << r.err;
  const mapdata::MapHeader h = HeaderOf(out_ / "map1.mbp");
  EXPECT_DOUBLE_EQ(h.north, 10.0);
  EXPECT_DOUBLE_EQ(h.west, 20.0);
}

TEST_F(GeoreferencedImageOnTheCommandLine, AProjectedImageIsWarpedAndSaidSo) {
  const georef::Georeference planned = georef::ReadGeoreference(dir_ / "utm.tif");
  ASSERT_EQ(planned.status, georef::Status::kFound);
  const fs::path saved = out_ / "utm.mbp";
  const CliResult r = CallCli(RunSave, {"--image", Path("utm.tif"), "--output", saved.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("utm.tif is in WGS 84 / UTM zone 54N (EPSG:32654); warping it to latitude/longitude"),
            std::string::npos)
      << r.err;
  const mapdata::MapHeader h = HeaderOf(saved);
  EXPECT_NEAR(h.north, planned.corners.north, 1e-12);
  EXPECT_NEAR(h.west, planned.corners.west, 1e-12);
  EXPECT_EQ(h.tilesAcross, 1);
  EXPECT_EQ(h.tilesDown, 1);
  EXPECT_TRUE(tmp_.Entries().empty()) << "a warped copy was left behind";
}

TEST_F(GeoreferencedImageOnTheCommandLine, ImagesThatDoNotPlaceThemselvesAreRefused) {
  const struct {
    const char* image;
    const char* err;
  } cases[] = {
      {"rotated.tif", "rotated.tif: the image's georeference is rotated or sheared"},
      {"plain.png", "plain.png: the image has no georeference of its own"},
  };
  for (const auto& c : cases) {
    const CliResult r = CallCli(RunExport, {"--image", Path(c.image), "--out-dir", out_.Path().string()});
    EXPECT_EQ(r.code, 1) << c.image;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("FILE@NORTH,WEST,SOUTH,EAST"), std::string::npos) << r.err;
    // With corners the same image is a map.
    EXPECT_EQ(CallCli(RunExport, {"--image", Path(c.image) + "@36,139,35,140", "--out-dir", out_.Path().string()}).code,
              0);
  }
  EXPECT_FALSE(fs::exists(out_ / "map2.mbp"));
}

TEST_F(GeoreferencedImageOnTheCommandLine, InfoShowsTheGeoreference) {
  const struct {
    const char* image;
    bool json;
    std::vector<std::string> parts;
  } cases[] = {
      {"degrees.tif",
       false,
       {"georeference:\n  system: WGS 84 (EPSG:4326)\n  north: 36.000000000000\n  west: 139.000000000000\n"
        "  south: 35.850000000000\n  east: 139.400000000000\n  warp: no\n"}},
      {"degrees.tif", true, {"\"georeference\": {\"status\": \"found\"", "\"north\": 36,", "\"warp\": false"}},
      {"utm.tif", false, {"  system: WGS 84 / UTM zone 54N (EPSG:32654)\n", "  warp: yes, to latitude/longitude, "}},
      {"utm.tif", true, {"\"warp\": true", "\"warped_width\": "}},
      {"plain.png", false, {"georeference: none\n"}},
      {"rotated.tif", true, {"\"status\": \"rotated\"", "\"reason\": \"the image's georeference is rotated"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {Path(c.image)};
    if (c.json) args.push_back("--json");
    const CliResult r = CallCli(RunInfo, args);
    ASSERT_EQ(r.code, 0) << r.err;
    for (const std::string& part : c.parts) EXPECT_NE(r.out.find(part), std::string::npos) << part << " in\n" << r.out;
  }
}

// The program as installed: stdout and stderr of `program args...`.
CliResult RunProgram(const fs::path& program, const std::string& args) {
  const std::string command = "'" + program.string() + "' " + args + " 2>&1";
  CliResult r{-1, {}, {}};
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  const int status = ::pclose(pipe);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// GDAL is loaded only when a georeference is read, from beside the
// program's folder; a program without it says so and places nothing.
TEST_F(GeoreferencedImageOnTheCommandLine, TheProgramReadsGeoreferencesThroughItsModuleAndSaysWhenItIsMissing) {
  const CliResult found = RunProgram(TESSEL_CLI_PROGRAM, "info '" + Path("degrees.tif") + "'");
  EXPECT_EQ(found.code, 0) << found.out;
  EXPECT_NE(found.out.find("  system: WGS 84 (EPSG:4326)\n"), std::string::npos) << found.out;

  TempFolder alone;
  fs::create_directory(alone / "bin");
  const fs::path copy = alone / "bin" / "tessel-cli";
  fs::copy_file(TESSEL_CLI_PROGRAM, copy);
  fs::permissions(copy, fs::perms::owner_exec, fs::perm_options::add);
  const CliResult info = RunProgram(copy, "info '" + Path("degrees.tif") + "'");
  EXPECT_NE(info.out.find("the georeference module cannot be loaded"), std::string::npos) << info.out;
  const CliResult exported = RunProgram(copy, "export --image '" + Path("degrees.tif") + "' --out-dir '" + out_.Path().string() + "'");
  EXPECT_EQ(exported.code, 1) << exported.out;
  EXPECT_NE(exported.out.find("the georeference module cannot be loaded"), std::string::npos) << exported.out;
  // Typed corners need no module.
  EXPECT_EQ(RunProgram(copy, "export --image '" + Path("degrees.tif") + "@36,139,35,140' --out-dir '" +
                                 out_.Path().string() + "'")
                .code,
            0);
}

}  // namespace
}  // namespace tessel::cli
