// The header block of a map container, as any file can present it.

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "mapdata/container.h"
#include "mapdata/mapheader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto header = mapdata::DecodeMapHeader(std::span(data, size));
  if (!header) return 0;
  mapdata::ContainerCompleteTiles(*header, size);
  try {
    // what was read must encode again, or be refused for a coordinate too
    // long for its field
    const mapdata::MapHeaderBlock block = mapdata::EncodeMapHeader(*header);
    const auto again = mapdata::DecodeMapHeader(block);
    if (!again || again->tileRecordSize != header->tileRecordSize || again->layer != header->layer) __builtin_trap();
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
