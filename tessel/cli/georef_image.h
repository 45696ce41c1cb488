#pragma once
// An image given to tessel-cli without corners is placed by its own
// georeference (GeoTIFF tags or a world file); a projected one is warped to
// latitude/longitude first, and the map reads the warped copy.

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "tessel/georef/georeference.h"
#include "tessel/map/map_source.h"

namespace tessel::cli {

// The warped copies an export reads from; they are removed when this goes.
using WarpedCopies = std::vector<std::unique_ptr<georef::WarpedImage>>;

struct PlacedImage {
  std::filesystem::path readPath;  // the image itself or its warped copy
  GeoCorners corners;
};

// Asked before a warp with the corners and pixel size it will give: why
// what follows would refuse the warped image, or empty.
using WarpCheck = std::function<std::string(const GeoCorners& corners, int width, int height)>;

// The image placed by what it says itself; a warp is announced on err and
// its copy kept in copies. Throws std::runtime_error with the reason (the
// image named) when the image does not say where it lies, or when
// beforeWarp refuses the warp it needs.
PlacedImage PlaceByOwnGeoreference(const std::filesystem::path& image, WarpedCopies& copies, std::ostream& err,
                                   const WarpCheck& beforeWarp = {});

// Why a georeference cannot place the image, in the command line's words;
// where the grid came from words a missing system.
std::string GeoreferenceRefusal(georef::Status status, const std::string& detail,
                                georef::Origin origin = georef::Origin::kNone, const std::filesystem::path& from = {});

// The georeference for tessel-cli info: its text (indented lines, or one
// line when there is none) and its JSON object.
struct GeoreferenceDescription {
  std::string text;
  std::string json;
};
GeoreferenceDescription DescribeGeoreference(const std::filesystem::path& image);

}  // namespace tessel::cli
