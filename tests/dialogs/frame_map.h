#pragma once
// A map of a given pixel size between given corners, without tiles: all the
// arithmetic between degrees and pixels needs.

#include "tessel/map/map_source.h"

namespace tessel::testing {

class FrameMap : public CMapSource {
 public:
  FrameMap(int width, int height, const GeoCorners& corners, int layer = 1) : CMapSource(MapServices{}) {
    open_ = true;
    tileWidth_ = width;
    tileHeight_ = height;
    tilesAcross_ = 1;
    tilesDown_ = 1;
    layer_ = layer;
    SetCorners(corners);
  }
};

}  // namespace tessel::testing
