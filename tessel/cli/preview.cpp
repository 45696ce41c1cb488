#include "tessel/cli/preview.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/file_error.h"
#include "common/input_file.h"
#include "imaging/canvas.h"
#include "imaging/image_decoder.h"
#include "imaging/png_writer.h"
#include "mapdata/container.h"
#include "mapdata/mapheader.h"
#include "mapdata/palm_database.h"

namespace tessel::cli {
namespace {

namespace fs = std::filesystem;

// The largest preview: a quarter of a gigabyte of pixels.
constexpr std::uint64_t kMaxPreviewPixels = std::uint64_t{1} << 26;
// The map files the export writes hold at least one byte per 30 pixels (1-bit
// tiles) and 4 bytes of canvas cost about 1 byte of 8-bit tile. A header that
// claims more than 64 bytes of canvas per byte of the file describes tiles
// the file cannot hold: it is refused before the canvas is allocated, so that
// a small file never costs much more than this floor.
constexpr std::uint64_t kCanvasBytesPerFileByte = 64;
constexpr std::uint64_t kCanvasBytesFloor = std::uint64_t{4} << 20;

struct MapLayout {
  mapdata::MapHeader header;
  std::vector<std::uint64_t> offsets;  // of every tile record
};

// The header block and the tile offsets of a container or a map database,
// each field held against the file's size before it is used.
std::optional<MapLayout> ReadLayout(const common::InputFile& in, std::string& problem) {
  const std::vector<std::uint8_t> head =
      in.ReadPrefix(std::max<std::size_t>(mapdata::kMapHeaderBytesNeeded, mapdata::kPdbHeaderSize));
  MapLayout layout;
  if (const std::optional<mapdata::MapHeader> header = mapdata::DecodeMapHeader(head)) {
    layout.header = *header;
    for (std::uint32_t i = 0; i < header->TileCount(); ++i) {
      layout.offsets.push_back(mapdata::ContainerTileOffset(i, header->tileRecordSize));
    }
    return layout;
  }
  // a Palm map database: the header block is its application-info block
  const std::optional<mapdata::PalmDatabaseHead> database = mapdata::DecodePalmDatabaseHead(head);
  const std::optional<std::uint64_t> headerAt =
      database ? mapdata::PalmMapHeaderOffset(*database, in.Size()) : std::nullopt;
  if (!headerAt) {
    problem = "not a map file";
    return std::nullopt;
  }
  const std::optional<mapdata::MapHeader> header =
      mapdata::DecodeMapHeader(in.ReadRange(*headerAt, mapdata::kMapHeaderBytesNeeded));
  if (!header) {
    problem = "not a map file";
    return std::nullopt;
  }
  layout.header = *header;
  const std::optional<std::vector<std::uint32_t>> offsets = mapdata::ReadPalmRecordOffsets(in, *database);
  if (!offsets) {
    problem = "the record list is cut short";
    return std::nullopt;
  }
  layout.offsets.assign(offsets->begin(), offsets->end());
  return layout;
}

}  // namespace

std::string WritePreview(const fs::path& mapFile, const fs::path& png) {
  try {
    const common::InputFile in = common::InputFile::Open(mapFile);
    std::string problem;
    const std::optional<MapLayout> layout = ReadLayout(in, problem);
    if (!layout) return problem;
    const mapdata::MapHeader& header = layout->header;
    const std::uint64_t width = header.GridPixelWidth();
    const std::uint64_t height = header.GridPixelHeight();
    if (width == 0 || height == 0) return "the map has no tiles";
    const std::uint64_t canvasBytes = width * height * sizeof(std::uint32_t);
    if (width * height > kMaxPreviewPixels ||
        canvasBytes > std::max(kCanvasBytesFloor, kCanvasBytesPerFileByte * in.Size())) {
      return "the map is too large for a preview";
    }
    const std::uint64_t fileSize = in.Size();
    const std::uint32_t s = header.tileRecordSize;
    const std::size_t tiles = std::min<std::size_t>(layout->offsets.size(), header.TileCount());
    for (std::size_t i = 0; i < tiles; ++i) {
      const std::uint64_t at = layout->offsets[i];
      if (at > fileSize || s > fileSize - at) return "tile " + std::to_string(i) + " lies beyond the end of the file";
    }
    imaging::Canvas canvas(static_cast<int>(width), static_cast<int>(height), imaging::kCanvasFill);
    for (std::size_t i = 0; i < tiles; ++i) {
      try {
        const imaging::Bitmap tile = imaging::ImageDecoder::Shared().DecodeAt8Bits(in.ReadRange(layout->offsets[i], s));
        const int c = static_cast<int>(i % header.tilesAcross);
        const int r = static_cast<int>(i / header.tilesAcross);
        canvas.DrawBitmap(tile, {c * header.tileWidth, r * header.tileHeight});
      } catch (const imaging::DecodeError& e) {
        return "tile " + std::to_string(i) + " does not decode: " + e.what();
      }
    }
    imaging::WritePng(canvas, png);
    return {};
  } catch (const common::FileError& e) {
    return e.what();
  } catch (const std::bad_alloc&) {
    return "out of memory";
  }
}

}  // namespace tessel::cli
