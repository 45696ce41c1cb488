#include "tessel/map/container_file_source.h"

#include <fstream>
#include <system_error>
#include <vector>

#include "imaging/image_decoder.h"
#include "mapdata/container.h"

namespace tessel {

CContainerFileSource::CContainerFileSource(MapServices services) : CMapSource(services) {
  kind_ = MapKind::kContainer;
}

CContainerFileSource::~CContainerFileSource() = default;

int CContainerFileSource::Open(const std::filesystem::path& path) {
  open_ = false;
  SetPath(path);
  mapdata::ContainerHeaderRead read;
  try {
    read = mapdata::ReadContainerHeader(path_);
  } catch (const std::filesystem::filesystem_error&) {
    return kFailure;
  }
  // A file too short to hold the header fields cannot say anything about a
  // map; it is refused like one with the wrong magic.
  if (read.status != mapdata::ContainerHeaderRead::Status::kOk) return kFailure;
  const mapdata::MapHeader& h = read.header;
  tileRecordSize_ = h.tileRecordSize;
  north_ = h.north;
  west_ = h.west;
  south_ = h.south;
  east_ = h.east;
  tilesAcross_ = h.tilesAcross;
  tilesDown_ = h.tilesDown;
  tileWidth_ = h.tileWidth;
  tileHeight_ = h.tileHeight;
  depth_ = h.depth;
  layer_ = h.layer;
  open_ = true;
  return kSuccess;
}

const imaging::Bitmap* CContainerFileSource::GetTile(int index) {
  if (const imaging::Bitmap* hit = cache_.Lookup(index)) return hit;
  if (index < 0) return nullptr;
  const std::uint64_t offset = mapdata::ContainerTileOffset(static_cast<std::uint32_t>(index), tileRecordSize_);
  // The record must lie inside the file before a buffer is made for it: a
  // damaged header can claim records of gigabytes.
  std::error_code ec;
  const std::uintmax_t fileSize = std::filesystem::file_size(path_, ec);
  if (ec || tileRecordSize_ == 0 || offset > fileSize || tileRecordSize_ > fileSize - offset) return nullptr;
  std::vector<std::uint8_t> record(tileRecordSize_);
  {
    std::ifstream in(path_, std::ios::binary);
    if (!in) return nullptr;
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(record.data()), static_cast<std::streamsize>(record.size()));
    if (static_cast<std::size_t>(in.gcount()) != record.size()) return nullptr;
  }
  try {
    auto bitmap = std::make_unique<imaging::Bitmap>(Services().decoder->DecodeAt8Bits(record));
    return cache_.Insert(index, std::move(bitmap));
  } catch (const std::exception&) {
    return nullptr;  // a damaged tile is simply missing
  }
}

}  // namespace tessel
