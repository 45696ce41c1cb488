#include "mapdata/container.h"

#include <cerrno>
#include <fstream>
#include <system_error>
#include <vector>

namespace mapdata {

std::uint32_t ContainerCompleteTiles(const MapHeader& header, std::uint64_t fileSize) {
  const std::uint32_t n = header.TileCount();
  if (header.tileRecordSize == 0) return fileSize >= kContainerFirstTileOffset ? n : 0;
  if (fileSize < kContainerFirstTileOffset) return 0;
  const std::uint64_t whole = (fileSize - kContainerFirstTileOffset) / header.tileRecordSize;
  return whole < n ? static_cast<std::uint32_t>(whole) : n;
}

ContainerHeaderRead ReadContainerHeader(const std::filesystem::path& path) {
  ContainerHeaderRead result;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::filesystem::filesystem_error("cannot open the map file", path,
                                            std::error_code(errno ? errno : ENOENT, std::generic_category()));
  }
  std::vector<std::uint8_t> bytes(kMapHeaderBytesNeeded);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const auto got = static_cast<std::size_t>(in.gcount());
  if (in.bad()) {
    throw std::filesystem::filesystem_error("cannot read the map file", path,
                                            std::error_code(EIO, std::generic_category()));
  }
  std::error_code ec;
  result.fileSize = std::filesystem::file_size(path, ec);
  if (ec) result.fileSize = got;
  if (got < kMapHeaderBytesNeeded) {
    result.status = ContainerHeaderRead::Status::kTooShort;
    return result;
  }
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
