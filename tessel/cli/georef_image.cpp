#include "tessel/cli/georef_image.h"

#include <ostream>
#include <stdexcept>

#include "mapdata/mapheader.h"
#include "tessel/cli/json_writer.h"

namespace tessel::cli {

namespace {

GeoCorners ToMapCorners(const georef::Corners& c) { return {c.north, c.west, c.south, c.east}; }

const char* StatusName(georef::Status status) {
  switch (status) {
    case georef::Status::kFound: return "found";
    case georef::Status::kNone: return "none";
    case georef::Status::kRotated: return "rotated";
    case georef::Status::kNoSystem: return "no-system";
    case georef::Status::kUnknownSystem: return "unknown-system";
    case georef::Status::kUnreadable: return "unreadable";
    case georef::Status::kUnsupportedPixels: return "unsupported-pixels";
    case georef::Status::kTooLarge: return "too-large";
    case georef::Status::kBadSidecar: return "bad-sidecar";
    case georef::Status::kOutOfRange: return "out-of-range";
    case georef::Status::kWarpFailed: return "warp-failed";
  }
  return "unknown";
}

// What gave the grid that names no system.
std::string NoSystem(georef::Origin origin, const std::filesystem::path& from) {
  switch (origin) {
    case georef::Origin::kWorldFile:
      return "the world file " + from.string() + " names no coordinate system; put its .prj beside the image";
    case georef::Origin::kAuxFile:
    case georef::Origin::kTabFile:
      return from.string() + " gives the image's grid but names no coordinate system; a .prj beside the image can";
    case georef::Origin::kImage:
    case georef::Origin::kNone: break;
  }
  return "the image's own tags give its grid but name no coordinate system; a .prj beside the image can";
}

}  // namespace

std::string GeoreferenceRefusal(georef::Status status, const std::string& detail, georef::Origin origin,
                                const std::filesystem::path& from) {
  std::string words;
  switch (status) {
    case georef::Status::kFound: return {};
    case georef::Status::kNone:
      words = "the image has no georeference of its own (no GeoTIFF tags, no world file beside it)";
      break;
    case georef::Status::kRotated:
      words = "the image's georeference is rotated or sheared; only north-up images are placed by it";
      break;
    case georef::Status::kNoSystem: words = NoSystem(origin, from); break;
    case georef::Status::kUnknownSystem:
      words = "the image's coordinate system cannot be converted to latitude and longitude on WGS 84";
      break;
    case georef::Status::kUnreadable: words = "the image's georeference cannot be read"; break;
    case georef::Status::kUnsupportedPixels:
      words = "the image would have to be warped, and only images of 8-bit samples are";
      break;
    case georef::Status::kTooLarge: words = "the image warped to latitude/longitude would be too large"; break;
    // The detail names the file and says why.
    case georef::Status::kBadSidecar:
    case georef::Status::kWarpFailed: return detail;
    case georef::Status::kOutOfRange: words = "the image's georeference cannot place it on a map"; break;
  }
  if (!detail.empty()) words += " (" + detail + ")";
  return words;
}

namespace {

std::string RefusalOf(const georef::Georeference& g) {
  return GeoreferenceRefusal(g.status, g.detail, g.origin, g.originFile);
}

}  // namespace

PlacedImage PlaceByOwnGeoreference(const std::filesystem::path& image, WarpedCopies& copies, std::ostream& err,
                                   const WarpCheck& beforeWarp) {
  const georef::Georeference g = georef::ReadGeoreference(image);
  if (g.status != georef::Status::kFound) {
    throw std::runtime_error(image.string() + ": " + RefusalOf(g) + "; give its corners as FILE@NORTH,WEST,SOUTH,EAST");
  }
  if (!g.needsWarp) return {image, ToMapCorners(g.corners)};
  // A warp whose result would be refused is not run.
  if (beforeWarp) {
    if (const std::string problem = beforeWarp(ToMapCorners(g.corners), g.width, g.height); !problem.empty()) {
      throw std::runtime_error(image.string() + ": " + problem);
    }
  }
  err << "tessel-cli: " << image.string() << " is in " << g.system << "; warping it to latitude/longitude ("
      << g.width << " x " << g.height << " pixels)\n";
  try {
    copies.push_back(georef::WarpToGeographic(image));
  } catch (const georef::WarpError& e) {
    throw std::runtime_error(image.string() + ": " + GeoreferenceRefusal(e.GetStatus(), e.what()));
  }
  return {copies.back()->Path(), ToMapCorners(copies.back()->GetCorners())};
}

GeoreferenceDescription DescribeGeoreference(const std::filesystem::path& image) {
  const georef::Georeference g = georef::ReadGeoreference(image);
  JsonObject json;
  json.Add("status", StatusName(g.status));
  if (g.status != georef::Status::kFound) {
    if (g.status == georef::Status::kNone) return {"none", json.Text()};
    const std::string reason = RefusalOf(g);
    json.Add("reason", std::string_view(reason));
    return {"not usable: " + reason, json.Text()};
  }
  json.Add("system", std::string_view(g.system));
  json.Add("north", g.corners.north).Add("west", g.corners.west).Add("south", g.corners.south);
  json.Add("east", g.corners.east).Add("warp", g.needsWarp);
  std::string text = "  system: " + g.system + "\n";
  text += "  north: " + mapdata::FormatCoordinate(g.corners.north) + "\n";
  text += "  west: " + mapdata::FormatCoordinate(g.corners.west) + "\n";
  text += "  south: " + mapdata::FormatCoordinate(g.corners.south) + "\n";
  text += "  east: " + mapdata::FormatCoordinate(g.corners.east) + "\n";
  if (g.needsWarp) {
    json.Add("warped_width", g.width).Add("warped_height", g.height);
    text += "  warp: yes, to latitude/longitude, " + std::to_string(g.width) + " x " + std::to_string(g.height) +
            " pixels\n";
  } else {
    text += "  warp: no\n";
  }
  // The file beside the image it was read from, when it was not the image's own tags.
  if (!g.originFile.empty()) {
    json.Add("from", std::string_view(g.originFile.string()));
    text += "  from: " + g.originFile.string() + "\n";
  }
  return {text, json.Text()};
}

}  // namespace tessel::cli
