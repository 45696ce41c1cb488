// tessel-cli with GIS rasters and tile servers: each kind made by GDAL's own
// tools, a region exported, and its tiles held to what gdalwarp makes of the
// same area; info of each kind; the tile server's refusals; and the memory
// of an export from a raster of 100 000 × 100 000 pixels.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

#include <cpl_json.h>

#include "gdal_fixtures.h"
#include "mapdata/mapheader.h"
#include "mapdata/tile_bitmap.h"
#include "tessel/cli/export_command.h"
#include "tessel/cli/info_command.h"
#include "tests/support/bounded_child.h"
#include "tests/support/cli_call.h"
#include "tests/support/temp_folder.h"

namespace tessel::cli {
namespace {

using georeftest::FileText;
using georeftest::Photo;
using georeftest::Quoted;
using georeftest::RunGdalTool;
using testsupport::CallCli;
using testsupport::CliResult;
using testsupport::TempFolder;
namespace fs = std::filesystem;

mapdata::MapHeader HeaderOf(const fs::path& file) {
  const std::string bytes = FileText(file);
  const std::optional<mapdata::MapHeader> h =
      mapdata::DecodeMapHeader(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_TRUE(h) << file;
  return h.value_or(mapdata::MapHeader{});
}

// The frame tessel-cli info gives a file or a tile server.
struct Frame {
  int width = 0;
  int height = 0;
};
Frame FrameOf(const std::vector<std::string>& infoArgs) {
  std::vector<std::string> args = infoArgs;
  args.push_back("--json");
  const CliResult r = CallCli(RunInfo, args);
  EXPECT_EQ(r.code, 0) << r.err;
  CPLJSONDocument document;
  EXPECT_TRUE(document.LoadMemory(r.out)) << r.out;
  return {document.GetRoot().GetInteger("pixel_width"), document.GetRoot().GetInteger("pixel_height")};
}

// The gray levels the handheld shows of gdalwarp's picture of the grid that
// the header describes.
georeftest::RgbRaster GdalwarpGray(const std::string& source, const mapdata::MapHeader& h, const fs::path& out) {
  std::ostringstream command;
  command.precision(17);
  command << "gdalwarp -q -overwrite -t_srs EPSG:4326 -te " << h.west << " " << h.south << " " << h.east << " "
          << h.north << " -ts " << h.tilesAcross * 240 << " " << h.tilesDown * 240
          << " -r bilinear -dstalpha -of GTiff " << source << " " << Quoted(out);
  RunGdalTool(command.str());
  georeftest::RgbRaster r = georeftest::ReadRgb(out);
  for (std::uint32_t& p : r.pixels) p = std::uint32_t{mapdata::GrayscaleIndex(p)} * 0x010101u;
  return r;
}

// Over the pixels [0, width) × [0, height) of both.
double MeanDifference(const georeftest::RgbRaster& a, const georeftest::RgbRaster& b, int width, int height) {
  EXPECT_GE(a.width, width);
  EXPECT_GE(b.width, width);
  EXPECT_GE(a.height, height);
  EXPECT_GE(b.height, height);
  if (a.width < width || b.width < width || a.height < height || b.height < height || width * height == 0) return 1e9;
  double sum = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      sum += std::abs(static_cast<int>(a.At(x, y) & 0xFF) - static_cast<int>(b.At(x, y) & 0xFF));
    }
  }
  return sum / (static_cast<double>(width) * height);
}

// Exports in grayscale a region of 480 × 240 pixels from the middle of the
// frame (or, whole, the whole frame), and holds the tiles the handheld
// shows to gdalwarp's over the frame's pixels.
void ExpectExportLikeGdalwarp(const std::vector<std::string>& source, const std::string& gdalwarpSource,
                              const fs::path& dir, bool whole = false) {
  const Frame f = FrameOf(source);
  ASSERT_GE(f.width, whole ? 1 : 480);
  ASSERT_GE(f.height, whole ? 1 : 240);
  std::vector<std::string> args = source;
  if (!whole) {
    const int left = (f.width - 480) / 2;
    const int top = (f.height - 240) / 2;
    args.push_back("--region");
    args.push_back(std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(left + 480) + "," +
                   std::to_string(top + 240));
  }
  fs::create_directories(dir / "out");
  for (const std::string& a : {std::string("--colour"), std::string("gray"), std::string("--out-dir"),
                               (dir / "out").string(), std::string("--preview"), (dir / "out" / "preview.png").string()}) {
    args.push_back(a);
  }
  const CliResult r = CallCli(RunExport, args);
  ASSERT_EQ(r.code, 0) << r.err;
  const mapdata::MapHeader h = HeaderOf(dir / "out" / "map1.mbp");
  if (!whole) {
    EXPECT_EQ(h.tilesAcross, 2);
    EXPECT_EQ(h.tilesDown, 1);
  }
  const georeftest::RgbRaster ours = georeftest::ReadRgb(dir / "out" / "preview.png");
  const georeftest::RgbRaster theirs = GdalwarpGray(gdalwarpSource, h, dir / "gdalwarp.tif");
  EXPECT_LE(MeanDifference(ours, theirs, whole ? f.width : 480, whole ? f.height : 240), 1.0) << gdalwarpSource;
}

struct KindCase {
  const char* name;
  std::function<fs::path(const fs::path& dir)> make;
  const char* driver;
  std::string gdalwarpSource = "";  // options before the file, for gdalwarp
  // An image the program's decoder reads, which info describes as one.
  bool image = false;
};

constexpr georeftest::GeoTransform kUtm = {500000.0, 30.0, 0.0, 3950000.0, 0.0, -30.0};
constexpr georeftest::GeoTransform kDegrees = {139.0, 0.001, 0.0, 36.0, 0.0, -0.0008};

const KindCase kKinds[] = {
    {"geotiff",
     [](const fs::path& d) {
       georeftest::MakeImage(d / "utm.tif", Photo("GTiff", kUtm, "EPSG:32654", 700, 400));
       return d / "utm.tif";
     },
     "GTiff", "", true},
    {"world_file",
     [](const fs::path& d) {
       georeftest::FixtureImage f = Photo("PNG", kUtm, "", 700, 400);
       f.transform.reset();
       georeftest::MakeImage(d / "utm.png", f);
       std::ofstream(d / "utm.pgw") << "30\n0\n0\n-30\n500015\n3949985\n";
       georeftest::WritePrj(d / "utm.prj", "EPSG:32654");
       return d / "utm.png";
     },
     "PNG", "-s_srs EPSG:32654", true},
    {"ozi_map",
     [](const fs::path& d) {
       georeftest::FixtureImage f = Photo("PNG", kDegrees, "", 700, 400);
       f.transform.reset();
       georeftest::MakeImage(d / "sheet.png", f);
       std::ofstream(d / "sheet.map") << georeftest::OziMap("sheet.png", 700, 400, 36.0, 139.0, 35.68, 139.7);
       return d / "sheet.map";
     },
     "MAP"},
    {"kmz",
     [](const fs::path& d) {
       georeftest::FixtureImage f = Photo("JPEG", kDegrees, "", 700, 400);
       f.transform.reset();
       georeftest::MakeImage(d / "overlay.jpg", f);
       const std::string kml =
           "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><GroundOverlay><Icon><href>overlay.jpg</href></Icon>"
           "<LatLonBox><north>36</north><south>35.68</south><east>139.7</east><west>139</west></LatLonBox>"
           "</GroundOverlay></kml>";
       georeftest::WriteZip(d / "sheet.kmz", {{"doc.kml", kml}, {"overlay.jpg", FileText(d / "overlay.jpg")}});
       return d / "sheet.kmz";
     },
     "KMLSUPEROVERLAY"},
    {"mbtiles",
     [](const fs::path& d) {
       georeftest::MakeTiled(d, "MBTiles", d / "sheet.mbtiles");
       return d / "sheet.mbtiles";
     },
     "MBTiles"},
    {"geopackage",
     [](const fs::path& d) {
       georeftest::MakeTiled(d, "GPKG", d / "sheet.gpkg");
       return d / "sheet.gpkg";
     },
     "GPKG"},
    {"vrt",
     [](const fs::path& d) {
       georeftest::GeoTransform right = kUtm;
       right[0] += 350 * 30.0;
       georeftest::MakeImage(d / "left.tif", Photo("GTiff", kUtm, "EPSG:32654", 350, 400));
       georeftest::MakeImage(d / "right.tif", Photo("GTiff", right, "EPSG:32654", 350, 400));
       RunGdalTool("gdalbuildvrt -q " + Quoted(d / "mosaic.vrt") + " " + Quoted(d / "left.tif") + " " +
                   Quoted(d / "right.tif"));
       return d / "mosaic.vrt";
     },
     "VRT"},
};

class RasterKinds : public ::testing::TestWithParam<KindCase> {
 protected:
  TempFolder dir_;
};

// As the map file and as a joined image alike, info names the driver.
TEST_P(RasterKinds, ExportARegionLikeGdalwarp) {
  const KindCase& c = GetParam();
  const fs::path file = c.make(dir_.Path());
  const bool image = c.image;
  const std::vector<std::string> source = image ? std::vector<std::string>{"--image", file.string()}
                                                : std::vector<std::string>{file.string()};
  if (!image) {
    ExpectExportLikeGdalwarp(source, c.gdalwarpSource + " " + Quoted(file), dir_.Path());
    const CliResult info = CallCli(RunInfo, {file.string()});
    ASSERT_EQ(info.code, 0) << info.err;
    EXPECT_NE(info.out.find(std::string("driver: ") + c.driver + "\n"), std::string::npos) << info.out;
  }
  // Joined as an image without corners, the same tiles.
  fs::create_directories(dir_ / "joined");
  const Frame f = image ? Frame{} : FrameOf({file.string()});
  if (!image) {
    const std::string region = std::to_string((f.width - 480) / 2) + "," + std::to_string((f.height - 240) / 2) + "," +
                               std::to_string((f.width - 480) / 2 + 480) + "," + std::to_string((f.height - 240) / 2 + 240);
    const CliResult joined = CallCli(RunExport, {"--image", file.string(), "--region", region, "--colour", "gray",
                                           "--out-dir", (dir_ / "joined").string()});
    ASSERT_EQ(joined.code, 0) << joined.err;
    EXPECT_TRUE(FileText(dir_ / "joined" / "map1.mbp") == FileText(dir_ / "out" / "map1.mbp"));
  } else {
    // A world-file image placed by its own georeference and warped.
    const CliResult info = CallCli(RunInfo, {file.string(), "--json"});
    CPLJSONDocument document;
    ASSERT_TRUE(document.LoadMemory(info.out)) << info.out;
    const CPLJSONObject g = document.GetRoot().GetObj("georeference");
    ASSERT_TRUE(g.GetBool("warp")) << info.out;
    EXPECT_EQ(g.GetString("driver"), c.driver);
    const Frame warped{g.GetInteger("warped_width"), g.GetInteger("warped_height")};
    const int left = (warped.width - 480) / 2;
    const int top = (warped.height - 240) / 2;
    const std::string region =
        std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(left + 480) + "," + std::to_string(top + 240);
    const CliResult r = CallCli(RunExport, {"--image", file.string(), "--region", region, "--colour", "gray", "--out-dir",
                                      (dir_ / "joined").string(), "--preview", (dir_ / "joined" / "p.png").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const mapdata::MapHeader h = HeaderOf(dir_ / "joined" / "map1.mbp");
    const georeftest::RgbRaster ours = georeftest::ReadRgb(dir_ / "joined" / "p.png");
    EXPECT_LE(MeanDifference(ours, GdalwarpGray(c.gdalwarpSource + " " + Quoted(file), h, dir_ / "w.tif"), 480, 240),
              1.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Gdal, RasterKinds, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

class TileServerOnTheCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* previous = std::getenv("XDG_CACHE_HOME");
    if (previous) previousCache_ = previous;
    setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
    georeftest::MakeTiled(dir_.Path(), "MBTiles", dir_ / "sheet.mbtiles");
    server_ = std::make_unique<georeftest::TileServer>(dir_ / "sheet.mbtiles");
    // The area: the MBTiles' own frame.
    const CliResult info = CallCli(RunInfo, {(dir_ / "sheet.mbtiles").string(), "--json"});
    CPLJSONDocument document;
    ASSERT_TRUE(document.LoadMemory(info.out));
    const CPLJSONObject o = document.GetRoot();
    std::ostringstream area;
    area.precision(17);
    area << o.GetDouble("north") << "," << o.GetDouble("west") << "," << o.GetDouble("south") << ","
         << o.GetDouble("east");
    area_ = area.str();
  }
  void TearDown() override {
    if (previousCache_) {
      setenv("XDG_CACHE_HOME", previousCache_->c_str(), 1);
    } else {
      unsetenv("XDG_CACHE_HOME");
    }
  }
  std::vector<std::string> Tiles(const std::string& url) const {
    return {"--tiles", url, "--zoom", "14", "--geo-region", area_};
  }

  TempFolder dir_;
  std::unique_ptr<georeftest::TileServer> server_;
  std::string area_;
  std::optional<std::string> previousCache_;
};

// A tile server becomes a map: its tiles, fetched two at a time with the
// program's name and version, kept under $XDG_CACHE_HOME/Tessel/tiles, so
// that offline the same file is written.
TEST_F(TileServerOnTheCommandLine, BecomesAMapLikeGdalwarpOfItsTiles) {
  ExpectExportLikeGdalwarp(Tiles(server_->Template()), Quoted(dir_ / "sheet.mbtiles"), dir_.Path(), true);
  const georeftest::TileServer::Log asked = server_->Asked();
  EXPECT_GT(asked.requests, 0);
  EXPECT_LE(asked.mostOpen, 2);
  EXPECT_EQ(asked.agents, (std::vector<std::string>{"tessel-cli/1.0"}));
  EXPECT_TRUE(fs::is_directory(dir_ / "cache" / "Tessel" / "tiles"));

  // Offline, from the cache: the same file, nothing asked.
  std::vector<std::string> args = Tiles(server_->Template());
  for (const std::string& a : {std::string("--offline"), std::string("--colour"), std::string("gray"),
                               std::string("--out-dir"), (dir_ / "offline").string()}) {
    args.push_back(a);
  }
  fs::create_directories(dir_ / "offline");
  const CliResult r = CallCli(RunExport, args);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(FileText(dir_ / "offline" / "map1.mbp") == FileText(dir_ / "out" / "map1.mbp"));
  EXPECT_EQ(server_->Asked().requests, asked.requests);
}

TEST_F(TileServerOnTheCommandLine, RefusalsAreClear) {
  const struct {
    std::vector<std::string> args;
    int code;
    std::string words;
  } cases[] = {
      {{"--tiles", server_->Template(), "--geo-region", area_}, 2, "--tiles needs --zoom"},
      {{"--tiles", "ftp://x/{z}/{x}/{y}", "--zoom", "3"}, 2, "must start with http:// or https://"},
      {{"--tiles", "https://x/{z}/{x}/{y}/{s}.png", "--zoom", "3"}, 2, "names {s}"},
      {{"--tiles", server_->Template(), "--zoom", "16"}, 1,
       "its frame at zoom 16 would be 16777216 x 7927340 pixels, more than a map holds (1048576 x 1048576); give the "
       "area with --geo-region"},
      {Tiles(server_->RefusingTemplate(403)), 1,
       "the tile server answered HTTP 403 for http://127.0.0.1:" + std::to_string(server_->Port()) + "/status/403/14/"},
      {{(dir_ / "sheet.mbtiles").string(), "--zoom", "9"}, 1, "zoom 9 is not among its levels 12 to 14"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("--out-dir");
    args.push_back(dir_.Path().string());
    const CliResult r = CallCli(RunExport, args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.words), std::string::npos) << c.words << " in\n" << r.err;
  }
  EXPECT_FALSE(fs::exists(dir_ / "map1.mbp"));
}

TEST_F(TileServerOnTheCommandLine, InfoDescribesItWithoutFetching) {
  const CliResult r = CallCli(RunInfo, Tiles(server_->Template()));
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* part : {"kind: tile-server\n", "driver: WMS\n", "system: WGS 84 / Pseudo-Mercator (EPSG:3857)\n",
                           "warp: yes\n", "zoom_levels: 14\n"}) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part << " in\n" << r.out;
  }
  EXPECT_EQ(server_->Asked().requests, 0);
  const CliResult mb = CallCli(RunInfo, {(dir_ / "sheet.mbtiles").string()});
  EXPECT_NE(mb.out.find("zoom_levels: 12 to 14\nzoom: 14\n"), std::string::npos) << mb.out;
}

// A raster of 100 000 × 100 000 pixels (an MBTiles made by gdal_create,
// holding no tiles yet): the export of a region of 136 × 2 tiles costs, beyond
// what the program holds to describe the raster, GDAL's block cache
// (64 MiB), a band of rows of the region per row of tiles and the rows of
// tiles in conversion, never anything in proportion to the raster.
TEST(RasterMemory, AnExportFromAHugeRasterIsBounded) {
  TempFolder dir;
  const double res = 2 * 20037508.342789244 / (1 << 9) / 256;
  std::ostringstream command;
  command.precision(17);
  command << "gdal_create -of MBTiles -outsize 100000 100000 -bands 4 -ot Byte -a_srs EPSG:3857 -a_ullr "
          << -20037508.342789244 << " " << 20037508.342789244 << " " << -20037508.342789244 + 100000 * res << " "
          << 20037508.342789244 - 100000 * res << " -co TILE_FORMAT=PNG " << Quoted(dir / "huge.mbtiles");
  RunGdalTool(command.str());
  const Frame f = FrameOf({(dir / "huge.mbtiles").string()});
  ASSERT_GE(f.width, 90000);
  const std::string region = std::to_string(f.width - 32640) + "," + std::to_string(f.height - 480) + "," +
                             std::to_string(f.width) + "," + std::to_string(f.height);
  // The program itself, in a process of its own: GDAL's threads do not
  // survive a fork of a process that has used them.
  const std::string file = (dir / "huge.mbtiles").string();
  const std::string out = dir.Path().string();
  testsupport::ChildCost cost = testsupport::RunInChild(
      [&] {
        ::execl(TESSEL_CLI_PROGRAM, "tessel-cli", "export", file.c_str(), "--region", region.c_str(), "--out-dir",
                out.c_str(), static_cast<char*>(nullptr));
        return 127;
      },
      120.0);
  ASSERT_TRUE(cost.finished) << cost.Describe();
  EXPECT_EQ(HeaderOf(dir / "map1.mbp").tilesAcross, 136);
  if (!testsupport::MemoryIsMeasurable()) return;
  // What the program holds before it exports anything: itself, GDAL's
  // libraries and the raster's description.
  const testsupport::ChildCost idle = testsupport::RunInChild(
      [&] {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::execl(TESSEL_CLI_PROGRAM, "tessel-cli", "info", file.c_str(), static_cast<char*>(nullptr));
        return 127;
      },
      60.0);
  ASSERT_TRUE(idle.finished) << idle.Describe();
  cost.peakExtraKiB -= idle.peakExtraKiB;
  // 64 MiB of block cache, 64 MiB besides, and two rows of 136 tiles of
  // 240 × 240 pixels of 4 bytes; the raster itself would be 28 GiB.
  const long rowsOfTiles = 2L * 136 * 240 * 240 * 4 / 1024;
  EXPECT_LT(cost.peakExtraKiB, 64 * 1024 + 64 * 1024 + rowsOfTiles) << cost.Describe();
  RecordProperty("peak_kib", static_cast<int>(cost.peakExtraKiB));
}

}  // namespace
}  // namespace tessel::cli
