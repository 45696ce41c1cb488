#pragma once
// The region of an export or a save as the command line names it: in map
// pixels, in degrees, or by the name of a region saved in the editor. Degrees
// become pixels of the open map exactly as the editor's region recall makes
// them, and a name is found exactly as the editor finds it.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "tessel/dialogs/regions.h"
#include "tessel/export/map_export.h"
#include "tessel/map/map_source.h"

namespace tessel::cli {

struct RegionOptions {
  std::optional<imaging::Rect> pixels;                // --region LEFT,TOP,RIGHT,BOTTOM
  std::optional<GeoCorners> degrees;                  // --geo-region NORTH,WEST,SOUTH,EAST
  std::optional<std::string> savedName;               // --saved-region NAME
  std::optional<std::filesystem::path> settingsFile;  // --settings FILE
};

// The usage error of options given together that exclude each other (or of
// --settings without --saved-region); nothing when they go together.
std::optional<std::string> RegionOptionsProblem(const RegionOptions& options);

// A region that cannot be cut from the open map, or a saved region that is
// not there: the message says which and why.
class RegionRefusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The regions saved in the editor's settings file (the default one when no
// file is named), with the file they were read from. A default file that
// does not exist holds no regions, as for the editor; a named one must
// exist. common::FileError when the file cannot be read, IniFormatError when
// the editor could not read it either.
struct SavedRegions {
  std::filesystem::path file;
  RegionEntries entries;
};
SavedRegions ReadSavedRegions(const std::optional<std::filesystem::path>& settingsFile);

// The region in pixels of the map: the whole map (kWholeMap) when none
// is named. A region of degrees or a saved one is refused when it has no
// pixels or lies wholly outside the map; a region partly outside the map is
// cut as the editor cuts the recalled selection, the outside left gray.
imaging::Rect ResolveRegion(const RegionOptions& options, const CMapSource& map);

}  // namespace tessel::cli
