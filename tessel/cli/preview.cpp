#include "tessel/cli/preview.h"

#include <png.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include "common/file_error.h"
#include "common/input_file.h"
#include "common/safe_output_file.h"
#include "imaging/canvas.h"
#include "imaging/image_decoder.h"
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

// Where libpng's messages go instead of standard error: the first error is
// kept for the caller; warnings concern nobody.
struct PngSink {
  common::SafeOutputFile* out = nullptr;
  std::string error;
};

void PngError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  if (sink->error.empty()) sink->error = message;
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  bool failed = false;
  // No C++ exception may cross libpng's C frames: it is turned into
  // libpng's own error, which returns to WritePng's setjmp.
  try {
    sink->out->Write({data, length});
  } catch (const common::FileError& e) {
    sink->error = e.what();
    failed = true;
  } catch (const std::exception& e) {
    sink->error = e.what();
    failed = true;
  }
  if (failed) png_error(png, "write failed");
}

void PngFlush(png_structp) {}

// Only plain locals here: libpng leaves by longjmp to the setjmp below,
// which must skip no destructor.
bool EncodePng(PngSink* sink, const imaging::Canvas& canvas, png_bytep* rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, PngError, PngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, sink, PngWrite, PngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(canvas.Width()), static_cast<png_uint_32>(canvas.Height()), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // 0xFFRRGGBB words are B, G, R, 0xFF in memory on a little-endian machine
  png_set_bgr(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// The PNG goes into a safe output file, which replaces the target only when
// the whole image is written.
std::string WritePng(const imaging::Canvas& canvas, const fs::path& path) {
  try {
    common::SafeOutputFile out(path);
    PngSink sink{&out, {}};
    std::vector<png_bytep> rows(static_cast<std::size_t>(canvas.Height()));
    for (int y = 0; y < canvas.Height(); ++y) {
      rows[static_cast<std::size_t>(y)] = reinterpret_cast<png_bytep>(const_cast<std::uint32_t*>(canvas.Row(y)));
    }
    if (!EncodePng(&sink, canvas, rows.data())) {
      return sink.error.empty() ? "cannot write " + path.string() + ": out of memory" : sink.error;
    }
    out.Commit();
    return {};
  } catch (const common::FileError& e) {
    return e.what();
  }
}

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
    return WritePng(canvas, png);
  } catch (const common::FileError& e) {
    return e.what();
  } catch (const std::bad_alloc&) {
    return "out of memory";
  }
}

}  // namespace tessel::cli
