#pragma once
// The endings of the GIS rasters the program reads through GDAL: GeoTIFF,
// MBTiles, GeoPackage, OziExplorer .map, KMZ and KML overlays, GeoPDF, VRT,
// and GDAL's tile server descriptions (.xml). One list for the open dialog's
// filter, dropped files and the choice of reader.

#include <array>
#include <filesystem>
#include <string_view>

namespace tessel {

inline constexpr std::array<std::string_view, 10> kRasterEndings = {
    ".tif", ".tiff", ".mbtiles", ".gpkg", ".map", ".kmz", ".kml", ".pdf", ".vrt", ".xml"};

// Whether the name ends in one of them, in any letter case (ASCII only).
bool IsRasterName(std::string_view name);

}  // namespace tessel
