// The header block of a map container, as any file can present it, and the
// first tile record after it, decoded as the container source decodes it.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "imaging/image_decoder.h"
#include "mapdata/container.h"
#include "mapdata/mapheader.h"
#include "tessel/map/container_file_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto header = mapdata::DecodeMapHeader(std::span(data, size));
  if (!header) return 0;
  mapdata::ContainerCompleteTiles(*header, size);
  // decimal text gives a number, 0 or an infinity, never a NaN
  for (const double corner : {header->north, header->west, header->south, header->east}) {
    if (std::isnan(corner)) __builtin_trap();
  }
  try {
    // what was read must encode again, or be refused for a coordinate too
    // long for its field
    const mapdata::MapHeaderBlock block = mapdata::EncodeMapHeader(*header);
    const auto again = mapdata::DecodeMapHeader(block);
    if (!again || again->tileRecordSize != header->tileRecordSize || again->layer != header->layer) __builtin_trap();
  } catch (const std::invalid_argument&) {
  }
  if (size <= mapdata::kContainerFirstTileOffset) return 0;
  const std::uint64_t limit = tessel::MaxContainerTilePixels(header->tileWidth, header->tileHeight);
  const std::span<const std::uint8_t> record(data + mapdata::kContainerFirstTileOffset,
                                             size - mapdata::kContainerFirstTileOffset);
  try {
    const imaging::Bitmap tile = imaging::ImageDecoder::Shared().Decode(record, limit);
    if (static_cast<std::uint64_t>(tile.Width()) * static_cast<std::uint64_t>(tile.Height()) > limit) __builtin_trap();
  } catch (const imaging::DecodeError&) {
  }
  return 0;
}
