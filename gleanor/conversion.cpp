#include "gleanor/conversion.h"

#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <utility>

#include "common/file_error.h"
#include "common/file_title.h"
#include "common/input_file.h"
#include "common/safe_output_file.h"
#include "common/text_format.h"
#include "gleanor/map_info.h"
#include "gleanor/messages.h"
#include "gleanor/tile_folder.h"
#include "mapdata/container.h"
#include "mapdata/mapheader.h"
#include "mapdata/palm_database.h"

// The checks run in the order the converter has always made them, whose
// messages users know: the output's name, mapinfo.dat, the tile and map
// sizes, the first tile (and in a database its size), the output, every
// tile. The refusals
// of what the header block cannot hold come after all of those that could
// also apply, with one exception: tile counts beyond what the header holds
// are refused before any tile file is opened, so that a claim of millions of
// tiles costs nothing. Whether a tile is there is answered from one listing
// of the folder, never by trying the files one by one.

namespace gleanor {
namespace {

using common::FileError;
using common::FormatText;
using common::InputFile;

// Ends a conversion with the message the user is shown.
struct Refusal {
  std::string message;
};

using mapdata::kMaxTileSide;
constexpr int kMaxTileCount = mapdata::kMaxTilesPerSide;
constexpr std::int64_t kMaxMapSide = mapdata::kMaxMapPixels;
constexpr std::uint64_t kMaxRecordSize = mapdata::kPdbMaxRecordSize;
constexpr std::string_view kContainerEnding = ".mbp";
constexpr std::array<std::string_view, 4> kDatabaseEndings = {"map1.pdb", "map2.pdb", "map3.pdb", "map4.pdb"};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithIgnoringCase(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  text.remove_prefix(text.size() - ending.size());
  for (std::size_t k = 0; k < ending.size(); ++k) {
    if (Lower(text[k]) != Lower(ending[k])) return false;
  }
  return true;
}

// The layer 1 to 4 that the last eight characters of the path name: the
// database is called like the file, "map1" … "map4". A path such as
// ".../mymap1.pdb" counts too, as only those characters are looked at.
std::optional<int> DatabaseLayer(std::string_view output) {
  for (std::size_t k = 0; k < kDatabaseEndings.size(); ++k) {
    if (EndsWithIgnoringCase(output, kDatabaseEndings[k])) return static_cast<int>(k) + 1;
  }
  return std::nullopt;
}

// The file error of a tile that the listing shows missing or no regular
// file: the message names it as the failed open would have.
FileError AbsentTile(const TileFolder& files, std::uint32_t index) {
  return FileError(files.TilePath(index), "cannot open: not in the folder as a regular file",
                   common::FileErrorKind::kMissing);
}

// mapinfo.dat and the checks of its sizes that the converter has always made.
MapInfo ReadDescription(const TileFolder& files) {
  const std::optional<MapInfo> info = ReadMapInfo(files.MapInfoPath());
  if (!info) throw Refusal{std::string(text::kMapInfoUnreadable)};
  if (info->tileWidth > kMaxTileSide || info->tileHeight > kMaxTileSide) throw Refusal{std::string(text::kTileTooLarge)};
  if (std::int64_t{info->tilesAcross} * info->tileWidth > kMaxMapSide ||
      std::int64_t{info->tilesDown} * info->tileHeight > kMaxMapSide) {
    throw Refusal{std::string(text::kMapTooLarge)};
  }
  return *info;
}

// The tile count as the header block holds it, one byte each way.
std::uint32_t CheckedTileCount(const MapInfo& info) {
  if (info.tilesAcross < 1 || info.tilesAcross > kMaxTileCount || info.tilesDown < 1 ||
      info.tilesDown > kMaxTileCount) {
    throw Refusal{std::string(text::kTileCount)};
  }
  return static_cast<std::uint32_t>(info.tilesAcross) * static_cast<std::uint32_t>(info.tilesDown);
}

// What else the header block cannot hold: a tile without pixels, and
// coordinates that are not finite or whose "%.12lf" text and its
// terminating zero do not fit the 32-byte field.
void CheckStorable(const MapInfo& info) {
  if (info.tileWidth < 1 || info.tileHeight < 1) throw Refusal{std::string(text::kTileTooSmall)};
  for (double c : {info.north, info.west, info.south, info.east}) {
    if (!std::isfinite(c) || mapdata::FormatCoordinate(c).size() >= mapdata::kCoordinateFieldSize) {
      throw Refusal{std::string(text::kCoordinates)};
    }
  }
}

void CheckEveryTileIsThere(const TileFolder& files, std::uint32_t count) {
  if (const std::optional<std::uint32_t> absent = files.FirstAbsentTile(count)) throw AbsentTile(files, *absent);
}

mapdata::MapHeader GleanorHeader(const MapInfo& info, std::string_view folder, std::uint32_t recordSize) {
  mapdata::MapHeader header;
  header.tileRecordSize = recordSize;
  header.title = common::GetFileTitle(folder);
  header.north = info.north;
  header.west = info.west;
  header.south = info.south;
  header.east = info.east;
  header.tilesAcross = static_cast<std::uint8_t>(info.tilesAcross);
  header.tilesDown = static_cast<std::uint8_t>(info.tilesDown);
  header.tileWidth = static_cast<std::uint8_t>(info.tileWidth);
  header.tileHeight = static_cast<std::uint8_t>(info.tileHeight);
  header.depth = static_cast<std::uint8_t>(info.depth);  // the low 8 bits, as stated
  header.layer = 0;  // the converter knows no layer
  return header;
}

// Appends every tile whole, streamed in chunks. A tile of another size than
// 0.bmp is refused: the header states one record size, by which a reader
// finds every tile. The first tile is the one already open.
void CopyTiles(common::SafeOutputFile& out, const TileFolder& files, InputFile first, std::uint32_t count,
               std::uint64_t recordSize) {
  std::array<std::uint8_t, kCopyChunkSize> chunk;
  for (std::uint32_t i = 0; i < count; ++i) {
    const InputFile tile = i == 0 ? std::move(first) : InputFile::Open(files.TilePath(i));
    const auto sizeDiffers = [&] { return Refusal{FormatText(text::kTileSizeDiffers, {tile.Path().string()})}; };
    if (tile.Size() != recordSize) throw sizeDiffers();
    std::uint64_t copied = 0;
    for (;;) {
      const std::size_t n = tile.ReadAt(copied, chunk);
      if (n == 0) break;
      copied += n;
      // The file may change while it is read.
      if (copied > recordSize) throw sizeDiffers();
      out.Write(std::span<const std::uint8_t>(chunk.data(), n));
    }
    if (copied != recordSize) throw sizeDiffers();
  }
}

std::span<const std::uint8_t> AsBytes(const mapdata::MapHeaderBlock& block) { return block; }

std::uint64_t ConvertToContainer(std::string_view folder, std::string_view output) {
  if (!EndsWithIgnoringCase(output, kContainerEnding)) throw Refusal{std::string(text::kContainerExtension)};
  const TileFolder files(folder);
  const MapInfo info = ReadDescription(files);
  if (!files.HasTile(0)) throw AbsentTile(files, 0);
  const std::uint32_t count = CheckedTileCount(info);
  InputFile first = InputFile::Open(files.TilePath(0));
  const std::uint64_t recordSize = first.Size();

  common::SafeOutputFile out{std::filesystem::path(output)};
  CheckEveryTileIsThere(files, count);
  CheckStorable(info);
  if (recordSize > 0xFFFFFFFFu) throw Refusal{std::string(text::kTileFileTooLarge)};
  const mapdata::MapHeader header = GleanorHeader(info, folder, static_cast<std::uint32_t>(recordSize));
  out.Write(AsBytes(mapdata::EncodeMapHeader(header)));
  CopyTiles(out, files, std::move(first), count, recordSize);
  out.Commit();
  return out.Size();
}

std::uint64_t ConvertToDatabase(std::string_view folder, std::string_view output) {
  const std::optional<int> layer = DatabaseLayer(output);
  if (!layer) throw Refusal{std::string(text::kDatabaseName)};
  const TileFolder files(folder);
  const MapInfo info = ReadDescription(files);
  // The size of the first tile is taken as the size of every record.
  if (!files.HasTile(0)) throw Refusal{std::string(text::kTileNotFound)};
  const std::uint32_t count = CheckedTileCount(info);
  InputFile first = [&] {
    try {
      return InputFile::Open(files.TilePath(0));
    } catch (const FileError&) {
      throw Refusal{std::string(text::kTileNotFound)};
    }
  }();
  const std::uint64_t recordSize = first.Size();
  if (recordSize > kMaxRecordSize) throw Refusal{std::string(text::kRecordTooLarge)};

  common::SafeOutputFile out{std::filesystem::path(output)};
  CheckEveryTileIsThere(files, count);
  CheckStorable(info);
  // At most 255 × 255 records of at most 65535 bytes: every record offset
  // fits its 32 bits.
  const mapdata::MapHeader header = GleanorHeader(info, folder, static_cast<std::uint32_t>(recordSize));
  // Database header, record list and the header block, in file order.
  out.Write(mapdata::EncodePalmDatabaseHead(*layer, header, count, static_cast<std::uint32_t>(recordSize)));
  CopyTiles(out, files, std::move(first), count, recordSize);
  out.Commit();
  return out.Size();
}

}  // namespace

ConversionResult Convert(std::string_view folder, std::string_view output, OutputForm form) {
  ConversionResult result;
  try {
    result.size = form == OutputForm::kPalmDatabase ? ConvertToDatabase(folder, output) : ConvertToContainer(folder, output);
    result.written = true;
  } catch (const Refusal& refusal) {
    result.message = refusal.message;
  } catch (const FileError& e) {
    result.message = FormatText(text::kFileError, {e.Path().string()});
  }
  return result;
}

}  // namespace gleanor
