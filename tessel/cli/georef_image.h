#pragma once
// A file given to tessel-cli without corners is placed by its own
// georeference: an image that lies north up in latitude/longitude (GeoTIFF
// tags or a world file) is read by the program's own decoder at its
// corners; any other raster GDAL reads — a projected or rotated image, an
// Ozi .map, a KMZ overlay, MBTiles, a GeoPackage, a GeoPDF, a VRT — and a
// tile server become a member read through GDAL, warped to
// latitude/longitude on demand.

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "tessel/georef/georeference.h"
#include "tessel/georef/raster_dataset.h"
#include "tessel/map/image_source.h"
#include "tessel/map/map_source.h"

namespace tessel::cli {

// What the command line says of the rasters read through GDAL.
struct RasterOptions {
  std::optional<int> zoom;                 // --zoom
  std::optional<georef::Corners> area;     // --geo-region
  bool offline = false;                    // --offline
};

// The program's name and version, as a tile server is told it.
inline constexpr const char* kUserAgent = "tessel-cli/1.0";

// The request for a file or (file empty) a tile server's template.
georef::DatasetRequest RasterRequest(const std::filesystem::path& file, const std::string& tileTemplate,
                                     const RasterOptions& options);

// A member for FILE without corners: the image placed by its own
// georeference when it needs no warp, else the raster read through GDAL (a
// warp is announced on err). Throws std::runtime_error with the reason (the
// file named) when it does not say where it lies.
std::unique_ptr<CMapSource> MemberByOwnGeoreference(const std::filesystem::path& file, MapServices services, int layer,
                                                    const RasterOptions& options, ImageOpening opening,
                                                    std::ostream& err);
// A member read through GDAL for a map file (or, with file empty, a tile
// server's template); throws std::runtime_error with the reason.
std::unique_ptr<CMapSource> RasterMember(const std::filesystem::path& file, const std::string& tileTemplate,
                                         MapServices services, int layer, const RasterOptions& options,
                                         std::ostream& err);

// Why a georeference cannot place the image, in the command line's words;
// where the grid came from words a missing system.
std::string GeoreferenceRefusal(georef::Status status, const std::string& detail,
                                georef::Origin origin = georef::Origin::kNone, const std::filesystem::path& from = {});
// The same for a raster read through GDAL, with its frame's size.
std::string RasterRefusal(const georef::DatasetInfo& info);

// The georeference for tessel-cli info: its text (indented lines, or one
// line when there is none) and its JSON object.
struct GeoreferenceDescription {
  std::string text;
  std::string json;
};
GeoreferenceDescription DescribeGeoreference(const std::filesystem::path& image);

}  // namespace tessel::cli
