#include "tessel/settings/settings_store.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "mapdata/decimal_text.h"
#include "mapdata/mapheader.h"

namespace tessel {
namespace {

namespace key = settings_key;

bool FitsInt(std::int64_t value) {
  return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

}  // namespace

SettingsStore::SettingsStore(common::Profile& profile) : profile_(&profile) { Load(); }

std::string SettingsStore::RegionKey(std::string_view base, int index) {
  std::string text(base);
  text += '-';
  text += std::to_string(index);
  return text;
}

double SettingsStore::LoadCoordinate(std::string_view section, std::string_view name) {
  // The store only ever writes decimal numbers; any other text (a hand edit,
  // "inf", a hexadecimal float) is taken as 0, the value of a missing key.
  const std::string text = profile_->GetString(section, name, key::kDefaultCoordinate);
  return mapdata::ScanLeadingDecimal(text).value_or(0.0);
}

void SettingsStore::SaveCoordinate(std::string_view section, std::string_view name, double value) {
  // An infinity or NaN would be printed as a text that the next start cannot
  // read as a number; 0 is what it would read anyway.
  profile_->WriteString(section, name, mapdata::FormatCoordinate(std::isfinite(value) ? value : 0.0));
}

void SettingsStore::Load() {
  common::Profile& p = *profile_;

  const int x = p.GetInt(key::kWindowPos, key::kX, 0);
  const int y = p.GetInt(key::kWindowPos, key::kY, 0);
  const int width = p.GetInt(key::kWindowPos, key::kWidth, 0);
  const int height = p.GetInt(key::kWindowPos, key::kHeight, 0);
  maximized_ = p.GetInt(key::kWindowPos, key::kMaximized, 0);
  const std::int64_t right = std::int64_t{x} + width;
  const std::int64_t bottom = std::int64_t{y} + height;
  // A placement whose edges lie beyond the range of screen coordinates can
  // only come from a damaged profile; the window then gets its default place.
  windowRect = FitsInt(right) && FitsInt(bottom)
                   ? WindowRect{x, y, static_cast<int>(right), static_cast<int>(bottom)}
                   : WindowRect{};

  colorCode_ = p.GetInt(key::kDefaultSettings, key::kBitsPerPixel, key::kDefaultColorCode);
  outputFolder = p.GetString(key::kDefaultSettings, key::kOutputFolder, key::kDefaultOutputFolder);
  bitmapFileName = p.GetString(key::kDefaultSettings, key::kBitmapFileName, "");
  openFileName = p.GetString(key::kDefaultSettings, key::kOpenFileName, "");
  makePdbData_ = p.GetInt(key::kDefaultSettings, key::kMakePdbData, 0);
  mapLayer = p.GetInt(key::kDefaultSettings, key::kMapLayer, key::kDefaultMapLayer);
  colourMatch = mapdata::ColourMatchFromCode(p.GetInt(key::kDefaultSettings, key::kColourMatch, 0))
                    .value_or(mapdata::ColourMatch::kRgb);
  dither = mapdata::DitherFromCode(p.GetInt(key::kDefaultSettings, key::kDither, 0)).value_or(mapdata::Dither::kNone);

  for (int i = 0; i < kRegionCount; ++i) {
    SavedRegion& region = regions_[static_cast<std::size_t>(i)];
    region.name = p.GetString(key::kRegions, RegionKey(key::kRegionName, i), "");
    region.latitude1 = LoadCoordinate(key::kRegions, RegionKey(key::kLatitude1, i));
    region.latitude2 = LoadCoordinate(key::kRegions, RegionKey(key::kLatitude2, i));
    region.longitude1 = LoadCoordinate(key::kRegions, RegionKey(key::kLongitude1, i));
    region.longitude2 = LoadCoordinate(key::kRegions, RegionKey(key::kLongitude2, i));
  }
  scrollToCenter = p.GetInt(key::kRegions, key::kScrollToCenter, key::kDefaultScrollToCenter);

  viewCenterLatitude = LoadCoordinate(key::kCurrentCoordinates, key::kLatitude);
  viewCenterLongitude = LoadCoordinate(key::kCurrentCoordinates, key::kLongitude);

  recentFiles_.Load(p);
}

bool SettingsStore::Save() {
  common::Profile& p = *profile_;

  const std::int64_t width = std::int64_t{windowRect.right} - windowRect.left;
  const std::int64_t height = std::int64_t{windowRect.bottom} - windowRect.top;
  // A rectangle whose size does not fit the profile's integers is stored as
  // no placement rather than as a wrapped, meaningless size.
  const bool storable = FitsInt(width) && FitsInt(height);
  p.WriteInt(key::kWindowPos, key::kX, storable ? windowRect.left : 0);
  p.WriteInt(key::kWindowPos, key::kY, storable ? windowRect.top : 0);
  p.WriteInt(key::kWindowPos, key::kWidth, storable ? static_cast<int>(width) : 0);
  p.WriteInt(key::kWindowPos, key::kHeight, storable ? static_cast<int>(height) : 0);
  p.WriteInt(key::kWindowPos, key::kMaximized, maximized_);

  p.WriteInt(key::kDefaultSettings, key::kBitsPerPixel, colorCode_);
  p.WriteString(key::kDefaultSettings, key::kOutputFolder, outputFolder);
  p.WriteString(key::kDefaultSettings, key::kBitmapFileName, bitmapFileName);
  p.WriteString(key::kDefaultSettings, key::kOpenFileName, openFileName);
  p.WriteInt(key::kDefaultSettings, key::kMakePdbData, makePdbData_);
  p.WriteInt(key::kDefaultSettings, key::kMapLayer, mapLayer);
  p.WriteInt(key::kDefaultSettings, key::kColourMatch, static_cast<int>(colourMatch));
  p.WriteInt(key::kDefaultSettings, key::kDither, static_cast<int>(dither));

  // Free entries are written as well, so that a region deleted during the
  // run does not come back at the next start.
  for (int i = 0; i < kRegionCount; ++i) {
    const SavedRegion& region = regions_[static_cast<std::size_t>(i)];
    p.WriteString(key::kRegions, RegionKey(key::kRegionName, i), region.name);
    SaveCoordinate(key::kRegions, RegionKey(key::kLatitude1, i), region.latitude1);
    SaveCoordinate(key::kRegions, RegionKey(key::kLatitude2, i), region.latitude2);
    SaveCoordinate(key::kRegions, RegionKey(key::kLongitude1, i), region.longitude1);
    SaveCoordinate(key::kRegions, RegionKey(key::kLongitude2, i), region.longitude2);
  }
  p.WriteInt(key::kRegions, key::kScrollToCenter, scrollToCenter);

  SaveCoordinate(key::kCurrentCoordinates, key::kLatitude, viewCenterLatitude);
  SaveCoordinate(key::kCurrentCoordinates, key::kLongitude, viewCenterLongitude);

  recentFiles_.Save(p);
  return p.Sync();
}

std::optional<SavedRegion> SettingsStore::GetRegion(int index) const {
  if (index < 0 || index >= kRegionCount) return std::nullopt;
  return regions_[static_cast<std::size_t>(index)];
}

bool SettingsStore::ReplaceRegion(int index, const SavedRegion& region) {
  if (index < 0 || index >= kRegionCount) return false;
  regions_[static_cast<std::size_t>(index)] = region;
  return true;
}

}  // namespace tessel
