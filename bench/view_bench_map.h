#pragma once
// A large map held in memory for the view's benchmarks: 40 × 40 tiles of
// 240 × 240 pixels at 8 bits with the fixed colour table, held as a
// container map's tiles sit in its cache (in canvas words), and a document
// that holds it.

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "imaging/bitmap.h"
#include "mapdata/colour_table.h"
#include "tessel/map/map_source.h"
#include "tessel/view/view_model.h"

namespace bench {

class MemoryMap : public tessel::CMapSource {
 public:
  static constexpr int kTiles = 40;
  static constexpr int kTile = 240;

  MemoryMap() : CMapSource(tessel::MapServices{}) {
    SetCorners(tessel::GeoCorners{46.0, 128.0, 30.0, 146.0});
    tilesAcross_ = kTiles;
    tilesDown_ = kTiles;
    tileWidth_ = kTile;
    tileHeight_ = kTile;
    depth_ = 8;
    open_ = true;
    std::mt19937 rng(7);
    // A few different tiles, reused: what matters is the drawing, not the
    // memory of 1600 distinct bitmaps.
    for (auto& tile : tiles_) {
      tile = std::make_unique<imaging::Bitmap>(kTile, kTile, 8);
      for (auto& byte : tile->Pixels()) byte = static_cast<std::uint8_t>(rng());
      for (std::size_t i = 0; i < tile->Palette().size(); ++i) tile->Palette()[i] = mapdata::kColourTable[i];
      tile = tessel::TileCache::KeptForm(std::move(tile));
    }
  }
  tessel::TileLoad FetchTile(int index) override {
    tessel::TileLoad load;
    load.bitmap = tiles_[static_cast<std::size_t>(index) % tiles_.size()].get();
    return load;
  }

 private:
  std::array<std::unique_ptr<imaging::Bitmap>, 7> tiles_;
};

class MemoryDocument : public tessel::ViewDocument {
 public:
  tessel::CMapSource* GetSource() const override { return source; }
  const tessel::TrackLog& GetTrackLog() const override { return trackLog; }
  tessel::CMapSource* source = nullptr;
  tessel::TrackLog trackLog;
};

}  // namespace bench
