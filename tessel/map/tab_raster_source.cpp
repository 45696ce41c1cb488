/*
 * Makes a map of one tile from a TAB registration and the raster image it names. Open reads the
 * registration, finds the image on disk and takes corners and size from the computed placement;
 * FetchTile later decodes imagePath_ through the base class and its cache.
 */
#include "tessel/map/tab_raster_source.h"

#include <cmath>
#include <system_error>

#include "common/cp932.h"
#include "common/case_insensitive_lookup.h"
#include "tessel/map/tab_registration.h"

namespace tessel {

// Tries the name's bytes as written, then the name converted from CP932 to UTF-8 if that differs.
// When neither exists the first result is returned, so a later failure names the file as the
// registration spells it.
std::filesystem::path ResolveTabImage(const std::filesystem::path& folder, std::string_view name) {
  common::CaseInsensitiveLookup lookup;
  std::filesystem::path resolved = lookup.ResolveRelative(folder, name);
  std::error_code ec;
  if (std::filesystem::exists(resolved, ec)) return resolved;
  if (auto utf8 = common::Cp932ToUtf8(name); utf8 && *utf8 != name) {
    std::filesystem::path converted = lookup.ResolveRelative(folder, *utf8);
    if (std::filesystem::exists(converted, ec)) return converted;
  }
  return resolved;
}

CTabRasterSource::CTabRasterSource(MapServices services) : CMapSource(services) { kind_ = MapKind::kFolder; }

CTabRasterSource::~CTabRasterSource() = default;

int CTabRasterSource::Open(const std::filesystem::path& path) {
  open_ = false;
  // Cleared before anything can fail, so that SourceFiles does not list the image of an earlier
  // registration.
  imagePath_.clear();
  SetPath(path);
  const std::optional<std::vector<std::uint8_t>> bytes = ReadTabFile(path_);
  if (!bytes) return kFailure;
  const TabRegistrationRead read = ReadTabRegistration(*bytes);
  if (read.status != TabStatus::kOk) return kFailure;
  const TabRegistration& reg = read.registration;
  if (reg.hasImage) imagePath_ = ResolveTabImage(folder_, reg.imageName);
  const TabPlacement place = PlaceTabImage(reg);
  if (place.status != TabStatus::kOk) return kFailure;
  // A registration without a frame is not an error: a newly made source keeps its zero grid,
  // opens, and has no pixels to draw.
  if (place.hasFrame) {
    north_ = place.north;
    west_ = place.west;
    south_ = place.south;
    east_ = place.east;
    tileWidth_ = place.width;
    tileHeight_ = place.height;
    tilesAcross_ = 1;
    tilesDown_ = 1;
    depth_ = 8;
  }
  // A place beyond any number cannot be drawn or exported.
  for (const double corner : {north_, west_, south_, east_}) {
    if (!std::isfinite(corner)) return kFailure;
  }
  open_ = true;
  return kSuccess;
}

std::vector<std::filesystem::path> CTabRasterSource::SourceFiles() const {
  std::vector<std::filesystem::path> files = CMapSource::SourceFiles();
  if (!imagePath_.empty()) files.push_back(imagePath_);
  return files;
}

TileLoad CTabRasterSource::FetchTile(int index) { return FetchImageTile(index, imagePath_, FailedDecode::kKept); }

}  // namespace tessel
