#include "tessel/cli/region_options.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "tessel/cli/ini_profile.h"
#include "tessel/cli/printable_text.h"
#include "tessel/settings/settings_store.h"

namespace tessel::cli {
namespace {

namespace fs = std::filesystem;

std::string PixelsText(const imaging::Rect& p) {
  return std::to_string(p.left) + "," + std::to_string(p.top) + "," + std::to_string(p.right) + "," +
         std::to_string(p.bottom);
}

// In 64 bits: the pixels of a far region lie near the limits of an int.
bool MissesMap(const imaging::Rect& p, const PixelSize& size) {
  const std::int64_t left = std::max<std::int64_t>(p.left, 0);
  const std::int64_t top = std::max<std::int64_t>(p.top, 0);
  const std::int64_t right = std::min<std::int64_t>(p.right, size.width);
  const std::int64_t bottom = std::min<std::int64_t>(p.bottom, size.height);
  return right <= left || bottom <= top;
}

// The pixels the editor would select for the region, refused where the
// editor would have nothing to export or the export nothing of the map.
imaging::Rect CheckedPixels(const CMapSource& map, const SavedRegion& region, const std::string& what) {
  const imaging::Rect p = PixelsOfRegion(map, region);
  const PixelSize size = map.GetPixelSize();
  if (p.right <= p.left || p.bottom <= p.top) {
    throw RegionRefusal(what + " has no pixels on this map (pixels " + PixelsText(p) +
                        "): north must lie above south and west left of east, a pixel apart at least");
  }
  if (MissesMap(p, size)) {
    throw RegionRefusal(what + " lies outside the map (pixels " + PixelsText(p) + " of a map of " +
                        std::to_string(size.width) + " x " + std::to_string(size.height) + " pixels)");
  }
  return p;
}

}  // namespace

std::optional<std::string> RegionOptionsProblem(const RegionOptions& o) {
  const int given = (o.pixels ? 1 : 0) + (o.degrees ? 1 : 0) + (o.savedName ? 1 : 0);
  if (given > 1) return "--region, --geo-region and --saved-region exclude each other";
  if (o.settingsFile && !o.savedName) return "--settings goes with --saved-region";
  return std::nullopt;
}

SavedRegions ReadSavedRegions(const std::optional<fs::path>& settingsFile) {
  SavedRegions saved;
  saved.file = settingsFile.value_or(DefaultSettingsPath());
  std::error_code ec;
  if (!settingsFile && !fs::exists(saved.file, ec) && !ec) {
    common::MemoryProfile none;
    saved.entries = RegionsOf(SettingsStore(none));
    return saved;
  }
  IniProfile profile = IniProfile::Read(saved.file);
  saved.entries = RegionsOf(SettingsStore(profile));
  return saved;
}

imaging::Rect ResolveRegion(const RegionOptions& o, const CMapSource& map) {
  if (o.pixels) return *o.pixels;
  if (o.degrees) {
    const GeoCorners& c = *o.degrees;
    SavedRegion region;
    region.latitude1 = c.north;
    region.longitude1 = c.west;
    region.latitude2 = c.south;
    region.longitude2 = c.east;
    return CheckedPixels(map, region, "the region of --geo-region");
  }
  if (o.savedName) {
    const SavedRegions saved = ReadSavedRegions(o.settingsFile);
    const std::optional<int> entry = FindRegionByName(saved.entries, *o.savedName);
    // A free entry has an empty name, which is never a region's.
    if (!entry || o.savedName->empty()) {
      throw RegionRefusal("no region named '" + PrintableText(*o.savedName) + "' is saved in " + saved.file.string() +
                          " ('tessel-cli regions' lists them)");
    }
    const SavedRegion& region = saved.entries[static_cast<std::size_t>(*entry)];
    // The name as the file holds it, which may hold what a terminal takes for commands.
    return CheckedPixels(map, region, "the saved region '" + PrintableText(region.name) + "'");
  }
  return kWholeMap;
}

}  // namespace tessel::cli
