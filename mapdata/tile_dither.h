#pragma once
// The conversions of tile_conversion.h other than the format's rule: the
// nearest colour in Lab, and error diffusion, plain or edge-aware.

#include <cstdint>

#include "mapdata/tile_conversion.h"

namespace mapdata {

// The index of every pixel of the 240 × 240 tile, top row first; for
// monochrome 1 is black. The conversion is not the format's rule.
void DitheredIndexes(const RgbPixels& tile, const TileConversion& conversion, std::uint8_t* indexes);

// Which pixels the edge-aware diffusion converts by themselves (1) as fine
// detail, top row first; for the tests.
void FineDetail(const RgbPixels& tile, std::uint8_t* detail);

}  // namespace mapdata
