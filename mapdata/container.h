#pragma once
// The map container file (.mbp): the header block followed by every tile
// record back to back, tile i at 256 + i × S.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "mapdata/mapheader.h"

namespace mapdata {

inline constexpr std::uint64_t kContainerFirstTileOffset = kMapHeaderSize;

inline std::uint64_t ContainerTileOffset(std::uint32_t index, std::uint32_t recordSize) {
  return kContainerFirstTileOffset + std::uint64_t{index} * recordSize;
}

// In 64 bits, so that an export can size grids no header could hold.
inline std::uint64_t ContainerFileSize(std::uint64_t tileCount, std::uint32_t recordSize) {
  return kContainerFirstTileOffset + tileCount * recordSize;
}

// How many tiles, counted from tile 0, a file of the given length holds whole.
// A file cut short still opens; the tiles beyond its end are missing.
std::uint32_t ContainerCompleteTiles(const MapHeader& header, std::uint64_t fileSize);

struct ContainerHeaderRead {
  enum class Status {
    kOk,
    kTooShort,  // fewer than 174 bytes: no header to decode
    kBadMagic,  // not a map container (or an interrupted export)
  };
  Status status = Status::kTooShort;
  MapHeader header;            // valid when status is kOk
  std::uint64_t fileSize = 0;  // length of the file in bytes
};

// Reads and decodes the header of a container file. Only a regular file is
// opened (a FIFO, device or folder is refused before it is opened); one that
// cannot be opened or read throws common::FileError naming the path.
ContainerHeaderRead ReadContainerHeader(const std::filesystem::path& path);

}  // namespace mapdata
