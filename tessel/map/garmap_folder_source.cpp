#include "tessel/map/garmap_folder_source.h"

#include <cerrno>
#include <cmath>
#include <system_error>
#include <vector>

#include "common/file_error.h"
#include "common/input_file.h"
#include "mapdata/tile_file_name.h"

namespace tessel {

std::optional<GarmapInfoRead> ReadGarmapInfoFile(const std::filesystem::path& path) {
  try {
    return ParseGarmapInfo(common::InputFile::Open(path).ReadPrefix(kGarmapInfoReadLimit));
  } catch (const common::FileError&) {
    return std::nullopt;
  }
}

CGarmapFolderSource::CGarmapFolderSource(MapServices services) : CMapSource(services) { kind_ = MapKind::kFolder; }

CGarmapFolderSource::~CGarmapFolderSource() = default;

int CGarmapFolderSource::Open(const std::filesystem::path& path) {
  open_ = false;
  SetPath(path);
  const std::optional<GarmapInfoRead> read = ReadGarmapInfoFile(path_);
  if (!read || read->status != GarmapInfoRead::Status::kOk) return kFailure;
  const GarmapInfo& info = read->info;
  for (const double corner : {info.north, info.west, info.south, info.east}) {
    if (!std::isfinite(corner)) return kFailure;
  }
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
  // Listed when the first tile is needed; only the names of tiles are kept.
  listing_ = common::FolderListing(folder_, [extension = extension_](std::string_view name) {
    return mapdata::ParseTileFileName(name, extension).has_value();
  });
  listingCheckedInDraw_ = 0;
  open_ = true;
  return kSuccess;
}

std::string CGarmapFolderSource::TileName(int index) const { return mapdata::TileFileName(index, extension_); }

void CGarmapFolderSource::CheckListing() {
  // Once per drawing: a screen or an export tile of a folder of tiny tiles
  // touches thousands of them.
  const std::uint64_t serial = DrawSerial();
  if (serial != 0 && serial == listingCheckedInDraw_) return;
  listing_.Refresh();
  listingCheckedInDraw_ = serial;
}

std::filesystem::path CGarmapFolderSource::TilePath(int index) {
  CheckListing();
  return listing_.Resolve(TileName(index));
}

bool CGarmapFolderSource::HasTileFile(int index) {
  CheckListing();
  return listing_.Has(TileName(index));
}

TileLoad CGarmapFolderSource::FetchTile(int index) {
  TileLoad load;
  if ((load.bitmap = cache_.Lookup(index))) return load;
  return StoreDecodedTile(index, PrepareTileDecode(index)());
}

TileDecodeJob CGarmapFolderSource::PrepareTileDecode(int index) {
  // The listing is consulted here, on the drawing thread; the job only
  // decodes the file it names.
  CheckListing();
  const std::string name = TileName(index);
  if (!listing_.Has(name)) {
    return [file = folder_ / name, index] {
      DecodedTile tile;
      tile.failure = {file, index, "cannot open: " + std::generic_category().message(ENOENT),
                      common::FileErrorKind::kMissing};
      return tile;
    };
  }
  return [this, file = listing_.Resolve(name), index] {
    DecodedTile tile;
    ImageLoad image = DecodeImageFile(file);
    if (!image.bitmap) tile.failure = {file, index, std::move(image.reason), image.kind};
    tile.bitmap = std::move(image.bitmap);
    return tile;
  };
}

TileLoad CGarmapFolderSource::StoreDecodedTile(int index, DecodedTile decoded) {
  // Kept even when there is none, so that the slot order is that of the
  // requests; a missing tile is looked for again at the next one.
  TileLoad load;
  load.failure = std::move(decoded.failure);
  load.bitmap = cache_.Insert(index, std::move(decoded.bitmap));
  return load;
}

}  // namespace tessel
