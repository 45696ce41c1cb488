// tessel-cli with images that carry their own georeference.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "gdal_fixtures.h"
#include "mapdata/mapheader.h"
#include "tessel/cli/export_command.h"
#include "tessel/cli/info_command.h"
#include "tessel/georef/georeference.h"
#include "tessel/res/strings.h"
#include "tests/support/bounded_child.h"
#include "tests/support/cli_call.h"
#include "tests/support/temp_folder.h"

namespace tessel::cli {
namespace {

using georeftest::FixtureImage;
using testsupport::CallCli;
using testsupport::CliResult;
using testsupport::RunProgram;
using testsupport::TempFolder;
namespace fs = std::filesystem;

// Reads the whole file and decodes its header for the tests' comparisons. A gtest ASSERT cannot be
// used in a function that returns a value, so a file that does not decode is reported by
// EXPECT_TRUE and a default header is returned. The caller then carries on without touching an
// empty optional.
mapdata::MapHeader HeaderOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  const std::optional<mapdata::MapHeader> h = mapdata::DecodeMapHeader(bytes);
  EXPECT_TRUE(h) << file;
  return h.value_or(mapdata::MapHeader{});
}

// The empty braces become a default istreambuf_iterator, which marks the end of the stream, so the
// vector takes everything from the first byte on. A file that cannot be opened gives an empty
// vector, not a failure.
std::vector<std::uint8_t> Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Gives each test four small images that differ in how they place themselves: north-up in degrees,
// projected, rotated, and without a georeference. TMPDIR belongs to the whole process, so SetUp
// saves it and TearDown puts it back.
class GeoreferencedImageOnTheCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    // The warped copies go to a folder of the test's own, so that what is
    // left behind is seen.
    const char* previous = std::getenv("TMPDIR");
    // The value is copied before setenv runs, because the pointer from getenv may no longer hold
    // the old text afterwards. A null pointer means the variable was not set, and previousTmp_
    // then stays empty.
    if (previous) previousTmp_ = previous;
    setenv("TMPDIR", tmp_.Path().c_str(), 1);
    FixtureImage degrees;
    // The order is GDAL's: x of the upper-left corner, pixel width, x shift per row, y of the
    // corner, y shift per column, pixel height. The height is negative because rows run south. The
    // fixture's default size of 40 by 30 pixels gives 139 + 40 × 0.01 = 139.4 for the east edge
    // and 36 − 30 × 0.005 = 35.85 for the south edge.
    degrees.transform = georeftest::GeoTransform{139.0, 0.01, 0.0, 36.0, 0.0, -0.005};
    degrees.system = "EPSG:4326";
    georeftest::MakeImage(dir_ / "degrees.tif", degrees);
    FixtureImage utm;
    // The same layout in metres: easting 500000 is the central meridian of a UTM zone, and 40 by
    // 30 pixels of 30 m cover 1200 m by 900 m.
    utm.transform = georeftest::GeoTransform{500000.0, 30.0, 0.0, 3950000.0, 0.0, -30.0};
    utm.system = "EPSG:32654";
    georeftest::MakeImage(dir_ / "utm.tif", utm);
    FixtureImage rotated = degrees;
    // Still in degrees, but with shear terms: 30 rows down move x by 0.03 degrees and 40 columns
    // across move y by 0.04. Such an image is no north-up rectangle, so its corners alone cannot
    // describe it.
    rotated.transform = georeftest::GeoTransform{139.0, 0.01, 0.001, 36.0, 0.001, -0.005};
    georeftest::MakeImage(dir_ / "rotated.tif", rotated);
    // Neither transform nor system is set, so nothing in this image or beside it says where it
    // lies.
    FixtureImage plain;
    plain.driver = "PNG";
    georeftest::MakeImage(dir_ / "plain.png", plain);
  }
  // A variable that was unset before is removed again, not set to an empty text, since programs
  // can tell the two apart. gtest runs this after a failed ASSERT in the test body too.
  void TearDown() override {
    if (previousTmp_) {
      setenv("TMPDIR", previousTmp_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  // Input images, temporary files and results have a folder each, so that a test can ask whether
  // tmp_ or out_ is empty without the fixture's own images getting in the way.
  TempFolder dir_;
  TempFolder tmp_;
  TempFolder out_;
  // Empty when TMPDIR was not set before the test, which is different from being set to an empty
  // text.
  std::optional<std::string> previousTmp_;
};

TEST_F(GeoreferencedImageOnTheCommandLine, AGeographicImageIsTheMapItsCornersWouldMake) {
  // Both exports write a map1.mbp, so each gets a folder of its own and the two files can be
  // compared.
  fs::create_directory(out_ / "own");
  const CliResult own = CallCli(RunExport, {"--image", Path("degrees.tif"), "--out-dir", (out_ / "own").string()});
  ASSERT_EQ(own.code, 0) << own.err;
  // A north-up image in EPSG:4326 already has the grid a map needs, so no message may speak of
  // warping.
  EXPECT_EQ(own.err.find("warp"), std::string::npos) << own.err;
  // The corners gdalinfo reports, typed.
  const georeftest::GdalInfo info = georeftest::RunGdalInfo(dir_ / "degrees.tif");
  std::ostringstream corners;
  // 17 significant digits carry a double through text and back unchanged. With the stream's
  // default of 6 the typed corners could differ in their last bits from the image's own, and the
  // files would no longer be equal byte for byte.
  corners.precision(17);
  // The option takes north, west, south, east, so y comes before x in both pairs.
  corners << info.upperLeftY << "," << info.upperLeftX << "," << info.lowerRightY << "," << info.lowerRightX;
  fs::create_directory(out_ / "typed");
  const CliResult typed = CallCli(RunExport, {"--image", Path("degrees.tif") + "@" + corners.str(), "--out-dir",
                                        (out_ / "typed").string()});
  ASSERT_EQ(typed.code, 0) << typed.err;
  EXPECT_EQ(Bytes(out_ / "own" / "map1.mbp"), Bytes(out_ / "typed" / "map1.mbp"));
  // Two equal files could still be wrong in the same way, so the header is also held against the
  // numbers SetUp chose.
  const mapdata::MapHeader h = HeaderOf(out_ / "own" / "map1.mbp");
  EXPECT_DOUBLE_EQ(h.north, 36.0);
  EXPECT_DOUBLE_EQ(h.west, 139.0);
}

// The typed corners lie far from the image's own 36 and 139, so the header shows which of the two
// was used.
TEST_F(GeoreferencedImageOnTheCommandLine, TypedCornersWinOverTheImagesOwn) {
  const CliResult r = CallCli(RunExport, {"--image", Path("degrees.tif") + "@10,20,9,21", "--out-dir", out_.Path().string()});
  ASSERT_EQ(r.code, 0) << r.err;
  const mapdata::MapHeader h = HeaderOf(out_ / "map1.mbp");
  EXPECT_DOUBLE_EQ(h.north, 10.0);
  EXPECT_DOUBLE_EQ(h.west, 20.0);
}

TEST_F(GeoreferencedImageOnTheCommandLine, AProjectedImageIsWarpedAndSaidSo) {
  // The corners the library plans for the image are what the written header must hold. The status
  // is asserted first, because the corners mean something only when a georeference was found.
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
  // The 40 by 30 image must still fit a single tile after warping.
  EXPECT_EQ(h.tilesAcross, 1);
  EXPECT_EQ(h.tilesDown, 1);
  EXPECT_TRUE(tmp_.Entries().empty()) << "a warped copy was left behind";
}

// The refusal has to name the image, give the reason and show how corners are typed. The same
// image is then exported with typed corners, which proves that the missing georeference was the
// sole obstacle.
TEST_F(GeoreferencedImageOnTheCommandLine, ImagesThatDoNotPlaceThemselvesAreRefused) {
  const struct {
    const char* image;
    const char* err;
  } cases[] = {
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
  // Two exports go to this folder and just the one with corners may make a map, so a second file
  // would mean that the refused run wrote something.
  EXPECT_FALSE(fs::exists(out_ / "map2.mbp"));
}

TEST_F(GeoreferencedImageOnTheCommandLine, InfoShowsTheGeoreference) {
  // Each part is looked for on its own in the output. The first row pins the whole text block,
  // with the south and east edges worked out from the image size; the JSON rows pin single fields,
  // where north appears as 36 without decimals.
  const struct {
    const char* image;
    bool json;
    std::vector<std::string> parts;
  } cases[] = {
      {"degrees.tif",
       false,
       {"georeference:\n  driver: GTiff\n  system: WGS 84 (EPSG:4326)\n  north: 36.000000000000\n  west: 139.000000000000\n"
        "  south: 35.850000000000\n  east: 139.400000000000\n  warp: no\n"}},
      {"degrees.tif", true, {"\"georeference\": {\"status\": \"found\"", "\"north\": 36,", "\"warp\": false"}},
      {"utm.tif", false, {"  system: WGS 84 / UTM zone 54N (EPSG:32654)\n", "  warp: yes, to latitude/longitude, "}},
      {"utm.tif", true, {"\"warp\": true", "\"warped_width\": "}},
      {"plain.png", false, {"georeference: none\n"}},
      {"rotated.tif", true, {"\"status\": \"found\"", "\"warp\": true"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {Path(c.image)};
    if (c.json) args.push_back("--json");
    const CliResult r = CallCli(RunInfo, args);
    // A failing exit code ends the test here, while the parts below are checked with EXPECT, so
    // that one run reports every part that is missing.
    ASSERT_EQ(r.code, 0) << r.err;
    for (const std::string& part : c.parts) EXPECT_NE(r.out.find(part), std::string::npos) << part << " in\n" << r.out;
  }
}

// What info calls not usable the export refuses, in the same words, naming
// the image; and what cannot be used is never shown as usable.
TEST_F(GeoreferencedImageOnTheCommandLine, InfoAndTheExportDecideAlike) {
  FixtureImage png;
  png.driver = "PNG";
  const std::string wgs84 =
      "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137,298.257223563]],"
      "PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.0174532925199433]]";
  // Writes a PNG with a world file and a .prj of the same stem, which is how GDAL finds them. The
  // six lines of the world file are the pixel width, two rotation terms, the pixel height, and x
  // and y of the centre of the upper-left pixel. The temporary streams close at the end of their
  // statements, so the files are complete when the commands read them.
  auto worldFile = [&](const char* name, const char* text) {
    georeftest::MakeImage(dir_ / (std::string(name) + ".png"), png);
    std::ofstream(dir_ / (std::string(name) + ".pgw")) << text;
    std::ofstream(dir_ / (std::string(name) + ".prj")) << wgs84;
  };
  worldFile("nan", "0.01\n0\n0\n-0.005\nnan\n35\n");
  worldFile("inf", "0.01\n0\n0\n-0.005\n139\ninf\n");
  // 1e308 is a finite double, so it passes the check that catches nan and inf and has to be caught
  // by the longitude range.
  worldFile("huge", "0.01\n0\n0\n-0.005\n1e308\n35\n");
  worldFile("zero", "0\n0\n0\n-0.005\n139\n35\n");
  worldFile("garbage_prj", "0.01\n0\n0\n-0.005\n139\n35\n");
  // Replaces the good .prj the lambda has just written. The grid stays valid, so the refusal must
  // come from the coordinate system.
  std::ofstream(dir_ / "garbage_prj.prj") << "no system";
  FixtureImage mercator;
  mercator.width = mercator.height = 100;
  // 100 rows of 400000 m reach 40,000,000 m south of the equator, about twice as far as the square
  // world of web Mercator, whose edge is near 20,037,508 m. The frame planned for it therefore
  // goes past the pole.
  mercator.transform = georeftest::GeoTransform{0.0, 10000.0, 0.0, 0.0, 0.0, -400000.0};
  mercator.system = "EPSG:3857";
  georeftest::MakeImage(dir_ / "mercator.tif", mercator);
  FixtureImage nosystem;
  nosystem.transform = georeftest::GeoTransform{139.0, 0.01, 0.0, 36.0, 0.0, -0.005};
  georeftest::MakeImage(dir_ / "nosystem.tif", nosystem);
  FixtureImage deep;
  deep.transform = georeftest::GeoTransform{500000.0, 30.0, 0.0, 3950000.0, 0.0, -30.0};
  deep.system = "EPSG:32654";
  // The grid and system are those of utm.tif, which is accepted, so the sample size is what makes
  // the difference.
  deep.sampleBits = 16;
  georeftest::MakeImage(dir_ / "deep.tif", deep);
  // For zero and garbage_prj the words begin with the path of the side file at fault, not of the
  // image, so the user learns which file to mend.
  const struct {
    const char* image;
    std::string words;
  } cases[] = {
      {"nan.png", "the image's georeference cannot place it on a map (its grid holds numbers that are not finite)"},
      {"inf.png", "the image's georeference cannot place it on a map (its grid holds numbers that are not finite)"},
      {"huge.png", "cannot place it on a map (it reaches longitude 1e+308, beyond -180 to 180)"},
      {"mercator.tif", "cannot place it on a map (it reaches latitude -90.07"},
      {"zero.png", Path("zero.pgw") + ": its pixel size is 0"},
      {"garbage_prj.png", Path("garbage_prj.prj") + ": not a coordinate system GDAL reads"},
      {"nosystem.tif", "the image's own tags give its grid but name no coordinate system"},
      {"deep.tif", "only images of 8-bit samples are (its samples are UInt16)"},
  };
  for (const auto& c : cases) {
    const CliResult info = CallCli(RunInfo, {Path(c.image)});
    // For info an unusable georeference is something to report, not an error: it exits with 0,
    // while the export below exits with 1 for the same image.
    EXPECT_EQ(info.code, 0) << info.err;
    EXPECT_NE(info.out.find("georeference: not usable: "), std::string::npos) << info.out;
    EXPECT_NE(info.out.find(c.words), std::string::npos) << c.words << " in\n" << info.out;
    EXPECT_EQ(info.out.find("warp:"), std::string::npos) << info.out;
    const CliResult exported = CallCli(RunExport, {"--image", Path(c.image), "--out-dir", out_.Path().string()});
    EXPECT_EQ(exported.code, 1) << c.image;
    // The image is named in front of the reason, even where the reason itself names a side file.
    EXPECT_NE(exported.err.find(Path(c.image) + ": "), std::string::npos) << exported.err;
    EXPECT_NE(exported.err.find(c.words), std::string::npos) << c.words << " in\n" << exported.err;
    EXPECT_EQ(exported.err.find("warping"), std::string::npos) << exported.err;
  }
  // Checked after the whole table has run: no refused export may leave a partial map behind.
  EXPECT_TRUE(out_.Entries().empty());
  EXPECT_TRUE(tmp_.Entries().empty());
}

// A file beside the image that GDAL would open with it and that would stop
// it for ever is refused, named, by info and the export alike.
TEST_F(GeoreferencedImageOnTheCommandLine, AFifoBesideTheImageIsRefusedNamed) {
  // Opening a FIFO to read blocks until someone opens it to write, and nobody does here. The .pgw
  // name makes it the world file of plain.png.
  ASSERT_EQ(::mkfifo((dir_ / "plain.pgw").c_str(), 0600), 0);
  // The commands run in a child with a limit of 20 seconds, so a blocked open fails this test
  // instead of hanging the whole run. A failed EXPECT in the child would not reach the parent, so
  // the lambda answers with exit codes.
  const testsupport::ChildCost cost = testsupport::RunInChild(
      [&] {
        const CliResult info = CallCli(RunInfo, {Path("plain.png")});
        if (info.code != 0 || info.out.find("georeference: not usable: " + Path("plain.pgw") + ": a pipe, not a file\n") ==
                                  std::string::npos) {
          return 10;
        }
        const CliResult exported = CallCli(RunExport, {"--image", Path("plain.png"), "--out-dir", out_.Path().string()});
        if (exported.code != 1 ||
            exported.err.find(Path("plain.png") + ": " + Path("plain.pgw") + ": a pipe, not a file") == std::string::npos) {
          return 11;
        }
        return 0;
      },
      20.0);
  EXPECT_TRUE(cost.finished) << cost.Describe() << " (exit 10: info, 11: export said something else)";
}

// A rotated image is warped as a projected one is, as it is read.
TEST_F(GeoreferencedImageOnTheCommandLine, ARotatedImageIsWarped) {
  const CliResult r = CallCli(RunExport, {"--image", Path("rotated.tif"), "--out-dir", out_.Path().string()});
  ASSERT_EQ(r.code, 0) << r.err;
  // The system is already latitude and longitude; the shear terms alone make the warp necessary.
  EXPECT_NE(r.err.find("rotated.tif is in WGS 84 (EPSG:4326); warping it to latitude/longitude as it is read"),
            std::string::npos)
      << r.err;
  const georef::Georeference planned = georef::ReadGeoreference(dir_ / "rotated.tif");
  const mapdata::MapHeader h = HeaderOf(out_ / "map1.mbp");
  // The header must hold the frame around the rotated image, not its origin: the upper-right
  // corner lies at 36 + 40 × 0.001 = 36.04, north of the 36 in the transform.
  EXPECT_NEAR(h.north, planned.corners.north, 1e-12);
  EXPECT_NEAR(h.west, planned.corners.west, 1e-12);
}

// An image whose warped frame is larger than a map file holds is a map all
// the same (nothing is warped before it is read): the export of the whole
// of it is refused for its size, a region of it is written.
TEST_F(GeoreferencedImageOnTheCommandLine, AWarpedImageLargerThanAMapFileIsCutByRegion) {
  FixtureImage tall;
  tall.width = 100;
  tall.height = 30;
  // Pixels 1000 m wide and 0.1 m high, starting 500 km west of the zone's central meridian. A line
  // of constant northing is not a line of constant latitude there, so the strip, 100 km long and 3
  // m high, slants across a frame with very many fine rows.
  tall.transform = georeftest::GeoTransform{0.0, 1000.0, 0.0, 3950000.0, 0.0, -0.1};
  tall.system = "EPSG:32654";
  georeftest::MakeImage(dir_ / "tall.tif", tall);
  const georef::Georeference planned = georef::ReadGeoreference(dir_ / "tall.tif");
  ASSERT_EQ(planned.status, georef::Status::kFound);
  // Guards the premise: if the planned frame fitted, the refusals below would test nothing.
  ASSERT_GT(planned.height, 32767);
  // Save and export are separate commands, so both are held to the same limit and the same
  // message.
  for (const bool save : {false, true}) {
    const CliResult r = save ? CallCli(RunSave, {"--image", Path("tall.tif"), "--output", (out_ / "tall.mbp").string()})
                          : CallCli(RunExport, {"--image", Path("tall.tif"), "--out-dir", out_.Path().string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(std::string(res::text::kRegionTooLarge)), std::string::npos) << r.err;
  }
  // A region that fits is warped and written.
  const CliResult part = CallCli(RunExport, {"--image", Path("tall.tif"), "--region", "0,0,240,240", "--out-dir",
                                       out_.Path().string()});
  EXPECT_EQ(part.code, 0) << part.err;
  EXPECT_TRUE(tmp_.Entries().empty());
}

// The warp writes nothing anywhere: a temporary folder that could not take
// a file changes nothing.
TEST_F(GeoreferencedImageOnTheCommandLine, TheWarpNeedsNoTemporaryFolder) {
  // Points at a folder that does not exist, in place of the one SetUp made. TearDown still
  // restores the value from before the test.
  setenv("TMPDIR", (tmp_ / "missing").c_str(), 1);
  const CliResult r = CallCli(RunExport, {"--image", Path("utm.tif"), "--out-dir", out_.Path().string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(out_ / "map1.mbp"));
  EXPECT_TRUE(tmp_.Entries().empty());
}

// GDAL is loaded only when a georeference is read, from beside the
// program's folder; a program without it says so and places nothing.
TEST_F(GeoreferencedImageOnTheCommandLine, TheProgramReadsGeoreferencesThroughItsModuleAndSaysWhenItIsMissing) {
  // Runs the built program as a process of its own, because a call inside the test binary would
  // not show how the program finds its module. The single quotes keep a path with spaces in one
  // piece for the shell.
  const CliResult found = RunProgram(TESSEL_CLI_PROGRAM, "info '" + Path("degrees.tif") + "'");
  EXPECT_EQ(found.code, 0) << found.out;
  EXPECT_NE(found.out.find("  system: WGS 84 (EPSG:4326)\n"), std::string::npos) << found.out;

  TempFolder alone;
  // The program sits in a bin folder one level down, so a search beside that folder stays inside
  // the temporary folder, where no module lies.
  fs::create_directory(alone / "bin");
  const fs::path copy = alone / "bin" / "tessel-cli";
  fs::copy_file(TESSEL_CLI_PROGRAM, copy);
  // Adds the owner's execute bit and leaves the copied permissions otherwise as they are.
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
