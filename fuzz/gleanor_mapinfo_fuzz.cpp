// The converter's mapinfo.dat reader on arbitrary bytes: it must never read
// outside them, and whatever it accepts must either be refused by the
// converter's checks or give a header block that encodes without error.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "gleanor/map_info.h"
#include "mapdata/mapheader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto info = gleanor::ParseMapInfo(bytes);
  if (!info) return 0;

  // Only the first bytes can matter: a longer file reads the same.
  if (size > gleanor::kMapInfoBytesNeeded) {
    const auto prefix = gleanor::ParseMapInfo(bytes.first(gleanor::kMapInfoBytesNeeded));
    if (!prefix) std::abort();
    // NaN never equals itself; compare the parsed numbers bit for bit.
    auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    if (prefix->tilesAcross != info->tilesAcross || prefix->tilesDown != info->tilesDown ||
        prefix->tileWidth != info->tileWidth || prefix->tileHeight != info->tileHeight ||
        prefix->depth != info->depth || !same(prefix->north, info->north) || !same(prefix->west, info->west) ||
        !same(prefix->south, info->south) || !same(prefix->east, info->east)) {
      std::abort();
    }
  }

  // What the converter would store for a description it accepts.
  bool storable = info->tileWidth >= 1 && info->tileWidth <= 255 && info->tileHeight >= 1 &&
                  info->tileHeight <= 255 && info->tilesAcross >= 1 && info->tilesAcross <= 255 &&
                  info->tilesDown >= 1 && info->tilesDown <= 255;
  for (double c : {info->north, info->west, info->south, info->east}) {
    storable = storable && std::isfinite(c) && mapdata::FormatCoordinate(c).size() < mapdata::kCoordinateFieldSize;
  }
  if (storable) {
    mapdata::MapHeader header;
    header.north = info->north;
    header.west = info->west;
    header.south = info->south;
    header.east = info->east;
    header.tilesAcross = static_cast<std::uint8_t>(info->tilesAcross);
    header.tilesDown = static_cast<std::uint8_t>(info->tilesDown);
    const auto block = mapdata::EncodeMapHeader(header);  // throws, and so aborts, if a field overflowed
    if (block[mapdata::header_offset::kLayer] != 0) std::abort();
  }
  return 0;
}
