#pragma once
// The georeference an image carries itself: GeoTIFF tags or a world file
// beside it (.tfw, .jgw, .pgw, .bpw, .gfw, .wld), read with GDAL. The map
// model is linear in latitude and longitude on WGS 84, so an image in a
// geographic system gives its four corners directly (converted to WGS 84
// when its datum differs), and an image in a projected system is first
// warped into a latitude/longitude raster that the map then reads.
//
// Nothing here decodes pixels for the map: the program's own decoder does
// that, of the image itself or of the warped copy.

#include <filesystem>
#include <memory>
#include <exception>
#include <string>
#include <utility>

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
};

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
  // GDAL's words where it gave some (a refusal's detail).
  std::string detail;
};

// Reads what the image says about its place. Never throws for a bad file;
// the status says what was found.
Georeference ReadGeoreference(const std::filesystem::path& image);

// A latitude/longitude copy of a projected image, in a temporary GeoTIFF that
// lives as long as this object; a program stopped by a signal (with the
// clean exit installed) removes it too.
class WarpedImage {
 public:
  // Takes over the open folder and the file's registration for removal on
  // a signal (-1: none).
  WarpedImage(std::filesystem::path path, const Corners& corners, int width, int height, int folderFd = -1,
              int removeOnExit = -1);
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
  int folderFd_;
  int removeOnExit_;
};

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
// (the system's temporary folder when empty). The warp goes in pieces
// under a fixed memory limit, writing each piece to the file, so that memory
// holds no more than a piece at a time. Throws WarpError.
std::unique_ptr<WarpedImage> WarpToGeographic(const std::filesystem::path& image,
                                              const std::filesystem::path& folder = {});

}  // namespace tessel::georef
