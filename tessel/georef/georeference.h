#pragma once
// The georeference an image carries itself: GeoTIFF tags, or a file beside
// it — a world file (.tfw, .jgw, .pgw, .bpw, .gfw, .wld) with its .prj, a
// GDAL .aux.xml or .aux, a MapInfo .tab — read with GDAL. The map
// model is linear in latitude and longitude on WGS 84, so an image in a
// geographic system gives its four corners directly (converted to WGS 84
// when its datum differs), and an image in a projected system is first
// warped into a latitude/longitude raster that the map then reads.
//
// Nothing here decodes pixels for the map: the program's own decoder does
// that, of the image itself or of the warped copy.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <exception>
#include <string>
#include <utility>

#include "common/safe_output_file.h"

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
  kRotated,        // rotation or shear terms: not a north-up grid
  kNoSystem,       // coordinates without a coordinate system
  kUnknownSystem,  // a system that cannot be converted to WGS 84
  kUnreadable,     // not an image GDAL reads (or not a regular file)
  kUnsupportedPixels,  // a warp is needed, but of samples other than 8-bit
  kTooLarge,       // the warped raster would exceed the program's limit
  // A file beside the image that its georeference would be read from is
  // not a regular file, too large, or not what its name says; the detail
  // names it and says why.
  kBadSidecar,
  // Numbers that are not finite, or corners beyond -90 to 90 degrees of
  // latitude and -180 to 180 of longitude, or in the wrong order: corners
  // that no one could type for a map either.
  kOutOfRange,
  // The warp itself failed: its temporary folder or file, or writing it.
  kWarpFailed,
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
  // The image must be warped before it is a map: projected, or geographic
  // but not north-up with west on the left.
  bool needsWarp = false;
  // The image's corners, or those of the raster the warp will make.
  Corners corners;
  // The pixel size of the image, or that of the raster the warp will make.
  int width = 0;
  int height = 0;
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

// A latitude/longitude copy of a projected image, in a temporary GeoTIFF that
// lives as long as this object. Where the file system allows it the file has
// no name at all (Path() is then that of its open descriptor under
// /proc/self/fd), so that it goes with the program however the program
// ends; elsewhere it is a named file that a program stopped by a signal
// (with the clean exit installed) removes, and that the next warp in the
// folder removes once its owner is gone.
class WarpedImage {
 public:
  // Takes over the file's descriptor, the open folder and the file's
  // registration for removal on a signal (-1: none).
  WarpedImage(std::filesystem::path path, const Corners& corners, int width, int height, int fileFd = -1,
              int folderFd = -1, int removeOnExit = -1);
  ~WarpedImage();
  WarpedImage(const WarpedImage&) = delete;
  WarpedImage& operator=(const WarpedImage&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  const Corners& GetCorners() const { return corners_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  std::filesystem::path path_;
  Corners corners_;
  int width_;
  int height_;
  int fileFd_;
  int folderFd_;
  int removeOnExit_;
};

// The prefix and ending of a named warp file: "tessel-warp-XXXXXX.tif".
inline constexpr const char* kWarpFilePrefix = "tessel-warp-";
inline constexpr const char* kWarpFileEnding = ".tif";

class WarpError : public std::exception {
 public:
  WarpError(Status status, std::string detail) : status_(status), detail_(std::move(detail)) {}
  Status GetStatus() const { return status_; }
  const char* what() const noexcept override { return detail_.c_str(); }

 private:
  Status status_;
  std::string detail_;
};

// Warps the image bilinearly to latitude/longitude on WGS 84, at the pixel
// size that keeps its resolution at its centre, into a new file in folder
// (the system's temporary folder, $TMPDIR or /tmp, when empty); kNamed asks
// for a named file even where an unnamed one could be made. The warp goes in
// pieces under a fixed memory limit, writing each piece to the file, so that
// memory holds no more than a piece at a time. Throws WarpError.
std::unique_ptr<WarpedImage> WarpToGeographic(const std::filesystem::path& image,
                                              const std::filesystem::path& folder = {},
                                              common::TemporaryForm form = common::TemporaryForm::kUnnamed);

}  // namespace tessel::georef
