#pragma once
// Every setting of the editor that outlives a run. The store reads the
// profile once when it is made and writes it back once, at exit; in between
// the program changes the fields in memory only.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/profile.h"
#include "mapdata/output_form.h"
#include "mapdata/tile_bitmap.h"
#include "mapdata/tile_conversion.h"
#include "tessel/settings/recent_file_list.h"

namespace tessel {

// Left, top, right, bottom in screen coordinates; all four 0 when no
// placement is stored.
struct WindowRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  bool IsNone() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// One entry of the saved-region list; an empty name marks a free entry.
struct SavedRegion {
  std::string name;
  double latitude1 = 0.0;   // top edge
  double longitude1 = 0.0;  // left edge
  double latitude2 = 0.0;   // bottom edge
  double longitude2 = 0.0;  // right edge

  friend bool operator==(const SavedRegion&, const SavedRegion&) = default;
};

// Sections, keys and defaults of the profile, as the editor always named them.
namespace settings_key {
inline constexpr std::string_view kWindowPos = "Window Pos";
inline constexpr std::string_view kX = "X";
inline constexpr std::string_view kY = "Y";
inline constexpr std::string_view kWidth = "Width";
inline constexpr std::string_view kHeight = "Height";
inline constexpr std::string_view kMaximized = "Maximized";

inline constexpr std::string_view kDefaultSettings = "Default Settings";
inline constexpr std::string_view kBitsPerPixel = "Bits per pixel";
inline constexpr std::string_view kOutputFolder = "Output folder";
inline constexpr std::string_view kBitmapFileName = "Bitmap file name";
inline constexpr std::string_view kOpenFileName = "Open file name";
inline constexpr std::string_view kMakePdbData = "Make pdb data";
inline constexpr std::string_view kMapLayer = "Map Layer";
// How the export matches and dithers the tile colours: the codes of
// mapdata::ColourMatch and mapdata::Dither; missing or unknown, the
// format's rule.
inline constexpr std::string_view kColourMatch = "Colour match";
inline constexpr std::string_view kDither = "Dither";

inline constexpr std::string_view kRegions = "Regions";
// Each is followed by "-" and the entry index: "Region Name-0" … "Longitude2-19".
inline constexpr std::string_view kRegionName = "Region Name";
inline constexpr std::string_view kLatitude1 = "Latitude1";
inline constexpr std::string_view kLatitude2 = "Latitude2";
inline constexpr std::string_view kLongitude1 = "Longitude1";
inline constexpr std::string_view kLongitude2 = "Longitude2";
inline constexpr std::string_view kScrollToCenter = "Scroll to center";

inline constexpr std::string_view kCurrentCoordinates = "Current Coordinates";
inline constexpr std::string_view kLatitude = "Latitude";
inline constexpr std::string_view kLongitude = "Longitude";

inline constexpr int kDefaultColorCode = 8;
inline constexpr std::string_view kDefaultOutputFolder = ".";
inline constexpr int kDefaultMapLayer = 1;
inline constexpr int kDefaultScrollToCenter = 1;
inline constexpr std::string_view kDefaultCoordinate = "0.0";
}  // namespace settings_key

class SettingsStore {
 public:
  static constexpr int kRegionCount = 20;
  // The window placement, the eight export and file settings, five values
  // per region, "Scroll to center" and the view centre.
  static constexpr int kValueCount = 5 + 8 + 5 * kRegionCount + 1 + 2;

  // Reads every value from profile, which must outlive the store; a missing
  // value takes its default.
  explicit SettingsStore(common::Profile& profile);
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // Writes every value back in the order they were read, the recent-file
  // list after them, and makes them permanent; false when the profile could
  // not store them. Saving is not left to the destructor so that a failure
  // can be reported and a store made only to read does not write.
  bool Save();

  // Entry index, or nothing when index is outside 0 to 19.
  std::optional<SavedRegion> GetRegion(int index) const;
  // Copies region into entry index; false, and nothing changed, when index
  // is outside 0 to 19.
  bool ReplaceRegion(int index, const SavedRegion& region);

  RecentFileList& RecentFiles() { return recentFiles_; }
  const RecentFileList& RecentFiles() const { return recentFiles_; }

  // "Region Name-7" and the like.
  static std::string RegionKey(std::string_view base, int index);

  // The three settings the profile keeps as integers of its own meaning
  // are read and set here as what they mean; the integer read stays as it
  // was, and is written back so, until a value is set.
  //
  // Whether the main window was maximized when it closed last (stored 1).
  bool Maximized() const { return maximized_ == 1; }
  void SetMaximized(bool maximized) { maximized_ = maximized ? 1 : 0; }
  // The colour the export and the new-map wizard chose last; nothing for a
  // stored code that names none (1, 8 and -8 do).
  std::optional<mapdata::ColorMode> TileColour() const { return mapdata::ColorModeFromCode(colorCode_); }
  void SetTileColour(mapdata::ColorMode mode) { colorCode_ = mapdata::ColorCode(mode); }
  // What the export writes: a Palm database for any stored value but 0.
  mapdata::OutputForm ExportForm() const {
    return makePdbData_ != 0 ? mapdata::OutputForm::kPalmDatabase : mapdata::OutputForm::kMapContainer;
  }
  void SetExportForm(mapdata::OutputForm form) { makePdbData_ = form == mapdata::OutputForm::kPalmDatabase ? 1 : 0; }

  // The fields the other parts of the editor read and change directly.
  WindowRect windowRect;
  std::string openFileName;
  std::string bitmapFileName;
  std::string outputFolder{settings_key::kDefaultOutputFolder};
  int mapLayer = settings_key::kDefaultMapLayer;
  mapdata::ColourMatch colourMatch = mapdata::ColourMatch::kRgb;
  mapdata::Dither dither = mapdata::Dither::kNone;
  int scrollToCenter = settings_key::kDefaultScrollToCenter;
  double viewCenterLatitude = 0.0;
  double viewCenterLongitude = 0.0;

 private:
  void Load();
  double LoadCoordinate(std::string_view section, std::string_view key);
  void SaveCoordinate(std::string_view section, std::string_view key, double value);

  common::Profile* profile_;  // not owned
  int maximized_ = 0;
  int colorCode_ = settings_key::kDefaultColorCode;
  int makePdbData_ = 0;
  std::array<SavedRegion, kRegionCount> regions_;
  RecentFileList recentFiles_;
};

}  // namespace tessel
