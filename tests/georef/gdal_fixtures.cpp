/*
 * Makes georeferenced images for the tests and gives GDAL's own account of them, to hold other
 * readings against. A fixture is painted into a raster in memory and copied out by the wanted
 * driver, and GDAL's command line programs derive tiled files from it. Pixels are read back
 * through the library, corners through the JSON of gdalinfo, and single points through a
 * coordinate transformation. A tile server runs as a child process for the lifetime of its object.
 * Failures are recorded in GoogleTest, and a failed ASSERT leaves just the helper it stands in, so
 * the calling test runs on unless it checks.
 */
#include "gdal_fixtures.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <memory>

#include <cpl_conv.h>
#include <cpl_http.h>
#include <cpl_json.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

namespace georeftest {
namespace {

// The axis order is set to longitude before latitude, or easting before northing, whatever the
// authority defines. Without it EPSG:4326 would take latitude first, and ToWgs84 would return its
// two values swapped.
OGRSpatialReference Srs(const std::string& system) {
  OGRSpatialReference srs;
  EXPECT_EQ(srs.SetFromUserInput(system.c_str()), OGRERR_NONE) << system;
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return srs;
}

}  // namespace

// Inside single quotes the shell takes every character literally except the quote itself. That one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::filesystem::path& path) {
  std::string q = "'";
  for (char c : path.string()) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

// The command goes to the shell as it stands, so callers pass paths through Quoted. The tool's
// output is discarded, and a failure shows just the command.
void RunGdalTool(const std::string& commandLine) {
  const std::string command = commandLine + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Each band is read into a plane of its own, and the planes are then blended over white into one
// number per pixel. A file that does not open fails the test and gives a raster of size 0.
RgbRaster ReadRgb(const std::filesystem::path& path) {
  GDALAllRegister();
  RgbRaster out;
  std::unique_ptr<GDALDataset> ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  EXPECT_TRUE(ds) << path;
  if (!ds) return out;
  out.width = ds->GetRasterXSize();
  out.height = ds->GetRasterYSize();
  const int bands = ds->GetRasterCount();
  const int colours = bands >= 3 ? 3 : 1;
  // GDAL numbers bands from 1, so 0 can stand for no alpha band.
  int alpha = 0;
  for (int b = 1; b <= bands; ++b) {
    if (ds->GetRasterBand(b)->GetColorInterpretation() == GCI_AlphaBand) alpha = b;
  }
  const std::size_t n = static_cast<std::size_t>(out.width) * out.height;
  // Planes 0 to 2 hold the colours and plane 3 the alpha. The fill of 255 makes an image without
  // an alpha band opaque.
  std::vector<std::uint8_t> planes(n * 4, 255);
  for (int k = 0; k < colours; ++k) {
    EXPECT_EQ(ds->GetRasterBand(k + 1)->RasterIO(GF_Read, 0, 0, out.width, out.height, planes.data() + n * k, out.width,
                                                 out.height, GDT_Byte, 0, 0),
              CE_None);
  }
  if (alpha) {
    EXPECT_EQ(ds->GetRasterBand(alpha)->RasterIO(GF_Read, 0, 0, out.width, out.height, planes.data() + n * 3, out.width,
                                                 out.height, GDT_Byte, 0, 0),
              CE_None);
  }
  out.pixels.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned a = planes[n * 3 + i];
    std::uint32_t rgb = 0;
    for (int k = 0; k < 3; ++k) {
      // A gray image has filled plane 0 alone, so all three channels are taken from there.
      const unsigned v = planes[n * static_cast<std::size_t>(colours == 3 ? k : 0) + i];
      // Integer blend with white, where 127 makes the division round to nearest. An alpha of 255
      // returns v unchanged; v = 0 with a = 128 gives (0 + 32385 + 127) / 255 = 127.
      rgb = rgb << 8 | ((v * a + 255u * (255u - a) + 127u) / 255u);
    }
    out.pixels[i] = rgb;
  }
  return out;
}

// Each channel is a ramp plus a small repeating pattern, and wraps at 256. At x = 97, y = 0 red is
// 255 + 16 = 271, stored as 15. The result depends on x and y alone, so a test can work out any
// pixel again.
Rgb PhotoColour(int x, int y) {
  const int r = (x * 255) / 97 + ((x * 7 + y * 3) % 17);
  const int g = (y * 255) / 89 + ((x * 5 + y * 11) % 13);
  const int b = ((x + y) * 255) / 150 + ((x * y) % 11);
  return {static_cast<std::uint8_t>(r % 256), static_cast<std::uint8_t>(g % 256), static_cast<std::uint8_t>(b % 256)};
}

// Web Mercator pixels of zoom 14 (9.554 m) from the corner of tile 14549,
// 6438, near 35.9° N 139.7° E: a raster on the tiles' own grid.
constexpr double kMercatorHalf = 20037508.342789244;
// The width of the world in metres, divided among 2^14 tiles of 256 pixels each.
constexpr double kZoom14 = 2 * kMercatorHalf / (1 << 14) / 256;
// In GDAL's order: x of the corner, pixel width, row rotation, y of the corner, column rotation,
// pixel height. The height is negative because rows run south while y grows north.
const GeoTransform kMercator = {-kMercatorHalf + 14549 * 256 * kZoom14, kZoom14, 0.0,
                                kMercatorHalf - 6438 * 256 * kZoom14,   0.0,     -kZoom14};

// The fixture keeps the driver pointer itself, so the string must outlive it; the system is copied
// into a std::string.
FixtureImage Photo(const char* driver, const GeoTransform& t, const char* system, int w, int h) {
  FixtureImage f;
  f.driver = driver;
  f.width = w;
  f.height = h;
  f.transform = t;
  f.system = system;
  f.colour = PhotoColour;
  return f;
}

// An Ozi .map of a lat/lon image with three calibration points.
std::string OziMap(const std::string& image, int w, int h, double north, double west, double south, double east) {
  // Degrees are written as a whole number and decimal minutes, with the sign carried by the
  // hemisphere letter: -35.5 becomes 35, 30.0000, S.
  auto point = [](int n, int x, int y, double lat, double lon) {
    char text[200];
    const double alat = std::fabs(lat);
    const double alon = std::fabs(lon);
    std::snprintf(text, sizeof text, "Point%02d,xy,%5d,%5d,in, deg,%4d,%8.4f,%c,%4d,%8.4f,%c, grid,   ,           ,           ,N\r\n", n,
                  x, y, static_cast<int>(alat), (alat - std::floor(alat)) * 60, lat < 0 ? 'S' : 'N',
                  static_cast<int>(alon), (alon - std::floor(alon)) * 60, lon < 0 ? 'W' : 'E');
    return std::string(text);
  };
  std::string m = "OziExplorer Map Data File Version 2.2\r\nsheet\r\n" + image +
                  "\r\n1 ,Map Code,\r\nWGS 84,WGS 84,   0.0000,   0.0000,WGS 84\r\nReserved 1\r\nReserved 2\r\n"
                  "Magnetic Variation,,,E\r\nMap Projection,Latitude/Longitude,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No\r\n";
  // The points lie on the outer edges of the image, at w and h rather than w - 1 and h - 1. Three
  // corners are enough to fix the grid; the lower right one follows from them.
  m += point(1, 0, 0, north, west);
  m += point(2, w, 0, north, east);
  m += point(3, 0, h, south, west);
  m += "Projection Setup,,,,,,,,,,\r\nMap Feature = MF ; Map Comment = MM\r\n";
  m += "IWH,Map Image Width/Height," + std::to_string(w) + "," + std::to_string(h) + "\r\n";
  return m;
}

// A Web Mercator raster of zoom 14 as MBTiles or GeoPackage, with the two
// levels below it as overviews.
void MakeTiled(const std::filesystem::path& dir, const char* format, const std::filesystem::path& out) {
  // The order matters: the GeoTIFF is the source of the translation, and the overviews are then
  // added to the translated file.
  MakeImage(dir / "mercator.tif", Photo("GTiff", kMercator, "EPSG:3857", 600, 500));
  RunGdalTool("gdal_translate -q -of " + std::string(format) + " " + Quoted(dir / "mercator.tif") + " " + Quoted(out));
  RunGdalTool("gdaladdo -q -r average " + Quoted(out) + " 2 4");
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string and
// no test failure.
std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// An existing archive is removed first, since writing through /vsizip/ would add to it. Each entry
// is closed before the next is opened, because a zip takes one new entry at a time.
void WriteZip(const std::filesystem::path& zip, const std::vector<std::pair<std::string, std::string>>& entries) {
  GDALAllRegister();
  std::filesystem::remove(zip);
  for (const auto& [name, bytes] : entries) {
    const std::string inside = "/vsizip/" + zip.string() + "/" + name;
    VSILFILE* f = VSIFOpenL(inside.c_str(), "wb");
    ASSERT_TRUE(f) << inside;
    EXPECT_EQ(VSIFWriteL(bytes.data(), 1, bytes.size(), f), bytes.size());
    VSIFCloseL(f);
  }
}

// Goes through a raster in memory because drivers such as PNG and JPEG can only copy a finished
// dataset, not create one to be filled.
void MakeImage(const std::filesystem::path& path, const FixtureImage& fixture) {
  GDALAllRegister();
  GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
  GDALDriver* out = GetGDALDriverManager()->GetDriverByName(fixture.driver);
  ASSERT_TRUE(mem && out) << fixture.driver;
  // GIF holds one band of palette indices.
  const int bands = std::string(fixture.driver) == "GIF" ? 1 : 3;
  const GDALDataType type = fixture.sampleBits == 16 ? GDT_UInt16 : GDT_Byte;
  std::unique_ptr<GDALDataset> raster(mem->Create("", fixture.width, fixture.height, bands, type, nullptr));
  ASSERT_TRUE(raster);
  for (int band = 1; band <= bands; ++band) {
    std::vector<std::uint8_t> row(fixture.width);
    for (int y = 0; y < fixture.height; ++y) {
      // The samples are bytes even for a 16-bit raster: GDAL converts them on writing, so the
      // values stay within 0 to 255. With a single band only the red of the colour is used.
      for (int x = 0; x < fixture.width; ++x) row[x] = fixture.colour ? fixture.colour(x, y)[band - 1] : 128;
      ASSERT_EQ(raster->GetRasterBand(band)->RasterIO(GF_Write, 0, y, fixture.width, 1, row.data(), fixture.width, 1,
                                                      GDT_Byte, 0, 0),
                CE_None);
    }
  }
  if (fixture.transform) {
    GeoTransform t = *fixture.transform;
    raster->SetGeoTransform(t.data());
  }
  if (!fixture.system.empty()) {
    const OGRSpatialReference srs = Srs(fixture.system);
    raster->SetSpatialRef(&srs);
  }
  if (fixture.pixelIsPoint) raster->SetMetadataItem(GDALMD_AREA_OR_POINT, GDALMD_AOP_POINT);
  // The GeoTIFF driver consults this option while it writes, so it is set around the copy, for
  // this thread only. For a point image of 0.01° pixels from 139.0° E, TRUE makes 139.0 the centre
  // of the first pixel, and a reader then finds the edge at 138.995.
  CPLSetThreadLocalConfigOption("GTIFF_POINT_GEO_IGNORE", fixture.pointTieAtOrigin ? "TRUE" : nullptr);
  // No .aux.xml beside the image unless asked: what a reader finds is in the
  // file itself or in the world file the test writes.
  CPLSetThreadLocalConfigOption("GDAL_PAM_ENABLED", fixture.auxXml ? "YES" : "NO");
  // FALSE lets the driver accept what its format can only hold approximately. The dataset is
  // closed when the function returns, which completes the file.
  std::unique_ptr<GDALDataset> copy(out->CreateCopy(path.c_str(), raster.get(), FALSE, nullptr, nullptr, nullptr));
  // Both options are cleared before the assertion, which returns on failure and would otherwise
  // leave them set for later GDAL calls on this thread.
  CPLSetThreadLocalConfigOption("GTIFF_POINT_GEO_IGNORE", nullptr);
  CPLSetThreadLocalConfigOption("GDAL_PAM_ENABLED", nullptr);
  ASSERT_TRUE(copy) << path << ": " << CPLGetLastErrorMsg();
}

// The text is allocated by GDAL and must be released with CPLFree. The temporary stream closes at
// the end of its statement, so the file is complete on return.
void WritePrj(const std::filesystem::path& path, const std::string& system) {
  OGRSpatialReference srs = Srs(system);
  char* wkt = nullptr;
  const char* const options[] = {"FORMAT=WKT1_ESRI", nullptr};
  ASSERT_EQ(srs.exportToWkt(&wkt, options), OGRERR_NONE);
  std::ofstream(path) << wkt;
  CPLFree(wkt);
}

GdalInfo RunGdalInfo(const std::filesystem::path& path) {
  GdalInfo info;
  // A file open in this process (a warped copy without a name) is seen by
  // gdalinfo under this process's number.
  std::string name = path.string();
  // In the child /proc/self would mean the child. The 11 characters of the prefix are replaced, so
  // that /proc/self/fd/7 in process 1234 becomes /proc/1234/fd/7.
  if (name.rfind("/proc/self/", 0) == 0) name.replace(0, 11, "/proc/" + std::to_string(::getpid()) + "/");
  const std::string command = "gdalinfo -json " + Quoted(name) + " 2>/dev/null";
  // The exit status from pclose is not looked at; a gdalinfo that fails shows up as output that
  // does not parse.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  EXPECT_TRUE(pipe) << command;
  if (!pipe) return info;
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) text.append(buffer, n);
  CPLJSONDocument document;
  EXPECT_TRUE(document.LoadMemory(text)) << command << ":\n" << text;
  const CPLJSONObject root = document.GetRoot();
  const CPLJSONArray size = root.GetArray("size");
  info.width = size[0].ToInteger();
  info.height = size[1].ToInteger();
  const CPLJSONObject corners = root.GetObj("cornerCoordinates");
  EXPECT_TRUE(corners.IsValid()) << text;
  info.upperLeftX = corners.GetArray("upperLeft")[0].ToDouble();
  info.upperLeftY = corners.GetArray("upperLeft")[1].ToDouble();
  info.lowerRightX = corners.GetArray("lowerRight")[0].ToDouble();
  info.lowerRightY = corners.GetArray("lowerRight")[1].ToDouble();
  // The extent's ring runs upper left, lower left, lower right, upper right.
  const CPLJSONObject extent = root.GetObj("wgs84Extent");
  // An image without a coordinate system has no such extent. Empty arrays then stand in, hasWgs84
  // stays false and the wgs fields stay 0.
  const CPLJSONArray rings = extent.IsValid() ? extent.GetArray("coordinates") : CPLJSONArray();
  const CPLJSONArray ring = rings.IsValid() && rings.Size() > 0 ? rings[0].ToArray() : CPLJSONArray();
  if (ring.IsValid() && ring.Size() >= 4) {
    info.hasWgs84 = true;
    info.wgsUpperLeftX = ring[0].ToArray()[0].ToDouble();
    info.wgsUpperLeftY = ring[0].ToArray()[1].ToDouble();
    info.wgsLowerRightX = ring[2].ToArray()[0].ToDouble();
    info.wgsLowerRightY = ring[2].ToArray()[1].ToDouble();
    // Starts from a real corner; starting from the default 0 would pull the extent towards the
    // equator and the Greenwich meridian.
    info.wgsWest = info.wgsEast = info.wgsUpperLeftX;
    info.wgsNorth = info.wgsSouth = info.wgsUpperLeftY;
    for (int i = 0; i < 4; ++i) {
      const double x = ring[i].ToArray()[0].ToDouble();
      const double y = ring[i].ToArray()[1].ToDouble();
      info.wgsWest = std::min(info.wgsWest, x);
      info.wgsEast = std::max(info.wgsEast, x);
      info.wgsNorth = std::max(info.wgsNorth, y);
      info.wgsSouth = std::min(info.wgsSouth, y);
    }
  }
  return info;
}

// Transform overwrites x and y in place. Both systems come from Srs, so input and result are in
// the order x, y, and the result is longitude, latitude.
std::array<double, 2> ToWgs84(const std::string& system, double x, double y) {
  const OGRSpatialReference from = Srs(system);
  const OGRSpatialReference to = Srs("EPSG:4326");
  std::unique_ptr<OGRCoordinateTransformation> t(OGRCreateCoordinateTransformation(&from, &to));
  EXPECT_TRUE(t && t->Transform(1, &x, &y));
  return {x, y};
}

// The child's standard output is a pipe, on which the server prints its port as the first line.
// The constructor blocks until that line arrives, so the port is known once it returns.
TileServer::TileServer(const std::filesystem::path& mbtiles) {
  int out[2];
  if (::pipe(out) != 0) {
    ADD_FAILURE() << "pipe";
    return;
  }
  // Built before the fork, so that the child does no more than rearrange descriptors and start
  // Python.
  const std::string script = std::string(TESSEL_TEST_SOURCE_DIR) + "/tile_server.py";
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::execl("/usr/bin/python3", "python3", script.c_str(), mbtiles.c_str(), "120", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  // The parent has closed its own writing end, so a child that exits without printing ends the
  // loop. The line is then empty, atoi gives 0 and the check below fails.
  std::string line;
  char c = 0;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  port_ = std::atoi(line.c_str());
  EXPECT_GT(port_, 0) << "the tile server did not start: " << script;
}

TileServer::~TileServer() {
  // A failed pipe or fork leaves -1 here, and kill with -1 would signal every process the user may
  // signal. Waiting afterwards reaps the child, so no zombie remains.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

std::string TileServer::Template() const {
  // The braces are literal placeholders, left for whoever requests the tiles to fill in.
  return "http://127.0.0.1:" + std::to_string(port_) + "/tiles/{z}/{x}/{y}.png";
}

std::string TileServer::RefusingTemplate(int code) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/status/" + std::to_string(code) + "/{z}/{x}/{y}.png";
}

// Asks the server itself over HTTP, so it must still be running. On failure the test is marked
// failed and the log returned holds zeros and no agents.
TileServer::Log TileServer::Asked() const {
  Log log;
  CPLHTTPResult* r = CPLHTTPFetch(("http://127.0.0.1:" + std::to_string(port_) + "/log").c_str(), nullptr);
  // nStatus is the outcome of the transfer, 0 for success, and not the HTTP code. The result may
  // be null or have no body, so both are checked again before use.
  EXPECT_TRUE(r && r->nStatus == 0 && r->pabyData) << (r && r->pszErrBuf ? r->pszErrBuf : "");
  if (r && r->pabyData) {
    CPLJSONDocument document;
    EXPECT_TRUE(document.LoadMemory(r->pabyData, r->nDataLen));
    const CPLJSONObject root = document.GetRoot();
    log.requests = root.GetInteger("requests");
    log.mostOpen = root.GetInteger("most_open");
    const CPLJSONArray agents = root.GetArray("agents");
    for (int i = 0; i < agents.Size(); ++i) log.agents.push_back(agents[i].ToString());
  }
  if (r) CPLHTTPDestroyResult(r);
  return log;
}

}  // namespace georeftest
