#include "gleanor/conversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <optional>
#include <span>
#include <utility>

#include "common/case_insensitive_lookup.h"
#include "common/file_error.h"
#include "common/file_title.h"
#include "common/safe_output_file.h"
#include "common/text_format.h"
#include "gleanor/map_info.h"
#include "gleanor/messages.h"
#include "mapdata/container.h"
#include "mapdata/mapheader.h"
#include "mapdata/palm_database.h"

namespace gleanor {
namespace {

using common::FileError;
using common::FormatText;

// Ends a conversion with the message the user is shown.
struct Refusal {
  std::string message;
};

constexpr int kMaxTileSide = 255;
constexpr int kMaxTileCount = 255;  // one byte each in the header block
constexpr std::int64_t kMaxMapSide = 32767;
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

std::string TilePath(std::string_view folder, std::uint32_t index) {
  return FormatText("%1!s!/%2!d!.bmp", {folder, index});
}

// A tile bitmap file opened for reading.
class TileFile {
 public:
  explicit TileFile(const std::filesystem::path& path) : path_(path.string()) {
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw FileError::FromErrno(path_, "cannot open", errno);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) Fail("cannot open", errno);
    if (!S_ISREG(st.st_mode)) Fail("cannot open", S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    size_ = static_cast<std::uint64_t>(st.st_size);
  }
  ~TileFile() { ::close(fd_); }
  TileFile(const TileFile&) = delete;
  TileFile& operator=(const TileFile&) = delete;

  std::uint64_t Size() const { return size_; }
  const std::string& Path() const { return path_; }

  // Fewer bytes than asked for only at the end of the file.
  std::size_t Read(std::span<std::uint8_t> into) {
    for (;;) {
      const ssize_t n = ::read(fd_, into.data(), into.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) Fail("read", errno);
    }
  }

 private:
  [[noreturn]] void Fail(const char* operation, int err) { throw FileError::FromErrno(path_, operation, err); }

  std::string path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// The description's checks, in the order the converter has always made them;
// the checks of what the header block cannot hold come after those.
MapInfo ReadCheckedMapInfo(std::string_view folder, common::CaseInsensitiveLookup& files) {
  const std::optional<MapInfo> info = ReadMapInfo(files.Resolve(FormatText("%1!s!/mapinfo.dat", {folder})));
  if (!info) throw Refusal{std::string(text::kMapInfoUnreadable)};
  if (info->tileWidth > kMaxTileSide || info->tileHeight > kMaxTileSide) throw Refusal{std::string(text::kTileTooLarge)};
  if (std::int64_t{info->tilesAcross} * info->tileWidth > kMaxMapSide ||
      std::int64_t{info->tilesDown} * info->tileHeight > kMaxMapSide) {
    throw Refusal{std::string(text::kMapTooLarge)};
  }
  if (info->tileWidth < 1 || info->tileHeight < 1) throw Refusal{std::string(text::kTileTooSmall)};
  if (info->tilesAcross < 1 || info->tilesAcross > kMaxTileCount || info->tilesDown < 1 ||
      info->tilesDown > kMaxTileCount) {
    throw Refusal{std::string(text::kTileCount)};
  }
  for (double c : {info->north, info->west, info->south, info->east}) {
    // The text of "%.12lf" and its terminating zero must fit the 32-byte field.
    if (!std::isfinite(c) || mapdata::FormatCoordinate(c).size() >= mapdata::kCoordinateFieldSize) {
      throw Refusal{std::string(text::kCoordinates)};
    }
  }
  return *info;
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

std::uint32_t TileCount(const MapInfo& info) {
  return static_cast<std::uint32_t>(info.tilesAcross) * static_cast<std::uint32_t>(info.tilesDown);
}

// Appends every tile whole. A tile of another size than 0.bmp is refused: the
// header states one record size, by which a reader finds every tile.
void CopyTiles(common::SafeOutputFile& out, std::string_view folder, common::CaseInsensitiveLookup& files,
               std::uint32_t count, std::uint64_t recordSize) {
  std::array<std::uint8_t, kCopyChunkSize> chunk;
  for (std::uint32_t i = 0; i < count; ++i) {
    TileFile tile(files.Resolve(TilePath(folder, i)));
    const auto sizeDiffers = [&] { return Refusal{FormatText(text::kTileSizeDiffers, {tile.Path()})}; };
    if (tile.Size() != recordSize) throw sizeDiffers();
    std::uint64_t copied = 0;
    for (;;) {
      const std::size_t n = tile.Read(chunk);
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
  common::CaseInsensitiveLookup files;
  const MapInfo info = ReadCheckedMapInfo(folder, files);
  const std::uint64_t recordSize = TileFile(files.Resolve(TilePath(folder, 0))).Size();
  if (recordSize > 0xFFFFFFFFu) throw Refusal{std::string(text::kTileFileTooLarge)};
  const mapdata::MapHeader header = GleanorHeader(info, folder, static_cast<std::uint32_t>(recordSize));

  common::SafeOutputFile out{std::filesystem::path(output)};
  out.Write(AsBytes(mapdata::EncodeMapHeader(header)));
  CopyTiles(out, folder, files, TileCount(info), recordSize);
  out.Commit();
  return out.Size();
}

std::uint64_t ConvertToDatabase(std::string_view folder, std::string_view output) {
  const std::optional<int> layer = DatabaseLayer(output);
  if (!layer) throw Refusal{std::string(text::kDatabaseName)};
  common::CaseInsensitiveLookup files;
  const MapInfo info = ReadCheckedMapInfo(folder, files);
  std::uint64_t recordSize = 0;
  try {
    recordSize = TileFile(files.Resolve(TilePath(folder, 0))).Size();
  } catch (const FileError&) {
    throw Refusal{std::string(text::kTileNotFound)};
  }
  if (recordSize > kMaxRecordSize) throw Refusal{std::string(text::kRecordTooLarge)};
  // At most 255 × 255 records of at most 65535 bytes: every record offset
  // fits its 32 bits.
  const std::uint32_t count = TileCount(info);
  const mapdata::MapHeader header = GleanorHeader(info, folder, static_cast<std::uint32_t>(recordSize));

  common::SafeOutputFile out{std::filesystem::path(output)};
  // Database header, record list and the header block, in file order.
  out.Write(mapdata::EncodePalmDatabaseHead(*layer, header, count, static_cast<std::uint32_t>(recordSize)));
  CopyTiles(out, folder, files, count, recordSize);
  out.Commit();
  return out.Size();
}

}  // namespace

ConversionResult Convert(std::string_view folder, std::string_view output, OutputForm form) {
  ConversionResult result;
  try {
    result.size = form == OutputForm::PalmDatabase ? ConvertToDatabase(folder, output) : ConvertToContainer(folder, output);
    result.written = true;
  } catch (const Refusal& refusal) {
    result.message = refusal.message;
  } catch (const FileError& e) {
    result.message = FormatText(text::kFileError, {e.Path().string()});
  }
  return result;
}

}  // namespace gleanor
