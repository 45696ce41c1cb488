#pragma once
// What the document asks of the program for a GIS raster read through GDAL
// (a GeoTIFF, MBTiles, a GeoPackage, an Ozi .map, a KMZ, a GeoPDF, a VRT, a
// tile server's description): whether a file is one, and the raster as a
// member of the map, after the questions it needs — the zoom level of a
// raster with several, the area of one too large for a map. A port, so that
// the document is tested without GDAL and the program answers with it.

#include <filesystem>
#include <memory>
#include <string>

#include "tessel/map/map_source.h"

namespace tessel {

class RasterPort {
 public:
  virtual ~RasterPort() = default;
  // Whether the file is opened as a raster (by its ending).
  virtual bool Handles(const std::filesystem::path& file) const = 0;
  struct Opened {
    std::unique_ptr<CMapSource> member;  // null: cancelled, or refused for reason
    bool cancelled = false;
    std::string reason;  // the user's words for a refusal
  };
  // asked: whether the user is asked for a zoom level or an area where the
  // raster needs one (an image placed in the new-map wizard needs none).
  virtual Opened Open(const std::filesystem::path& file, MapServices services, int layer, bool asked) = 0;
};

}  // namespace tessel
