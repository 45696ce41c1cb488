#include "tessel/map/container_file_source.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "common/file_error.h"
#include "common/input_file.h"
#include "imaging/image_decoder.h"
#include "mapdata/container.h"

namespace tessel {

std::uint64_t MaxContainerTilePixels(int tileWidth, int tileHeight) {
  const std::uint64_t area =
      static_cast<std::uint64_t>(std::max(tileWidth, 0)) * static_cast<std::uint64_t>(std::max(tileHeight, 0));
  return std::max(kContainerTileAreaFactor * area, kContainerTileMinPixels);
}

std::uint64_t MaxContainerTileBytes(int tileWidth, int tileHeight) {
  return kContainerTileHeadBytes + 4 * MaxContainerTilePixels(tileWidth, tileHeight);
}

namespace {

// The part of the record a tile's image needs: all of a record of a
// sound size; of one claimed larger, what the head of its image says (an
// uncompressed BMP's headers and rows) or else the most a tile can take.
std::vector<std::uint8_t> ReadTileRecord(const common::InputFile& file, std::uint64_t offset,
                                         std::uint32_t recordSize, std::uint64_t maxBytes) {
  // A record beyond the end of the file is a missing tile, whatever is read of it.
  if (offset > file.Size() || recordSize > file.Size() - offset) {
    throw common::FileError(file.Path(),
                            "the file ends before the " + std::to_string(recordSize) + " bytes at offset " +
                                std::to_string(offset),
                            common::FileErrorKind::kTruncated);
  }
  if (recordSize <= maxBytes) return file.ReadRange(offset, recordSize);
  std::vector<std::uint8_t> head = file.ReadRange(offset, static_cast<std::size_t>(kContainerTileHeadBytes));
  const std::uint64_t want = std::min(imaging::PeekImageBytes(head).value_or(maxBytes), maxBytes);
  if (want <= head.size()) {
    head.resize(static_cast<std::size_t>(want));
    return head;
  }
  return file.ReadRange(offset, static_cast<std::size_t>(want));
}

}  // namespace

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
  } catch (const common::FileError&) {
    return kFailure;
  }
  // A file too short to hold the header fields cannot say anything about a
  // map; it is refused like one with the wrong magic.
  if (read.status != mapdata::ContainerHeaderRead::Status::kOk) return kFailure;
  const mapdata::MapHeader& h = read.header;
  // Corners beyond any number are a damaged header: refused now rather than
  // after a whole export has been drawn from them.
  for (const double corner : {h.north, h.west, h.south, h.east}) {
    if (!std::isfinite(corner)) return kFailure;
  }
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

TileLoad CContainerFileSource::FetchTile(int index) {
  TileLoad load;
  if ((load.bitmap = cache_.Lookup(index))) return load;
  return StoreDecodedTile(index, PrepareTileDecode(index)());
}

TileDecodeJob CContainerFileSource::PrepareTileDecode(int index) {
  // Each decode opens the file for itself, so that several can read it at
  // the same time.
  return [path = path_, index, recordSize = tileRecordSize_, decoder = Services().decoder,
          maxPixels = MaxContainerTilePixels(tileWidth_, tileHeight_),
          maxBytes = MaxContainerTileBytes(tileWidth_, tileHeight_)] {
    DecodedTile tile;
    auto fail = [&](std::string reason, common::FileErrorKind kind) {
      tile.failure = {path, index, std::move(reason), kind};
    };
    if (index < 0) {
      fail("the map has no such tile", common::FileErrorKind::kMissing);
      return tile;
    }
    try {
      if (recordSize == 0) {
        fail("the map file holds no tile records (their size is 0)", common::FileErrorKind::kMissing);
        return tile;
      }
      const std::uint64_t offset = mapdata::ContainerTileOffset(static_cast<std::uint32_t>(index), recordSize);
      // A damaged header can claim records of gigabytes, and a sparse file
      // hold them at no cost on disk: memory is taken for what the tile
      // needs, never for what the record claims.
      const std::vector<std::uint8_t> record =
          ReadTileRecord(common::InputFile::Open(path), offset, recordSize, maxBytes);
      tile.bitmap = std::make_unique<imaging::Bitmap>(decoder->Decode(record, maxPixels));
    } catch (const common::FileError& e) {
      fail(e.Reason(), e.Kind());
    } catch (const imaging::DecodeError& e) {
      fail(e.what(), e.Kind());
    } catch (const std::bad_alloc&) {
      fail("not enough memory to decode the tile", common::FileErrorKind::kTooLarge);
    } catch (const std::length_error& e) {
      fail(e.what(), common::FileErrorKind::kTooLarge);
    } catch (const std::exception& e) {
      fail(e.what(), common::FileErrorKind::kDamaged);
    }
    return tile;
  };
}

}  // namespace tessel
