#include "tessel/map/garmap_folder_source.h"

#include <fstream>
#include <vector>

namespace tessel {

std::optional<GarmapInfoRead> ReadGarmapInfoFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes(kGarmapInfoReadLimit);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return ParseGarmapInfo(bytes);
}

CGarmapFolderSource::CGarmapFolderSource(MapServices services) : CMapSource(services) { kind_ = MapKind::kFolder; }

CGarmapFolderSource::~CGarmapFolderSource() = default;

int CGarmapFolderSource::Open(const std::filesystem::path& path) {
  open_ = false;
  SetPath(path);
  const std::optional<GarmapInfoRead> read = ReadGarmapInfoFile(path_);
  if (!read || read->status != GarmapInfoRead::Status::kOk) return kFailure;
  const GarmapInfo& info = read->info;
  extension_ = info.extension;
  tilesAcross_ = info.tilesAcross;
  tilesDown_ = info.tilesDown;
  north_ = info.north;
  west_ = info.west;
  south_ = info.south;
  east_ = info.east;
  tileWidth_ = info.tileWidth;
  tileHeight_ = info.tileHeight;
  depth_ = info.depth;
  lookup_ = common::CaseInsensitiveLookup();  // the folder may be listed anew
  open_ = true;
  return kSuccess;
}

std::filesystem::path CGarmapFolderSource::TilePath(int index) {
  return lookup_.Resolve(folder_ / (std::to_string(index) + "." + extension_));
}

const imaging::Bitmap* CGarmapFolderSource::GetTile(int index) {
  if (const imaging::Bitmap* hit = cache_.Lookup(index)) return hit;
  return cache_.Insert(index, LoadImageFile(TilePath(index)));
}

}  // namespace tessel
