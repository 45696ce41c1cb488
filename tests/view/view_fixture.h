#pragma once
// A map made in memory for the view's tests, the document that holds it and
// a view over both. The map's pixel (x, y) has the colour MapColour(x, y),
// so a picture of the view tells which map pixel landed where.

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "common/profile.h"
#include "tessel/map/map_source.h"
#include "tessel/settings/settings_store.h"
#include "tessel/tracklog/track_log.h"
#include "tessel/view/view_model.h"
#include "tests/support/recording_prompts.h"

namespace tessel::testing {

// Red and green carry x and y (mod 256), blue is 0x80: no map pixel has the
// background's white, and every one keeps something under the red AND.
constexpr std::uint32_t MapColour(int x, int y) {
  return 0xFF000080u | (static_cast<std::uint32_t>(x & 0xFF) << 16) | (static_cast<std::uint32_t>(y & 0xFF) << 8);
}

// A map of across × down tiles of tileWidth × tileHeight pixels between the
// given corners; the tiles in failing cannot be had.
class MemoryMap : public CMapSource {
 public:
  MemoryMap(MapServices services, int across, int down, int tileWidth, int tileHeight, GeoCorners corners);
  TileLoad FetchTile(int index) override;
  std::set<int> failing;

 private:
  std::vector<std::unique_ptr<imaging::Bitmap>> tiles_;
};

class MemoryDocument : public ViewDocument {
 public:
  CMapSource* GetSource() const override { return source; }
  const TrackLog& GetTrackLog() const override { return trackLog; }
  CMapSource* source = nullptr;
  TrackLog trackLog;
};

// Counts what the view told its window.
class CountingWindow : public ViewWindow {
 public:
  void FrameChanged() override { ++frames; }
  void ScrollChanged() override { ++scrolls; }
  int frames = 0;
  int scrolls = 0;
};

// A view with a loaded map, its document and its settings.
struct ViewFixture {
  // A map of 1000 × 800 pixels (5 × 4 tiles of 200 × 200) from 36° N,
  // 139° E to 35° N, 140° E, shown in a client area of clientWidth ×
  // clientHeight.
  explicit ViewFixture(int clientWidth = 300, int clientHeight = 200, int across = 5, int down = 4, int tileWidth = 200,
                       int tileHeight = 200);
  void LoadMap();   // hint 1, as the document sends it
  void CloseMap();  // hints 3 and 2

  testsupport::RecordingPrompts prompts;
  std::unique_ptr<MemoryMap> map;
  MemoryDocument document;
  common::MemoryProfile profile;
  SettingsStore settings{profile};
  TesselViewModel view{document, settings};
  CountingWindow window;
};

}  // namespace tessel::testing
