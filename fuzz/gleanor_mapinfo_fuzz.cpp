// The converter's mapinfo.dat reader on arbitrary bytes: it must never read
// outside them, and whatever it accepts must either be refused by the
// converter's checks or give a header block that encodes without error.
// The bytes are then converted as the description of a fixed tile folder
// whose tile 4 is a FIFO and tile 5 a folder: a description that reaches
// them must be refused without opening them (a FIFO opened for reading
// would hang the run), and every outcome must be a known message or a file
// of the size the description gives.

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

#include "gleanor/conversion.h"
#include "gleanor/map_info.h"
#include "gleanor/messages.h"
#include "mapdata/mapheader.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kTileSize = 70;
constexpr int kRegularTiles = 4;  // 0.bmp … 2.bmp and 3.BMP

struct Folder {
  fs::path tiles;
  fs::path out;
};

void Put(const fs::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) std::abort();
}

const Folder& TheFolder() {
  static const Folder folder = [] {
    // Memory-backed where there is such a folder: written maps are synced.
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "gleanor_fuzz_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    Folder f{fs::path(pattern) / "area", fs::path(pattern) / "out"};
    fs::create_directory(f.tiles);
    fs::create_directory(f.out);
    for (int i = 0; i < kRegularTiles; ++i) {
      Put(f.tiles / (std::to_string(i) + (i == 3 ? ".BMP" : ".bmp")), std::string(kTileSize, static_cast<char>('a' + i)));
    }
    if (::mkfifo((f.tiles / "4.bmp").c_str(), 0600) != 0) std::abort();
    fs::create_directory(f.tiles / "5.bmp");
    static const std::string root = pattern;
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(root, ec);
    });
    return f;
  }();
  return folder;
}

bool KnownRefusal(const std::string& message, const Folder& folder) {
  for (std::string_view text :
       {gleanor::text::kMapInfoUnreadable, gleanor::text::kTileTooLarge, gleanor::text::kMapTooLarge,
        gleanor::text::kTileNotFound, gleanor::text::kRecordTooLarge, gleanor::text::kTileTooSmall,
        gleanor::text::kTileCount, gleanor::text::kCoordinates}) {
    if (message == text) return true;
  }
  // The file error of a tile the folder lacks or holds as no file.
  const std::string prefix = "ファイルI/Oエラー file='" + folder.tiles.string() + "/";
  return message.starts_with(prefix);
}

void Convert(const gleanor::MapInfo& info, gleanor::OutputForm form, const Folder& folder) {
  const bool database = form == gleanor::OutputForm::kPalmDatabase;
  const fs::path output = folder.out / (database ? "map1.pdb" : "x.mbp");
  const gleanor::ConversionResult result = gleanor::Convert(folder.tiles.string(), output.string(), form);
  if (!result.written) {
    if (!KnownRefusal(result.message, folder)) std::abort();
  } else {
    const std::int64_t n = std::int64_t{info.tilesAcross} * info.tilesDown;
    if (info.tilesAcross < 1 || info.tilesDown < 1 || n > kRegularTiles) std::abort();
    const std::uint64_t head = database ? 78 + 8 * static_cast<std::uint64_t>(n) : 0;
    const std::uint64_t size = head + 256 + kTileSize * static_cast<std::uint64_t>(n);
    if (result.size != size || fs::file_size(output) != size) std::abort();
    fs::remove(output);
  }
  // Nothing is left behind, whatever the outcome.
  if (!fs::is_empty(folder.out)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto info = gleanor::ParseMapInfo(bytes);
  if (info) {
    // Only the first bytes can matter: a longer file reads the same.
    if (size > gleanor::kMapInfoBytesNeeded) {
      const auto prefix = gleanor::ParseMapInfo(bytes.first(gleanor::kMapInfoBytesNeeded));
      if (!prefix || !(*prefix == *info)) std::abort();
    }
    // Decimal text never gives not-a-number.
    for (double c : {info->north, info->west, info->south, info->east}) {
      if (std::isnan(c)) std::abort();
    }

    // What the converter would store for a description it accepts.
    bool storable = info->tileWidth >= 1 && info->tileWidth <= 255 && info->tileHeight >= 1 &&
                    info->tileHeight <= 255 && info->tilesAcross >= 1 && info->tilesAcross <= 255 &&
                    info->tilesDown >= 1 && info->tilesDown <= 255;
    for (double c : {info->north, info->west, info->south, info->east}) {
      storable = storable && std::isfinite(c) && mapdata::FormatCoordinate(c).size() < mapdata::kCoordinateFieldSize;
    }
    if (storable) {
      mapdata::MapHeader header;
      header.north = info->north;
      header.west = info->west;
      header.south = info->south;
      header.east = info->east;
      header.tilesAcross = static_cast<std::uint8_t>(info->tilesAcross);
      header.tilesDown = static_cast<std::uint8_t>(info->tilesDown);
      const auto block = mapdata::EncodeMapHeader(header);  // throws, and so aborts, if a field overflowed
      if (block[mapdata::header_offset::kLayer] != 0) std::abort();
    }
  }

  const Folder& folder = TheFolder();
  Put(folder.tiles / "mapinfo.dat", std::string_view(reinterpret_cast<const char*>(data), size));
  if (!info) {
    if (gleanor::Convert(folder.tiles.string(), (folder.out / "x.mbp").string(), gleanor::OutputForm::kMapContainer)
            .message != gleanor::text::kMapInfoUnreadable) {
      std::abort();
    }
    return 0;
  }
  Convert(*info, gleanor::OutputForm::kMapContainer, folder);
  Convert(*info, gleanor::OutputForm::kPalmDatabase, folder);
  return 0;
}
