// Every kind of raster read through GDAL, each made in the test by GDAL's
// own tools: opened, a window of its frame read, and the pixels held to
// what `gdalwarp -t_srs EPSG:4326 -te … -ts … -r bilinear` makes of the same
// area; its frame held to where gdalinfo places it; and the refusals.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

#include <gdal_priv.h>

#include "dataset_window.h"
#include "gdal_fixtures.h"
#include "tessel/georef/raster_dataset.h"
#include "tests/support/bounded_child.h"
#include "tests/support/temp_folder.h"

namespace tessel::georef {
namespace {

using georeftest::FileText;
using georeftest::FixtureImage;
using georeftest::kMercator;
using georeftest::MakeTiled;
using georeftest::OziMap;
using georeftest::Photo;
using georeftest::GeoTransform;
using georeftest::Quoted;
using georeftest::MeanDifference;
using georeftest::ReadWindow;
using georeftest::RgbRaster;
using georeftest::RunGdalTool;
using testsupport::TempFolder;
namespace fs = std::filesystem;

// Holds what OpenDataset gives to GDAL's own command line tools. A table of kinds makes each
// raster in a temporary folder, opens it, and compares windows of it with gdalwarp's picture of
// the same degrees and its corners with gdalinfo's. A second table makes rasters that must be
// refused and opens them in a child process, because a mistake there could wait for ever on a
// pipe. The other tests cover zoom levels, areas, a tile server on the local machine with its
// cache and prefetching, the checking of tile addresses and the choice of cache folder. Fixtures,
// cached tiles and gdalwarp's output share the test's folder.
constexpr const char* kUtmSystem = "EPSG:32654";
// 400 × 300 pixels of 30 m in UTM zone 54N, near 35.7° N 141° E.
constexpr GeoTransform kUtm = {500000.0, 30.0, 0.0, 3950000.0, 0.0, -30.0};
// 400 × 300 pixels of 0.001° × 0.0008° from 36° N 139° E.
constexpr GeoTransform kDegrees = {139.0, 0.001, 0.0, 36.0, 0.0, -0.0008};
// Puts the tile cache beside the raster, inside the test's own folder, so that runs neither share
// tiles nor touch the user's cache. Zoom and area are left for the caller to set.
DatasetRequest Request(const fs::path& file) {
  DatasetRequest r;
  r.file = file;
  r.tiles.cacheFolder = file.parent_path() / "cache";
  r.tiles.userAgent = "tessel-test/1.0";
  return r;
}

// gdalwarp's picture of the same window: its edges in degrees, its size.
RgbRaster Theirs(const std::string& source, const DatasetInfo& info, int x, int y, int w, int h, const fs::path& out) {
  const Corners& c = info.corners;
  // The window's edges are its share of the frame's: in a 400 pixel frame from 139° to 139.4°, x =
  // 100 and w = 200 give 139.1° and 139.3°. Rows count down from the north, so latitudes are
  // subtracted.
  const double west = c.west + (c.east - c.west) * x / info.width;
  const double east = c.west + (c.east - c.west) * (x + w) / info.width;
  const double north = c.north - (c.north - c.south) * y / info.height;
  const double south = c.north - (c.north - c.south) * (y + h) / info.height;
  std::ostringstream command;
  // Seventeen significant digits carry a double through text unchanged. The stream's usual six
  // would turn 139.123456 into 139.123, nearly half a pixel off at 0.001° a pixel.
  command.precision(17);
  // The source goes in as it is, so callers quote the path themselves and may put options before
  // it. gdalwarp's -te takes west, south, east, north, another order than that of Corners.
  command << "gdalwarp -q -overwrite -t_srs EPSG:4326 -te " << west << " " << south << " " << east << " " << north
          << " -ts " << w << " " << h << " -r bilinear -dstalpha -of GTiff " << source << " " << Quoted(out);
  RunGdalTool(command.str());
  return georeftest::ReadRgb(out);
}

// Written beside the test's files when they differ, to be looked at.
void Save(const RgbRaster& r, const fs::path& path) {
  GDALAllRegister();
  // GDAL's PNG driver makes files only by copying a dataset, so the pixels are first put into one
  // in memory.
  GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
  std::unique_ptr<GDALDataset> ds(mem->Create("", r.width, r.height, 3, GDT_Byte, nullptr));
  for (int b = 0; b < 3; ++b) {
    std::vector<std::uint8_t> plane(r.pixels.size());
    // A pixel is packed with red highest: 0x123456 shifted by 16, 8 and 0 bits and cut to a byte
    // gives 0x12, 0x34 and 0x56. GDAL counts bands from 1, hence b + 1 below.
    for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<std::uint8_t>(r.pixels[i] >> (16 - 8 * b));
    if (ds->GetRasterBand(b + 1)->RasterIO(GF_Write, 0, 0, r.width, r.height, plane.data(), r.width, r.height,
                                             GDT_Byte, 0, 0) != CE_None) return;
  }
  // The copy is owned by a temporary that is destroyed at the end of the statement, which closes
  // the dataset and so completes the file.
  std::unique_ptr<GDALDataset>(GetGDALDriverManager()->GetDriverByName("PNG")->CreateCopy(path.c_str(), ds.get(), FALSE,
                                                                                         nullptr, nullptr, nullptr));
}

// One kind of raster: make writes its files into the folder and returns the one to open, and the
// other fields say what the opened dataset must report and what the GDAL tools need to see the
// same picture.
struct KindCase {
  const char* name;
  std::function<fs::path(const fs::path& dir)> make;
  // False in the rows made from kDegrees, whose pixels already lie along latitude and longitude
  // and are kept as they are. It also chooses which corner checks the test applies.
  bool warped;
  const char* driver;
  // The test also compares this whole string with the level 13 option, to set the request's zoom
  // and to place the raster, so a row for another level needs those places changed too.
  std::string gdalwarpOptions = "";  // before the source
  // The system GDAL does not find itself (a world file's .prj), for gdalwarp
  // and gdalinfo.
  const char* sourceSystem = nullptr;
};

const KindCase kKinds[] = {
    {"geotiff_projected",
     [](const fs::path& d) {
       georeftest::MakeImage(d / "utm.tif", Photo("GTiff", kUtm, kUtmSystem));
       return d / "utm.tif";
     },
     true, "GTiff"},
    {"geotiff_degrees",
     [](const fs::path& d) {
       georeftest::MakeImage(d / "degrees.tif", Photo("GTiff", kDegrees, "EPSG:4326"));
       return d / "degrees.tif";
     },
     false, "GTiff"},
    {"geotiff_with_overviews",
     [](const fs::path& d) {
       georeftest::MakeImage(d / "utm.tif", Photo("GTiff", kUtm, kUtmSystem));
       // Adds copies at a half and a quarter of the size, 200 × 150 and 100 × 75, to the raster of
       // the row above that has none; the picture must match gdalwarp's all the same.
       RunGdalTool("gdaladdo -q -r average " + Quoted(d / "utm.tif") + " 2 4");
       return d / "utm.tif";
     },
     true, "GTiff"},
    {"world_file_projected",
     [](const fs::path& d) {
       FixtureImage f = Photo("PNG", kUtm, "");
       // Without this the image would carry its own placement; now the world file written below is
       // what places it.
       f.transform.reset();
       georeftest::MakeImage(d / "utm.png", f);
       // A world file gives the centre of the top-left pixel where a GeoTransform gives its outer
       // corner, so half of 30 m is added to 500000 and taken from 3950000.
       std::ofstream(d / "utm.pgw") << "30\n0\n0\n-30\n500015\n3949985\n";
       georeftest::WritePrj(d / "utm.prj", kUtmSystem);
       return d / "utm.png";
     },
     true, "PNG", "-s_srs EPSG:32654", kUtmSystem},
    {"ozi_map",
     [](const fs::path& d) {
       FixtureImage f = Photo("PNG", kDegrees, "");
       f.transform.reset();
       georeftest::MakeImage(d / "sheet.png", f);
       // The corners follow from kDegrees: 400 × 0.001 is 0.4° east of 139, and 300 × 0.0008 is
       // 0.24° south of 36. The image is named by a Windows path that does not exist here, so it
       // has to be found beside the map.
       std::ofstream(d / "sheet.map") << OziMap("C:\\maps\\sheet.png", 400, 300, 36.0, 139.0, 35.76, 139.4);
       return d / "sheet.map";
     },
     false, "MAP"},
    {"kmz_ground_overlay",
     [](const fs::path& d) {
       FixtureImage f = Photo("JPEG", kDegrees, "");
       f.transform.reset();
       georeftest::MakeImage(d / "overlay.jpg", f);
       const std::string kml =
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>"
           "<GroundOverlay><name>sheet</name><Icon><href>files/overlay.jpg</href></Icon><LatLonBox><north>36</north>"
           "<south>35.76</south><east>139.4</east><west>139</west><rotation>0</rotation></LatLonBox></GroundOverlay>"
           "</Document></kml>\n";
       // The image's name in the archive must be the href in doc.kml, folder included, or the
       // overlay has no picture.
       georeftest::WriteZip(d / "sheet.kmz", {{"doc.kml", kml}, {"files/overlay.jpg", FileText(d / "overlay.jpg")}});
       return d / "sheet.kmz";
     },
     false, "KMLSUPEROVERLAY"},
    {"kmz_super_overlay",
     [](const fs::path& d) {
       georeftest::MakeImage(d / "degrees.tif", Photo("GTiff", kDegrees, "EPSG:4326"));
       // Cuts the raster into a pyramid of tiles, unlike the single image of the row before; PNG
       // tiles keep the pixels without loss.
       RunGdalTool("gdal_translate -q -of KMLSUPEROVERLAY -co FORMAT=PNG " + Quoted(d / "degrees.tif") + " " +
                   Quoted(d / "super.kmz"));
       return d / "super.kmz";
     },
     false, "KMLSUPEROVERLAY"},
    {"mbtiles",
     [](const fs::path& d) {
       MakeTiled(d, "MBTiles", d / "sheet.mbtiles");
       return d / "sheet.mbtiles";
     },
     true, "MBTiles"},
    {"mbtiles_lower_zoom",
     [](const fs::path& d) {
       MakeTiled(d, "MBTiles", d / "sheet.mbtiles");
       return d / "sheet.mbtiles";
     },
     true, "MBTiles", "-oo ZOOM_LEVEL=13"},
    {"geopackage",
     [](const fs::path& d) {
       MakeTiled(d, "GPKG", d / "sheet.gpkg");
       return d / "sheet.gpkg";
     },
     true, "GPKG"},
    {"vrt_mosaic",
     [](const fs::path& d) {
       GeoTransform right = kUtm;
       // Moves the right half to 506000, where the 200 pixels of 30 m of the left half end, so
       // that the two make up the 400 × 300 raster of kUtm without a gap.
       right[0] += 200 * 30.0;
       georeftest::MakeImage(d / "left.tif", Photo("GTiff", kUtm, kUtmSystem, 200, 300));
       georeftest::MakeImage(d / "right.tif", Photo("GTiff", right, kUtmSystem, 200, 300));
       RunGdalTool("gdalbuildvrt -q " + Quoted(d / "mosaic.vrt") + " " + Quoted(d / "left.tif") + " " +
                   Quoted(d / "right.tif"));
       return d / "mosaic.vrt";
     },
     true, "VRT"},
    {"geopdf",
     [](const fs::path& d) {
       georeftest::MakeImage(d / "degrees.tif", Photo("GTiff", kDegrees, "EPSG:4326"));
       RunGdalTool("gdal_translate -q -of PDF " + Quoted(d / "degrees.tif") + " " + Quoted(d / "sheet.pdf"));
       return d / "sheet.pdf";
     },
     false, "PDF"},
};

class Kinds : public ::testing::TestWithParam<KindCase> {
 protected:
  // Each case gets a folder of its own, as the fixture is made anew for each. Being a member, it
  // outlives the datasets the test body opens in it.
  TempFolder dir_;
};

TEST_P(Kinds, ReadLikeGdalwarpWhereGdalinfoPlacesThem) {
  const KindCase& c = GetParam();
  const fs::path file = c.make(dir_.Path());
  DatasetRequest request = Request(file);
  // gdalwarp is told the level by its option and OpenDataset by the request; both must name the
  // same one or two different pictures would be compared.
  if (c.gdalwarpOptions == "-oo ZOOM_LEVEL=13") request.zoom = 13;
  const OpenedDataset opened = OpenDataset(request);
  ASSERT_TRUE(opened.dataset) << opened.info.detail;
  const DatasetInfo& info = opened.info;
  EXPECT_EQ(info.status, Status::kFound);
  EXPECT_EQ(info.driver, c.driver);
  EXPECT_EQ(info.warped, c.warped);
  // Keeps the windows below, half the frame each way, at 20 pixels or more, so that a frame shrunk
  // to almost nothing cannot pass.
  ASSERT_GT(info.width, 40);
  ASSERT_GT(info.height, 40);

  // The middle half of the frame, and a window over its top-left corner.
  const int w = info.width / 2;
  const int h = info.height / 2;
  // For a 400 × 300 frame the windows are 200 × 150 at (100, 75) and at (0, 0). Their x differs,
  // and it names gdalwarp's output, so the second does not overwrite the first.
  for (const auto& [x, y] : {std::pair{info.width / 4, info.height / 4}, std::pair{0, 0}}) {
    const RgbRaster ours = ReadWindow(*opened.dataset, x, y, w, h);
    const RgbRaster theirs =
        Theirs(c.gdalwarpOptions + " " + Quoted(file), info, x, y, w, h, dir_ / ("warped" + std::to_string(x) + ".tif"));
    // A mean is compared because two warpers may round a pixel differently; a frame shifted
    // against gdalwarp's would show over the whole window.
    EXPECT_LE(MeanDifference(ours, theirs), 1.0) << c.name << " at " << x << "," << y;
    // TESSEL_TEST_KEEP names a folder that must already exist, as Save does not make it.
    if (MeanDifference(ours, theirs) > 1.0 && std::getenv("TESSEL_TEST_KEEP")) {
      Save(ours, fs::path(std::getenv("TESSEL_TEST_KEEP")) / (std::string(c.name) + "-ours.png"));
      Save(theirs, fs::path(std::getenv("TESSEL_TEST_KEEP")) / (std::string(c.name) + "-theirs.png"));
    }
  }

  // The frame holds the raster where gdalinfo places it on WGS 84: a warped
  // one to the part of a pixel its size is rounded up by, the others to
  // half a pixel (their corners are the raster's own).
  georeftest::GdalInfo where = georeftest::RunGdalInfo(file);
  // gdalinfo has no option to be told a raster's system, so it is asked about a copy that has been
  // given one; -a_srs only labels the copy and moves no pixels.
  if (c.sourceSystem) {
    RunGdalTool("gdal_translate -q -a_srs " + std::string(c.sourceSystem) + " " + Quoted(file) + " " +
                Quoted(dir_ / "placed.tif"));
    where = georeftest::RunGdalInfo(dir_ / "placed.tif");
  }
  // Left to itself gdalinfo describes the level GDAL opens by default, so level 13 is first
  // written out as a raster of its own.
  if (c.gdalwarpOptions == "-oo ZOOM_LEVEL=13") {
    RunGdalTool("gdal_translate -q -oo ZOOM_LEVEL=13 " + Quoted(file) + " " + Quoted(dir_ / "z13.tif"));
    where = georeftest::RunGdalInfo(dir_ / "z13.tif");
  }
  const Corners& f = info.corners;
  // Degrees to a pixel of the frame, the unit of the tolerances below: 0.4° over 400 pixels makes
  // half a pixel 0.0005°.
  const double xres = (f.east - f.west) / info.width;
  const double yres = (f.north - f.south) / info.height;
  if (c.warped) {
    ASSERT_TRUE(where.hasWgs84);
    EXPECT_NEAR(f.west, where.wgsWest, 0.01 * xres);
    EXPECT_NEAR(f.north, where.wgsNorth, 0.01 * yres);
    // The west and north edges are fixed and the size is rounded up to whole pixels, so a raster
    // 99.3 pixels wide gets 100 and ends 0.7 beyond its east edge. The limit is one pixel, with
    // 0.01 more for rounding; the south is the same with its signs turned.
    EXPECT_GE(f.east, where.wgsEast - 0.01 * xres);
    EXPECT_LT(f.east, where.wgsEast + 1.01 * xres);
    EXPECT_LE(f.south, where.wgsSouth + 0.01 * yres);
    EXPECT_GT(f.south, where.wgsSouth - 1.01 * yres);
  } else {
    // These corners are in the raster's own system, which is already degrees here, so no
    // conversion to WGS 84 by gdalinfo is needed.
    EXPECT_NEAR(f.west, where.upperLeftX, 0.5 * xres);
    EXPECT_NEAR(f.north, where.upperLeftY, 0.5 * yres);
    EXPECT_NEAR(f.east, where.lowerRightX, 0.5 * xres);
    EXPECT_NEAR(f.south, where.lowerRightY, 0.5 * yres);
  }
}

INSTANTIATE_TEST_SUITE_P(Gdal, Kinds, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// MBTiles and GeoPackage offer their levels, the most detailed opened
// unless another is asked for; a level they lack is refused, and so is a
// level asked of a raster that has none.
TEST(Zoom, LevelsAreOfferedAndChecked) {
  TempFolder dir;
  MakeTiled(dir.Path(), "MBTiles", dir / "sheet.mbtiles");
  MakeTiled(dir.Path(), "GPKG", dir / "sheet.gpkg");
  {
    const OpenedDataset mb = OpenDataset(Request(dir / "sheet.mbtiles"));
    ASSERT_TRUE(mb.dataset) << mb.info.detail;
    EXPECT_EQ(mb.info.zoomLevels, (std::vector<int>{12, 13, 14}));
    EXPECT_EQ(mb.info.zoom, 14);
    DatasetRequest lower = Request(dir / "sheet.mbtiles");
    lower.zoom = 12;
    const OpenedDataset z12 = OpenDataset(lower);
    ASSERT_TRUE(z12.dataset) << z12.info.detail;
    EXPECT_EQ(z12.info.zoom, 12);
    // Each level down halves the resolution, so level 12 has a quarter of the width of level 14.
    // The 8 pixels allowed are two of level 12, for the rounding up of both frames.
    EXPECT_NEAR(z12.info.width * 4, mb.info.width, 8);
    lower.zoom = 15;
    const OpenedDataset z15 = OpenDataset(lower);
    EXPECT_FALSE(z15.dataset);
    EXPECT_EQ(z15.info.status, Status::kBadZoom);
    EXPECT_NE(z15.info.detail.find("zoom 15 is not among its levels 12 to 14"), std::string::npos) << z15.info.detail;
  }
  const OpenedDataset gpkg = OpenDataset(Request(dir / "sheet.gpkg"));
  ASSERT_TRUE(gpkg.dataset) << gpkg.info.detail;
  EXPECT_EQ(gpkg.info.zoomLevels.size(), 3u);
  // Counts on mercator.tif being in the folder after the MakeTiled calls; it stands for a raster
  // that has no levels to choose from.
  DatasetRequest tiff = Request(dir / "mercator.tif");
  tiff.zoom = 3;
  const OpenedDataset none = OpenDataset(tiff);
  EXPECT_EQ(none.info.status, Status::kBadZoom);
  EXPECT_EQ(none.info.detail, "it has no zoom levels");
}

// An area cuts the frame to it, at the resolution of the area's centre; an
// area that does not meet the raster is refused.
TEST(Area, CutsTheFrame) {
  TempFolder dir;
  georeftest::MakeImage(dir / "degrees.tif", Photo("GTiff", kDegrees, "EPSG:4326"));
  DatasetRequest request = Request(dir / "degrees.tif");
  // Corners lists north, west, south, east.
  request.area = Corners{35.95, 139.1, 35.9, 139.2};
  const OpenedDataset cut = OpenDataset(request);
  ASSERT_TRUE(cut.dataset) << cut.info.detail;
  // Columns 100 to 199 of the raster lie between 139.1° and 139.2°.
  EXPECT_EQ(cut.info.width, 100);
  EXPECT_EQ(cut.info.height, 63);  // 62.5 rows, the one cut through kept
  // The area's north edge lies 0.05° down, at row 62.5, and its south edge at row 125. Rows 62 to
  // 124 are kept, 63 of them, so the frame starts at 36 − 62 × 0.0008 = 35.9504, a little north of
  // what was asked.
  EXPECT_NEAR(cut.info.corners.north, 35.9504, 1e-9);
  EXPECT_NEAR(cut.info.corners.west, 139.1, 1e-9);
  // Its pixels are the raster's own.
  const OpenedDataset whole = OpenDataset(Request(dir / "degrees.tif"));
  ASSERT_TRUE(whole.dataset);
  const RgbRaster a = ReadWindow(*cut.dataset, 0, 0, 100, 63);
  // Column 100 and row 62 are where the cut begins in the whole raster. Nothing is resampled on
  // the way, so the pixels must be equal and not merely close.
  const RgbRaster b = ReadWindow(*whole.dataset, 100, 62, 100, 63);
  EXPECT_TRUE(a.pixels == b.pixels);

  georeftest::MakeImage(dir / "utm.tif", Photo("GTiff", kUtm, kUtmSystem));
  DatasetRequest projected = Request(dir / "utm.tif");
  const OpenedDataset full = OpenDataset(projected);
  ASSERT_TRUE(full.dataset);
  const Corners& c = full.info.corners;
  // From the middle of the frame to a degree beyond its south-east corner: the part outside the
  // raster must be dropped, which leaves about a quarter of the frame.
  projected.area = Corners{(c.north + c.south) / 2, (c.west + c.east) / 2, c.south - 1, c.east + 1};
  const OpenedDataset quarter = OpenDataset(projected);
  ASSERT_TRUE(quarter.dataset) << quarter.info.detail;
  // Two pixels are allowed because the resolution is taken at the area's centre, which is not the
  // centre of the full raster, and because sizes are rounded up.
  EXPECT_NEAR(quarter.info.width, full.info.width / 2, 2);
  EXPECT_NEAR(quarter.info.height, full.info.height / 2, 2);
  // A warped frame starts exactly at the area's edge; it has no pixel grid of the raster to keep
  // to, as the cut in degrees above has.
  EXPECT_DOUBLE_EQ(quarter.info.corners.west, projected.area->west);

  projected.area = Corners{10, 10, 9, 11};
  const OpenedDataset outside = OpenDataset(projected);
  EXPECT_EQ(outside.info.status, Status::kAreaOutside);
}

// What is wrong with a raster, and the reason given: each refused before
// GDAL waits on a file, reads the network or the wrong kind of file, in a
// child that is killed when it takes too long.
struct RefusalCase {
  const char* name;
  std::function<fs::path(const fs::path& dir)> make;
  Status status;
  // Takes the folder because several reasons begin with the full path of the file at fault, which
  // is known only once the test's folder exists.
  std::function<std::string(const fs::path& dir)> words;
};

// Lets gdalbuildvrt write a sound VRT and then swaps a source's name in its text, so that the
// source is the one thing wrong with it. With relative set, the name is looked up from the VRT's
// own folder. Overwrites bad.vrt and returns it.
fs::path SourceVrt(const fs::path& d, const std::string& source, bool relative = false) {
  georeftest::MakeImage(d / "utm.tif", Photo("GTiff", kUtm, kUtmSystem, 40, 30));
  RunGdalTool("gdalbuildvrt -q " + Quoted(d / "good.vrt") + " " + Quoted(d / "utm.tif"));
  std::string text = FileText(d / "good.vrt");
  const std::size_t a = text.find("<SourceFilename");
  const std::size_t b = text.find("</SourceFilename>");
  // Replaces the first opening tag with its name and leaves the closing tag in place. Sources
  // further on still name utm.tif, so a single bad one must be enough for a refusal.
  text.replace(a, b - a, std::string("<SourceFilename relativeToVRT=\"") + (relative ? "1" : "0") + "\">" + source);
  std::ofstream(d / "bad.vrt") << text;
  return d / "bad.vrt";
}

// Rows expect kUnreadable where the requested file itself is of the wrong kind, which is so in the
// last three, and kBadSidecar where the trouble lies in what it names, describes or has beside it.
// GDAL would wait on the pipes, since nobody writes to them.
const RefusalCase kRefusals[] = {
    {"vrt_of_a_fifo",
     [](const fs::path& d) {
       ::mkfifo((d / "pipe.tif").c_str(), 0600);
       return SourceVrt(d, (d / "pipe.tif").string());
     },
     Status::kBadSidecar, [](const fs::path& d) { return (d / "pipe.tif").string() + ": a pipe, not a file"; }},
    {"vrt_of_the_network",
     [](const fs::path& d) { return SourceVrt(d, "/vsicurl/http://127.0.0.1:9/x.tif"); }, Status::kBadSidecar,
     [](const fs::path&) { return std::string("a GDAL virtual file, not a file"); }},
    {"vrt_of_a_url",
     [](const fs::path& d) { return SourceVrt(d, "http://127.0.0.1:9/x.tif"); }, Status::kBadSidecar,
     [](const fs::path&) { return std::string("an address on the network, not a file"); }},
    {"vrt_of_a_connection_string",
     [](const fs::path& d) { return SourceVrt(d, "WMS:http://127.0.0.1:9/"); }, Status::kBadSidecar,
     [](const fs::path&) { return std::string("a GDAL connection string, not a file"); }},
    {"vrt_of_a_vrt_of_a_fifo",
     [](const fs::path& d) {
       ::mkfifo((d / "pipe.tif").c_str(), 0600);
       SourceVrt(d, "pipe.tif", true);
       // Frees the name bad.vrt for the second call. The chain is then bad.vrt, inner.vrt,
       // pipe.tif, and the reason must name the pipe at its end, so the sources of sources have to
       // be followed.
       fs::rename(d / "bad.vrt", d / "inner.vrt");
       return SourceVrt(d, "inner.vrt", true);
     },
     Status::kBadSidecar, [](const fs::path& d) { return (d / "pipe.tif").string() + ": a pipe, not a file"; }},
    {"vrt_of_a_tile_server",
     [](const fs::path& d) {
       // An ordinary local file by its name and type; only its content shows that reading it would
       // go to the network.
       std::ofstream(d / "server.xml") << "<GDAL_WMS><Service name=\"TMS\"><ServerUrl>http://127.0.0.1:9/${z}/${x}/${y}"
                                          "</ServerUrl></Service></GDAL_WMS>";
       return SourceVrt(d, "server.xml", true);
     },
     Status::kBadSidecar, [](const fs::path&) { return std::string("a tile server's description"); }},
    {"ozi_map_of_a_fifo",
     [](const fs::path& d) {
       ::mkfifo((d / "sheet.png").c_str(), 0600);
       std::ofstream(d / "sheet.map") << OziMap("sheet.png", 40, 30, 36, 139, 35.9, 139.1);
       return d / "sheet.map";
     },
     Status::kBadSidecar, [](const fs::path& d) { return (d / "sheet.png").string() + ": a pipe, not a file"; }},
    {"kml_of_the_network",
     [](const fs::path& d) {
       std::ofstream(d / "sheet.kml") << "<kml><GroundOverlay><Icon><href>http://127.0.0.1:9/a.jpg</href></Icon>"
                                         "<LatLonBox><north>36</north><south>35</south><east>140</east><west>139</west>"
                                         "</LatLonBox></GroundOverlay></kml>";
       return d / "sheet.kml";
     },
     Status::kBadSidecar, [](const fs::path&) { return std::string("an address on the network, not a file"); }},
    {"kmz_turned",
     [](const fs::path& d) {
       georeftest::MakeImage(d / "a.jpg", Photo("JPEG", kDegrees, "", 40, 30));
       // The image and its box are sound and the rotation of 12 is the reason for the refusal; the
       // overlay among the kinds, with a rotation of 0, opens.
       georeftest::WriteZip(d / "turned.kmz",
                            {{"doc.kml", "<kml><GroundOverlay><Icon><href>a.jpg</href></Icon><LatLonBox><north>36</north>"
                                         "<south>35</south><east>140</east><west>139</west><rotation>12</rotation>"
                                         "</LatLonBox></GroundOverlay></kml>"},
                             {"a.jpg", FileText(d / "a.jpg")}});
       return d / "turned.kmz";
     },
     Status::kBadSidecar, [](const fs::path&) { return std::string("turned by <rotation>"); }},
    {"mbtiles_with_a_fifo_journal",
     [](const fs::path& d) {
       // SQLite looks for a journal of this name beside a database it opens, so a pipe there can
       // hold up a sound MBTiles.
       MakeTiled(d, "MBTiles", d / "sheet.mbtiles");
       ::mkfifo((d / "sheet.mbtiles-journal").c_str(), 0600);
       return d / "sheet.mbtiles";
     },
     Status::kBadSidecar,
     [](const fs::path& d) { return (d / "sheet.mbtiles-journal").string() + ": a pipe, not a file"; }},
    {"geotiff_with_a_fifo_overview",
     [](const fs::path& d) {
       // GDAL looks for reduced copies in a file of the raster's name with .ovr added, without
       // being told of it.
       georeftest::MakeImage(d / "utm.tif", Photo("GTiff", kUtm, kUtmSystem, 40, 30));
       ::mkfifo((d / "utm.tif.ovr").c_str(), 0600);
       return d / "utm.tif";
     },
     Status::kBadSidecar, [](const fs::path& d) { return (d / "utm.tif.ovr").string() + ": a pipe, not a file"; }},
    {"png_named_mbtiles",
     [](const fs::path& d) {
       georeftest::MakeImage(d / "a.png", Photo("PNG", kDegrees, "", 40, 30));
       // Renamed only after it is written, so that the content is a PNG under a name that promises
       // MBTiles.
       fs::rename(d / "a.png", d / "a.mbtiles");
       return d / "a.mbtiles";
     },
     Status::kUnreadable, [](const fs::path&) { return std::string(); }},
    {"xml_that_is_no_tile_server",
     [](const fs::path& d) {
       // Well-formed XML that GDAL knows, but with another root element than the GDAL_WMS of a
       // tile server's description.
       std::ofstream(d / "a.xml") << "<VRTDataset rasterXSize=\"1\" rasterYSize=\"1\"/>";
       return d / "a.xml";
     },
     Status::kUnreadable, [](const fs::path&) { return std::string("not a GDAL tile server description"); }},
    {"a_fifo_itself",
     [](const fs::path& d) {
       ::mkfifo((d / "pipe.mbtiles").c_str(), 0600);
       return d / "pipe.mbtiles";
     },
     Status::kUnreadable, [](const fs::path&) { return std::string("a pipe, not a file"); }},
};

class Refusals : public ::testing::TestWithParam<RefusalCase> {
 protected:
  TempFolder dir_;
};

TEST_P(Refusals, SayWhyBeforeGdalWaits) {
  const RefusalCase& c = GetParam();
  // The fixture is made here, before the child starts, so the time GDAL's tools take does not
  // count towards the child's 30 seconds.
  const fs::path file = c.make(dir_.Path());
  const std::string words = c.words(dir_.Path());
  // What the child finds can reach this process only as its exit code, since a gtest failure
  // recorded there would be lost; hence a number for each way to go wrong and 0 for success.
  const testsupport::ChildCost cost = testsupport::RunInChild(
      [&] {
        const OpenedDataset opened = OpenDataset(Request(file));
        if (opened.dataset) return 10;
        if (opened.info.status != c.status) return 11;
        if (opened.info.detail.find(words) == std::string::npos) return 12;
        return 0;
      },
      30.0);
  EXPECT_TRUE(cost.finished) << cost.Describe() << " (10: opened, 11: another status, 12: other words)";
  // Opens the file once more in this process, to report the status and words that an exit code
  // cannot carry.
  if (!cost.finished) {
    const OpenedDataset opened = OpenDataset(Request(file));
    ADD_FAILURE() << "status " << static_cast<int>(opened.info.status) << ": " << opened.info.detail;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Refusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// A request for the test server's tiles at level 14 over an area, cached
// in cache, with the tests' user agent.
DatasetRequest ServerRequest(const std::string& urlTemplate, const fs::path& cache, const Corners& area) {
  DatasetRequest request;
  request.tiles.urlTemplate = urlTemplate;
  request.tiles.cacheFolder = cache;
  request.tiles.userAgent = "tessel-test/1.0";
  request.zoom = 14;
  // Without an area the frame would be the whole world, too large at a detailed level.
  request.area = area;
  return request;
}

// A tile server's tiles are the MBTiles' own: its frame reads as gdalwarp
// warps the MBTiles at the same level, fetched at most two at a time with
// the program's user agent, kept in the cache so that offline they are the
// same; without the cache, offline, they are white.
TEST(TileServer, ReadsLikeItsTilesFetchedTwoAtATimeAndCached) {
  TempFolder dir;
  MakeTiled(dir.Path(), "MBTiles", dir / "sheet.mbtiles");
  const OpenedDataset mb = OpenDataset(Request(dir / "sheet.mbtiles"));
  ASSERT_TRUE(mb.dataset);
  georeftest::TileServer server(dir / "sheet.mbtiles");
  // The area is the extent of the MBTiles, so the frame of the served tiles covers the same ground
  // as the raster gdalwarp reads. Level 14 is also the most detailed one in the file, which
  // gdalwarp opens by default.
  DatasetRequest request = ServerRequest(server.Template(), dir / "cache", mb.info.corners);
  const OpenedDataset tiles = OpenDataset(request);
  ASSERT_TRUE(tiles.dataset) << tiles.info.detail;
  EXPECT_EQ(tiles.info.driver, "WMS");
  EXPECT_TRUE(tiles.info.warped);
  EXPECT_EQ(tiles.info.zoom, 14);
  // Opening fetched nothing.
  EXPECT_EQ(server.Asked().requests, 0);
  const int w = tiles.info.width;
  const int h = tiles.info.height;
  const RgbRaster ours = ReadWindow(*tiles.dataset, 0, 0, w, h);
  const RgbRaster theirs = Theirs(Quoted(dir / "sheet.mbtiles"), tiles.info, 0, 0, w, h, dir / "warped.tif");
  EXPECT_LE(MeanDifference(ours, theirs), 1.0);
  if (MeanDifference(ours, theirs) > 1.0 && std::getenv("TESSEL_TEST_KEEP")) {
    Save(ours, fs::path(std::getenv("TESSEL_TEST_KEEP")) / "ours.png");
    Save(theirs, fs::path(std::getenv("TESSEL_TEST_KEEP")) / "theirs.png");
  }
  // Taken after the first reading, as the count that the offline readings below must leave
  // unchanged.
  const georeftest::TileServer::Log asked = server.Asked();
  // Shows that there were enough fetches for the limit of two at a time to mean something.
  EXPECT_GT(asked.requests, 4);
  EXPECT_LE(asked.mostOpen, 2);
  EXPECT_EQ(asked.agents, (std::vector<std::string>{"tessel-test/1.0"}));

  // Offline, from the cache: the same pixels, nothing asked.
  request.tiles.offline = true;
  const OpenedDataset cached = OpenDataset(request);
  ASSERT_TRUE(cached.dataset);
  // The same tiles are warped the same way, so the pixels must be equal, where gdalwarp's were
  // only close.
  EXPECT_TRUE(ReadWindow(*cached.dataset, 0, 0, w, h).pixels == ours.pixels);
  EXPECT_EQ(server.Asked().requests, asked.requests);
  // Offline without a cache: white.
  request.tiles.cacheFolder = dir / "empty cache";
  const OpenedDataset empty = OpenDataset(request);
  ASSERT_TRUE(empty.dataset);
  const RgbRaster white = ReadWindow(*empty.dataset, 0, 0, w, h);
  EXPECT_TRUE(std::all_of(white.pixels.begin(), white.pixels.end(), [](std::uint32_t p) { return p == 0xFFFFFF; }));
  EXPECT_EQ(server.Asked().requests, asked.requests);
}

// Prefetching fetches the tiles under the frame into the cache, with the
// share done told as it goes, and stops when asked to.
TEST(TileServer, PrefetchFillsTheCacheAndStopsWhenAsked) {
  TempFolder dir;
  MakeTiled(dir.Path(), "MBTiles", dir / "sheet.mbtiles");
  const OpenedDataset mb = OpenDataset(Request(dir / "sheet.mbtiles"));
  ASSERT_TRUE(mb.dataset);
  georeftest::TileServer server(dir / "sheet.mbtiles");
  DatasetRequest request = ServerRequest(server.Template(), dir / "cache", mb.info.corners);
  const OpenedDataset tiles = OpenDataset(request);
  ASSERT_TRUE(tiles.dataset) << tiles.info.detail;
  bool stopped = false;
  int calls = 0;
  // The callback returns true to go on, so this one allows the first call and stops at the second.
  // Being stopped is no failure: nothing is returned as one, and only the flag tells.
  EXPECT_FALSE(tiles.dataset->Prefetch([&](double) { return ++calls < 2; }, stopped));
  EXPECT_TRUE(stopped);
  std::vector<double> shares;
  // The flag is still true from the run before, so Prefetch has to clear it itself. This run also
  // starts with whatever tiles the stopped one left in the cache.
  EXPECT_FALSE(tiles.dataset->Prefetch(
      [&](double done) {
        shares.push_back(done);
        return true;
      },
      stopped));
  EXPECT_FALSE(stopped);
  ASSERT_FALSE(shares.empty());
  EXPECT_EQ(shares.back(), 1.0);
  // Equal neighbours are allowed; the share must only not go back.
  EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
  const int fetched = server.Asked().requests;
  // Offline afterwards, everything is there.
  request.tiles.offline = true;
  const OpenedDataset offline = OpenDataset(request);
  ASSERT_TRUE(offline.dataset);
  const RgbRaster theirs = Theirs(Quoted(dir / "sheet.mbtiles"), offline.info, 0, 0, offline.info.width,
                                  offline.info.height, dir / "warped.tif");
  // Comparing pixels is what shows a missing tile here, since offline it would be read as white
  // without an error.
  EXPECT_LE(MeanDifference(ReadWindow(*offline.dataset, 0, 0, offline.info.width, offline.info.height), theirs), 1.0);
  EXPECT_EQ(server.Asked().requests, fetched);
}

// A server that refuses its tiles is named with the HTTP status and the
// address; one that cannot be reached, with the address.
TEST(TileServer, FailuresAreNamed) {
  TempFolder dir;
  MakeTiled(dir.Path(), "MBTiles", dir / "sheet.mbtiles");
  const OpenedDataset mb = OpenDataset(Request(dir / "sheet.mbtiles"));
  ASSERT_TRUE(mb.dataset);
  georeftest::TileServer server(dir / "sheet.mbtiles");
  for (const int code : {403, 500}) {
    // Both codes share a cache folder, but the code is part of the address, so their tiles are not
    // the same ones.
    const DatasetRequest request = ServerRequest(server.RefusingTemplate(code), dir / "cache", mb.info.corners);
    const OpenedDataset tiles = OpenDataset(request);
    ASSERT_TRUE(tiles.dataset) << tiles.info.detail;
    std::vector<std::uint8_t> rows(256 * 256 * 3);
    // Opening fetches nothing, so a refusal first shows when pixels are read. The buffer holds 256
    // rows of 256 × 3 bytes, and the last argument is the length of a row. An empty result would
    // mean success.
    const std::optional<ReadFailure> failed = tiles.dataset->Read(0, 0, 256, 256, rows.data(), 256 * 3);
    ASSERT_TRUE(failed);
    // The text compared ends after the level, because the column and row that follow depend on
    // where the sheet lies.
    EXPECT_NE(failed->reason.find("the tile server answered HTTP " + std::to_string(code) + " for http://127.0.0.1:" +
                                  std::to_string(server.Port()) + "/status/" + std::to_string(code) + "/14/"),
              std::string::npos)
        << failed->reason;
  }
  DatasetRequest request;
  request.tiles.urlTemplate = "http://127.0.0.1:9/{z}/{x}/{y}.png";  // the discard port: nothing listens
  request.tiles.cacheFolder = dir / "cache";
  request.zoom = 14;
  request.area = mb.info.corners;
  const OpenedDataset tiles = OpenDataset(request);
  ASSERT_TRUE(tiles.dataset);
  std::vector<std::uint8_t> rows(256 * 256 * 3);
  const std::optional<ReadFailure> failed = tiles.dataset->Read(0, 0, 256, 256, rows.data(), 256 * 3);
  ASSERT_TRUE(failed);
  // There is no HTTP status when nothing answers, so only the address, with its level filled in,
  // is looked for.
  EXPECT_NE(failed->reason.find("http://127.0.0.1:9/14/"), std::string::npos) << failed->reason;
}

// A tile server's world at a detailed level is too large for a map: the
// size it would have is given, for a message that asks for the area.
TEST(TileServer, TheWholeWorldAtADetailedLevelIsTooLarge) {
  DatasetRequest request;
  request.tiles.urlTemplate = "http://127.0.0.1:9/{z}/{x}/{y}.png";
  // With the usual tiles of 256 pixels, level 16 is 65536 tiles across, or 16,777,216 pixels. The
  // size is filled in even though the dataset is refused.
  request.zoom = 16;
  const OpenedDataset world = OpenDataset(request);
  EXPECT_EQ(world.info.status, Status::kTooLarge);
  EXPECT_GT(world.info.width, kMaxFramePixels);
  // A server does not say which levels it has, so unlike an MBTiles it has no most detailed one to
  // fall back on, and a request without a level is refused.
  request.zoom.reset();
  EXPECT_EQ(OpenDataset(request).info.status, Status::kBadZoom);
}

TEST(TileUrls, AreCheckedBeforeAnythingIsFetched) {
  EXPECT_EQ(TileUrlProblem("https://tiles.example/{z}/{x}/{y}.png"), "");
  // {-y} counts rows from the south and may stand in place of {y}; the table below refuses the two
  // together.
  EXPECT_EQ(TileUrlProblem("http://tiles.example/{z}/{x}/{-y}.png"), "");
  // '$' and '<' have a meaning in GDAL's tile server description, where variables are written ${z}
  // and the address is the text of an XML element. In the last row the brace after z is missing,
  // so the name runs on to the next closing brace and is reported as {z/{x}.
  const struct {
    const char* url;
    const char* words;
  } bad[] = {
      {"ftp://tiles.example/{z}/{x}/{y}.png", "must start with http:// or https://"},
      {"file:///etc/{z}/{x}/{y}", "must start with http:// or https://"},
      {"https://tiles.example/{z}/{x}.png", "must name {z}, {x} and {y}"},
      {"https://tiles.example/{z}/{x}/{y}/{s}.png", "names {s}"},
      {"https://tiles.example/${z}/{x}/{y}.png", "holds '$'"},
      {"https://tiles.example/{z}/{x}/{y}.png</ServerUrl>", "holds '<'"},
      {"https://tiles.example/{z}/{x}/{y} .png", "a space or a control character"},
      {"https://tiles.example/{z}/{x}/{y}\n.png", "a space or a control character"},
      {"https://tiles.example/{z}/{x}/{y}/{-y}.png", "both {y} and {-y}"},
      {"https://tiles.example/{z/{x}/{y}.png", "names {z/{x}"},
  };
  for (const auto& b : bad) EXPECT_NE(TileUrlProblem(b.url).find(b.words), std::string::npos) << b.url << ": " << TileUrlProblem(b.url);
}

TEST(TileCache, FollowsTheXdgCacheFolder) {
  const char* old = std::getenv("XDG_CACHE_HOME");
  // Copied before the first setenv, which may change or free the text that getenv's pointer refers
  // to.
  const std::string kept = old ? old : "";
  setenv("XDG_CACHE_HOME", "/x/cache", 1);
  EXPECT_EQ(DefaultTileCacheFolder(), fs::path("/x/cache/Tessel/tiles"));
  // The XDG rules have a relative path ignored, so the folder falls back to .cache in the home
  // folder; HOME must be set for this check.
  setenv("XDG_CACHE_HOME", "relative", 1);
  EXPECT_EQ(DefaultTileCacheFolder(), fs::path(std::getenv("HOME")) / ".cache/Tessel/tiles");
  // Puts the variable back for the tests that run later in this process, and removes it again if
  // it was not set, which is not the same as leaving it empty.
  if (old) {
    setenv("XDG_CACHE_HOME", kept.c_str(), 1);
  } else {
    unsetenv("XDG_CACHE_HOME");
  }
}

}  // namespace
}  // namespace tessel::georef
