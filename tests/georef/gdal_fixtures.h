#pragma once
// Georeferenced test images made by GDAL itself, never by the program's own
// code, and what GDAL's own gdalinfo says of them.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace georeftest {

using GeoTransform = std::array<double, 6>;

// The colour of a pixel, red, green, blue.
using Rgb = std::array<std::uint8_t, 3>;
using PixelColour = std::function<Rgb(int x, int y)>;

struct FixtureImage {
  const char* driver = "GTiff";  // GTiff, PNG, JPEG, BMP, GIF
  int width = 40;
  int height = 30;
  std::optional<GeoTransform> transform;
  std::string system;  // "EPSG:4326", a WKT, or empty for none
  bool pixelIsPoint = false;
  // Written as GDAL writes it when GTIFF_POINT_GEO_IGNORE is TRUE: the tie
  // point is the transform's origin itself, so that it names the centre
  // of the top-left pixel.
  bool pointTieAtOrigin = false;
  PixelColour colour;  // gray 128 when empty
  int sampleBits = 8;  // 8, or 16 for unsigned 16-bit samples
  // What GDAL cannot write into the file itself goes to the .aux.xml it
  // writes beside it (for PNG, JPEG, BMP: the grid and the system).
  bool auxXml = false;
};

// Writes the image through GDAL's driver (a copy of an in-memory raster);
// aborts the test on failure.
void MakeImage(const std::filesystem::path& path, const FixtureImage& fixture);

// Writes a .prj with the system's WKT as ESRI programs write it.
void WritePrj(const std::filesystem::path& path, const std::string& system);

// gdalinfo prints its coordinates with seven decimals.
inline constexpr double kGdalInfoPrecision = 0.6e-7;

// What `gdalinfo -json FILE` reports: the corners in the image's own system
// and the WGS 84 extent's upper-left and lower-right points.
struct GdalInfo {
  double upperLeftX = 0, upperLeftY = 0, lowerRightX = 0, lowerRightY = 0;
  bool hasWgs84 = false;
  double wgsUpperLeftX = 0, wgsUpperLeftY = 0, wgsLowerRightX = 0, wgsLowerRightY = 0;
  // The extent's outermost longitudes and latitudes over its four corners.
  double wgsWest = 0, wgsEast = 0, wgsNorth = 0, wgsSouth = 0;
  int width = 0, height = 0;
};
GdalInfo RunGdalInfo(const std::filesystem::path& path);

// The longitude and latitude (WGS 84) of a point given in the system.
std::array<double, 2> ToWgs84(const std::string& system, double x, double y);

// A path quoted for the shell.
std::string Quoted(const std::filesystem::path& path);
// Runs one of GDAL's own programs (gdal_translate, gdalwarp, gdaladdo,
// gdalbuildvrt, gdal_create …) with its arguments, already quoted; fails
// the test unless it succeeds.
void RunGdalTool(const std::string& commandLine);

// A raster's pixels as GDAL reads them (its first three bands, or its one
// gray band), laid over white where an alpha band makes them transparent:
// 0xRRGGBB, rows from the top.
struct RgbRaster {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
RgbRaster ReadRgb(const std::filesystem::path& path);

// A photo-like picture: smooth gradients with some detail, so that a
// shifted or stretched copy differs from the source.
Rgb PhotoColour(int x, int y);

// Web Mercator pixels of zoom 14 (9.554 m) from the corner of tile 14549,
// 6438, near 35.9° N 139.7° E: a raster on the tiles' own grid.
extern const GeoTransform kMercator;

// A photo-like fixture (Photo's colours) of the driver, grid and system.
FixtureImage Photo(const char* driver, const GeoTransform& t, const char* system, int width = 400, int height = 300);

// An Ozi .map of a latitude/longitude image with three calibration points
// at its corners, as OziExplorer writes it.
std::string OziMap(const std::string& image, int width, int height, double north, double west, double south, double east);

// A Web Mercator raster of zoom 14 (600 × 500, kMercator) as MBTiles or
// GeoPackage, made by gdal_translate, with the two levels below it as
// overviews made by gdaladdo; its source GeoTIFF is dir/mercator.tif.
void MakeTiled(const std::filesystem::path& dir, const char* format, const std::filesystem::path& out);

std::string FileText(const std::filesystem::path& path);

// Writes a zip of the named files (through GDAL's /vsizip/), as a KMZ is.
void WriteZip(const std::filesystem::path& zip, const std::vector<std::pair<std::string, std::string>>& entries);

// The test's own tile server on 127.0.0.1 (tile_server.py beside this
// file), serving the tiles of an MBTiles file as an XYZ server does, for as
// long as this lives (and at most two minutes).
class TileServer {
 public:
  explicit TileServer(const std::filesystem::path& mbtiles);
  ~TileServer();
  TileServer(const TileServer&) = delete;
  TileServer& operator=(const TileServer&) = delete;
  int Port() const { return port_; }
  // "http://127.0.0.1:PORT/tiles/{z}/{x}/{y}.png"
  std::string Template() const;
  // "http://127.0.0.1:PORT/status/CODE/{z}/{x}/{y}.png": every tile answered with CODE.
  std::string RefusingTemplate(int code) const;
  // What it was asked: tile requests, the most open at once, the user agents.
  struct Log {
    int requests = 0;
    int mostOpen = 0;
    std::vector<std::string> agents;
  };
  Log Asked() const;

 private:
  int pid_ = -1;
  int port_ = 0;
};

}  // namespace georeftest
