#include "tessel/cli/preview.h"

#include <png.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "imaging/canvas.h"
#include "imaging/image_decoder.h"
#include "mapdata/byte_io.h"
#include "mapdata/container.h"
#include "mapdata/mapheader.h"
#include "mapdata/palm_database.h"

namespace tessel::cli {
namespace {

namespace fs = std::filesystem;

// The largest preview: a quarter of a gigabyte of pixels.
constexpr std::uint64_t kMaxPreviewPixels = std::uint64_t{1} << 26;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string WritePng(const imaging::Canvas& canvas, const fs::path& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return "cannot create " + path.string();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return "out of memory";
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(canvas.Height()));
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return "cannot write " + path.string();
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(canvas.Width()), static_cast<png_uint_32>(canvas.Height()), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // 0xFFRRGGBB words are B, G, R, 0xFF in memory on a little-endian machine
  png_set_bgr(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (int y = 0; y < canvas.Height(); ++y) {
    rows[static_cast<std::size_t>(y)] = reinterpret_cast<png_bytep>(const_cast<std::uint32_t*>(canvas.Row(y)));
  }
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return {};
}

std::vector<std::uint8_t> ReadRange(std::ifstream& in, std::uint64_t offset, std::uint64_t size) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

}  // namespace

std::string WritePreview(const fs::path& mapFile, const fs::path& png) {
  std::ifstream in(mapFile, std::ios::binary);
  if (!in) return "cannot read " + mapFile.string();
  std::error_code ec;
  const std::uint64_t fileSize = fs::file_size(mapFile, ec);
  const std::vector<std::uint8_t> head = ReadRange(in, 0, mapdata::kPdbHeaderSize);
  std::uint64_t headerAt = 0;
  std::vector<std::uint64_t> offsets;
  std::optional<mapdata::MapHeader> header = mapdata::DecodeMapHeader(head);
  if (!header) {
    // a Palm map database: the header block is its application-info block
    const mapdata::ByteReader r(head);
    const auto appInfo = r.U32BE(mapdata::pdb_offset::kAppInfo);
    const auto count = r.U16BE(mapdata::pdb_offset::kRecordCount);
    if (!appInfo || !count) return "not a map file";
    headerAt = *appInfo;
    header = mapdata::DecodeMapHeader(ReadRange(in, headerAt, mapdata::kMapHeaderBytesNeeded));
    if (!header) return "not a map file";
    const std::vector<std::uint8_t> list = ReadRange(in, mapdata::kPdbHeaderSize, std::uint64_t{*count} * 8);
    const mapdata::ByteReader entries(list);
    for (std::uint32_t i = 0; i < *count; ++i) {
      const auto at = entries.U32BE(std::size_t{i} * 8);
      if (!at) return "the record list is cut short";
      offsets.push_back(*at);
    }
  } else {
    for (std::uint32_t i = 0; i < header->TileCount(); ++i) offsets.push_back(mapdata::ContainerTileOffset(i, header->tileRecordSize));
  }
  const std::uint64_t width = header->GridPixelWidth();
  const std::uint64_t height = header->GridPixelHeight();
  if (width == 0 || height == 0) return "the map has no tiles";
  if (width * height > kMaxPreviewPixels) return "the map is too large for a preview";
  imaging::Canvas canvas(static_cast<int>(width), static_cast<int>(height), imaging::Rgb{128, 128, 128});
  const std::uint32_t s = header->tileRecordSize;
  for (std::size_t i = 0; i < offsets.size() && i < header->TileCount(); ++i) {
    if (offsets[i] > fileSize || s > fileSize - offsets[i]) return "tile " + std::to_string(i) + " lies beyond the end of the file";
    try {
      const imaging::Bitmap tile = imaging::ImageDecoder::Shared().DecodeAt8Bits(ReadRange(in, offsets[i], s));
      const int c = static_cast<int>(i % header->tilesAcross);
      const int r = static_cast<int>(i / header->tilesAcross);
      canvas.DrawBitmap(tile, {c * header->tileWidth, r * header->tileHeight});
    } catch (const std::exception& e) {
      return "tile " + std::to_string(i) + " does not decode: " + e.what();
    }
  }
  return WritePng(canvas, png);
}

}  // namespace tessel::cli
