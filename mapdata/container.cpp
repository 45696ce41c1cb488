/*
 * Judges a container file by its length and first bytes: one function decodes the header, the
 * other derives from it how many tiles are whole.
 */
#include "mapdata/container.h"

#include <vector>

#include "common/input_file.h"

namespace mapdata {

std::uint32_t ContainerCompleteTiles(const MapHeader& header, std::uint64_t fileSize) {
  const std::uint32_t n = header.TileCount();
  // Zero-size records would divide by zero below.
  if (header.tileRecordSize == 0) return fileSize >= kContainerFirstTileOffset ? n : 0;
  // Keeps the unsigned subtraction from wrapping.
  if (fileSize < kContainerFirstTileOffset) return 0;
  // Rounds down: 1000 bytes with 100-byte records give 744 / 100 = 7 tiles.
  const std::uint64_t whole = (fileSize - kContainerFirstTileOffset) / header.tileRecordSize;
  return whole < n ? static_cast<std::uint32_t>(whole) : n;
}

ContainerHeaderRead ReadContainerHeader(const std::filesystem::path& path) {
  ContainerHeaderRead result;
  const common::InputFile file = common::InputFile::Open(path);
  const std::vector<std::uint8_t> bytes = file.ReadPrefix(kMapHeaderBytesNeeded);
  // Set before the checks, so failed results carry it too.
  result.fileSize = file.Size();
  if (bytes.size() < kMapHeaderBytesNeeded) {
    result.status = ContainerHeaderRead::Status::kTooShort;
    return result;
  }
  // Length is already checked, so nothing here means the magic differs.
  auto header = DecodeMapHeader(bytes);
  if (!header) {
    result.status = ContainerHeaderRead::Status::kBadMagic;
    return result;
  }
  result.status = ContainerHeaderRead::Status::kOk;
  result.header = *header;
  return result;
}

}  // namespace mapdata
