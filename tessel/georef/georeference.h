#pragma once
// The georeference an image carries itself: GeoTIFF tags, or a file beside
// it — a world file (.tfw, .jgw, .pgw, .bpw, .gfw, .wld) with its .prj, a
// GDAL .aux.xml or .aux, a MapInfo .tab — read with GDAL. The map
// model is linear in latitude and longitude on WGS 84, so an image in a
// geographic system gives its four corners directly (converted to WGS 84
// when its datum differs), and an image in a projected system, or a rotated
// one, is read through GDAL warped on demand (raster_dataset.h).

#include <cstdint>
#include <filesystem>
#include <string>

namespace tessel::georef {

// The outer edges of the image's pixels in decimal degrees on WGS 84, north
// and east positive.
struct Corners {
  double north = 0.0;
  double west = 0.0;
  double south = 0.0;
  double east = 0.0;
  friend bool operator==(const Corners&, const Corners&) = default;
};

enum class Status {
  kFound,
  kNone,           // neither GeoTIFF tags nor a world file
  kNoSystem,       // coordinates without a coordinate system
  kUnknownSystem,  // a system that cannot be converted to WGS 84
  kUnreadable,     // not an image GDAL reads (or not a regular file)
  kUnsupportedPixels,  // a warp is needed, but of samples other than 8-bit
  kTooLarge,       // its frame would exceed the program's limit (kMaxFramePixels)
  // A file beside the image that its georeference would be read from is
  // not a regular file, too large, or not what its name says; the detail
  // names it and says why.
  kBadSidecar,
  // Numbers that are not finite, or corners beyond -90 to 90 degrees of
  // latitude and -180 to 180 of longitude, or in the wrong order: corners
  // that no one could type for a map either.
  kOutOfRange,
  // A zoom level the raster does not have, or one asked of a raster that
  // has no levels.
  kBadZoom,
  // The area asked for does not meet the raster.
  kAreaOutside,
};

// Where the image's grid was read from.
enum class Origin {
  kNone,
  kImage,      // the image's own tags (GeoTIFF)
  kWorldFile,  // a world file beside it
  kAuxFile,    // GDAL's .aux.xml or an .aux beside it
  kTabFile,    // a MapInfo .tab beside it
};

// A file beside the image that is read with it is at most this large.
inline constexpr std::uint64_t kMaxSidecarBytes = 1 << 20;

struct Georeference {
  Status status = Status::kNone;
  // GDAL's name of the system with its authority code when there is one,
  // "WGS 84 / UTM zone 54N (EPSG:32654)".
  std::string system;
  bool projected = false;
  // The image is a map only warped: projected, or geographic but not
  // north-up with west on the left.
  bool needsWarp = false;
  // The image's corners, or those of the raster its warp makes.
  Corners corners;
  // The pixel size of the image, or that of the raster its warp makes.
  int width = 0;
  int height = 0;
  // GDAL's name of the driver that read it: "GTiff", "PNG".
  std::string driver;
  // Where the grid came from, and the file beside the image it was read from.
  Origin origin = Origin::kNone;
  std::filesystem::path originFile;
  // GDAL's words where it gave some (a refusal's detail).
  std::string detail;
};

// Why corners cannot be a map's (Status::kOutOfRange), or empty: the checks
// the new-map wizard makes of typed corners, and finite numbers.
std::string CornersProblem(const Corners& corners);

// Reads what the image says about its place. Never throws for a bad file;
// the status says what was found.
Georeference ReadGeoreference(const std::filesystem::path& image);

}  // namespace tessel::georef
