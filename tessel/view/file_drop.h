#pragma once
// Which dropped files the view takes, by the last four characters of the
// name compared without regard to case: a map opens as if chosen with the
// open command, an image starts the new-map wizard with it as the source
// image. Only four characters are compared, so "photo.jpeg" is refused. A
// GIS raster (.tiff, .mbtiles, .gpkg, .map, .kmz, .kml, .pdf, .vrt, .xml)
// opens as a map.

#include <string_view>

namespace tessel {

enum class DropAction {
  kRefuse,
  kOpenMap,          // ".TAB", ".DAT", ".MBP"
  kNewMapFromImage,  // ".BMP", ".EPS", ".PNG", ".TIF", ".JPG", ".GIF"
};

DropAction DropActionFor(std::string_view fileName);

// What a drag over the view offers: nothing for a name that is refused, a
// copy while the Ctrl key is held, a move otherwise.
enum class DropEffect { kNone, kCopy, kMove };
enum class ControlKey { kUp, kDown };
DropEffect DragEffectFor(std::string_view fileName, ControlKey control);

}  // namespace tessel
