#include "tessel/cli/georef_image.h"

#include <ostream>
#include <stdexcept>

#include "common/case_insensitive_lookup.h"
#include "mapdata/mapheader.h"
#include "tessel/cli/json_writer.h"
#include "tessel/georef/dataset_source.h"
#include "tessel/map/image_source.h"

namespace tessel::cli {

namespace {

GeoCorners ToMapCorners(const georef::Corners& c) { return {c.north, c.west, c.south, c.east}; }

const char* StatusName(georef::Status status) {
  switch (status) {
    case georef::Status::kFound: return "found";
    case georef::Status::kNone: return "none";
    case georef::Status::kNoSystem: return "no-system";
    case georef::Status::kUnknownSystem: return "unknown-system";
    case georef::Status::kUnreadable: return "unreadable";
    case georef::Status::kUnsupportedPixels: return "unsupported-pixels";
    case georef::Status::kTooLarge: return "too-large";
    case georef::Status::kBadSidecar: return "bad-sidecar";
    case georef::Status::kOutOfRange: return "out-of-range";
    case georef::Status::kBadZoom: return "bad-zoom";
    case georef::Status::kAreaOutside: return "area-outside";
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
    case georef::Status::kBadSidecar: return detail;
    case georef::Status::kBadZoom: return detail.empty() ? "no such zoom level" : detail;
    case georef::Status::kAreaOutside: words = "the area given with --geo-region does not meet it"; break;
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

georef::DatasetRequest RasterRequest(const std::filesystem::path& file, const std::string& tileTemplate,
                                     const RasterOptions& options) {
  georef::DatasetRequest request;
  request.file = file;
  request.tiles.urlTemplate = tileTemplate;
  request.tiles.cacheFolder = georef::DefaultTileCacheFolder();
  request.tiles.userAgent = kUserAgent;
  request.tiles.offline = options.offline;
  request.zoom = options.zoom;
  request.area = options.area;
  return request;
}

std::string RasterRefusal(const georef::DatasetInfo& info) {
  if (info.status == georef::Status::kTooLarge) {
    std::string at = info.zoom >= 0 ? " at zoom " + std::to_string(info.zoom) : std::string();
    return "its frame" + at + " would be " + std::to_string(info.width) + " x " + std::to_string(info.height) +
           " pixels, more than a map holds (" + std::to_string(georef::kMaxFramePixels) + " x " +
           std::to_string(georef::kMaxFramePixels) + "); give the area with --geo-region" +
           (info.zoomLevels.size() > 1 || at.empty() ? "" : " or a smaller --zoom");
  }
  return GeoreferenceRefusal(info.status, info.detail, info.origin, info.originFile);
}

std::unique_ptr<CMapSource> RasterMember(const std::filesystem::path& file, const std::string& tileTemplate,
                                         MapServices services, int layer, const RasterOptions& options,
                                         std::ostream& err) {
  const georef::DatasetRequest request = RasterRequest(file, tileTemplate, options);
  georef::DatasetInfo info;
  std::unique_ptr<CDatasetSource> member = CDatasetSource::Open(services, request, layer, info);
  const std::string name = file.empty() ? tileTemplate : file.string();
  if (!member) throw std::runtime_error(name + ": " + RasterRefusal(info));
  if (info.warped) {
    err << "tessel-cli: " << name << " is in " << info.system
        << "; warping it to latitude/longitude as it is read (" << info.width << " x " << info.height
        << " pixels)\n";
  }
  return member;
}

std::unique_ptr<CMapSource> MemberByOwnGeoreference(const std::filesystem::path& file, MapServices services, int layer,
                                                    const RasterOptions& options, ImageOpening opening,
                                                    std::ostream& err) {
  const std::string ending = common::FoldAscii(file.extension().string());
  const bool image = ending == ".png" || ending == ".jpg" || ending == ".jpeg" || ending == ".bmp" ||
                     ending == ".gif" || ending == ".tif" || ending == ".tiff";
  if (image) {
    const georef::Georeference g = georef::ReadGeoreference(file);
    // Too large is a matter of the area, which the raster's reading words.
    if (g.status != georef::Status::kFound && g.status != georef::Status::kTooLarge) {
      throw std::runtime_error(file.string() + ": " + RefusalOf(g) + "; give its corners as FILE@NORTH,WEST,SOUTH,EAST");
    }
    // North up in latitude/longitude: the program's own decoder reads it as
    // a placed image.
    if (g.status == georef::Status::kFound && !g.needsWarp) {
      return std::make_unique<CImageSource>(services, file, ToMapCorners(g.corners), layer, opening);
    }
  }
  return RasterMember(file, {}, services, layer, options, err);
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
  json.Add("driver", std::string_view(g.driver));
  json.Add("system", std::string_view(g.system));
  json.Add("north", g.corners.north).Add("west", g.corners.west).Add("south", g.corners.south);
  json.Add("east", g.corners.east).Add("warp", g.needsWarp);
  std::string text = "  driver: " + g.driver + "\n  system: " + g.system + "\n";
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
