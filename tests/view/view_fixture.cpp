/*
 * Builds a tiled map in memory whose pixels encode their own coordinates, and sets a view over it.
 * Tiles are painted on first request and stay owned by the map, so a load carries a bare pointer
 * that is valid only while the map lives. The constructor gives the view its window and client
 * size before the map is announced.
 */
#include "view_fixture.h"

namespace tessel::testing {

MemoryMap::MemoryMap(MapServices services, int across, int down, int tileWidth, int tileHeight, GeoCorners corners)
    : CMapSource(services) {
  SetCorners(corners);
  tilesAcross_ = across;
  tilesDown_ = down;
  tileWidth_ = tileWidth;
  tileHeight_ = tileHeight;
  depth_ = 24;
  open_ = true;
  tiles_.resize(static_cast<std::size_t>(across) * down);
}

TileLoad MemoryMap::FetchTile(int index) {
  TileLoad load;
  if (failing.count(index) || index < 0 || static_cast<std::size_t>(index) >= tiles_.size()) {
    load.failure = Failure(index, "the test withholds this tile", common::FileErrorKind::kMissing);
    return load;
  }
  auto& tile = tiles_[static_cast<std::size_t>(index)];
  if (!tile) {
    tile = std::make_unique<imaging::Bitmap>(tileWidth_, tileHeight_, 24);
    // Tile 7 of a map 5 across with 200 × 200 tiles is column 2, row 1, so x0 = 400 and y0 = 200.
    const int x0 = index % tilesAcross_ * tileWidth_;
    const int y0 = index / tilesAcross_ * tileHeight_;
    for (int y = 0; y < tileHeight_; ++y) {
      std::uint8_t* row = tile->Row(y);
      for (int x = 0; x < tileWidth_; ++x) {
        const std::uint32_t c = MapColour(x0 + x, y0 + y);
        // Stored blue, green, red: map pixel (3, 5) is 0xFF030580 and gives 0x80, 0x05, 0x03.
        row[3 * x] = static_cast<std::uint8_t>(c);
        row[3 * x + 1] = static_cast<std::uint8_t>(c >> 8);
        row[3 * x + 2] = static_cast<std::uint8_t>(c >> 16);
      }
    }
  }
  load.bitmap = tile.get();
  return load;
}

ViewFixture::ViewFixture(int clientWidth, int clientHeight, int across, int down, int tileWidth, int tileHeight)
    : map(std::make_unique<MemoryMap>(MapServices{&prompts, nullptr}, across, down, tileWidth, tileHeight,
                                      GeoCorners{36.0, 139.0, 35.0, 140.0})) {
  view.SetWindow(&window);
  view.SetClientSize(clientWidth, clientHeight);
  LoadMap();
}

void ViewFixture::LoadMap() {
  document.source = map.get();
  view.OnUpdate(UpdateHint::kMapLoaded);
}

void ViewFixture::CloseMap() {
  // Must come before the closing hint: a view without a map ignores it and would keep its
  // selection.
  view.OnUpdate(UpdateHint::kClearSelection);
  view.OnUpdate(UpdateHint::kMapClosed);
  document.source = nullptr;
}

}  // namespace tessel::testing
