/*
 * Turns one file, or a tile server's address, into an ordered list of named values and prints it
 * as text or as one JSON object. RunInfo checks the arguments, then hands a file to Describe,
 * which picks a describer by the leading bytes, the name's ending and the Palm database name; a
 * server address goes straight to DescribeRaster. The chosen describer fills a shared Report and
 * throws Refusal when the input does not hold what it should. Printing comes after the describer
 * has returned, so a refused file leaves nothing on the output stream, only a reason on the error
 * stream.
 */
#include "tessel/cli/info_command.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <set>
#include <system_error>

#include "common/case_insensitive_lookup.h"
#include "common/file_error.h"
#include "common/input_file.h"
#include "imaging/image_decoder.h"
#include "imaging/row_reader.h"
#include "mapdata/container.h"
#include "mapdata/mapheader.h"
#include "mapdata/palm_database.h"
#include "mapdata/tile_file_name.h"
#include "tessel/cli/georef_image.h"
#include "tessel/georef/raster_dataset.h"
#include "tessel/cli/json_writer.h"
#include "tessel/cli/printable_text.h"
#include "tessel/map/garmap_folder_source.h"
#include "tessel/map/tab_raster_source.h"
#include "tessel/map/tab_registration.h"
#include "tessel/tracklog/track_log.h"
#include "tessel/tracklog/track_time.h"

namespace tessel::cli {

// A const at namespace scope is normally local to its source file; the extern declaration in the
// header is what makes this one visible to other files, so that include must stay. The text goes
// to the output stream for --help and to the error stream after a usage error.
const char* const kInfoUsage =
    "Usage: tessel-cli info FILE [--json] [--zoom N]\n"
    "       tessel-cli info --tiles URL --zoom N [--geo-region NORTH,WEST,SOUTH,EAST] [--json]\n"
    "\n"
    "Describes a map container (.mbp), a map database (map1.pdb ... map4.pdb),\n"
    "a Garmap CE mapinfo.dat, a MapInfo raster registration (.tab), an Orvanta2\n"
    "track log (.pdb), a GIS raster read through GDAL (.mbtiles .gpkg .map .kmz\n"
    "        .kml .pdf .vrt .xml, and a GeoTIFF the program's decoder cannot read),\n"
    "a tile server, or an image: its kind, header fields, corners, pixel size,\n"
    "tile grid, layer and depth, and whether a map file holds all its tiles;\n"
    "of a track log every point with the date and time of the handheld's clock;\n"
    "of an image also its own georeference (GeoTIFF tags, or a world file, an\n"
    "FILE.aux.xml, an .aux or a .tab beside it, as export reads them): its\n"
    "system, its corners in degrees on WGS 84, whether it must be warped first\n"
    "and the file beside it that gave it; or why export would refuse it. Of a\n"
    "GIS raster or a tile server: GDAL's driver, its system, the corners of its\n"
    "frame in degrees on WGS 84, its zoom levels, and whether it is warped to\n"
    "latitude/longitude and to what size (nothing is fetched from a server).\n"
    "\n"
    "  --json   print one JSON object instead of text\n"
    "  --zoom   the zoom level described (default: the most detailed)\n"
    "\n"
    "Exit status: 0 the file was read, 1 it was refused, 2 usage error.\n";

namespace {

namespace fs = std::filesystem;

// One described value: its text for people and its JSON for scripts.
struct Field {
  std::string key;
  std::string text;
  // Finished JSON, with a text's quotes and escapes already in place, because Print adds it to the
  // object as it stands.
  std::string json;
};

class Report {
 public:
  // Texts from the file (a database's name, a registration's image) may hold
  // what a terminal takes for commands.
  void Text(const std::string& key, const std::string& value) {
    fields_.push_back({key, PrintableText(value), JsonString(value)});
  }
  void Int(const std::string& key, long long value) {
    fields_.push_back({key, std::to_string(value), std::to_string(value)});
  }
  void Bool(const std::string& key, bool value) {
    fields_.push_back({key, value ? "yes" : "no", value ? "true" : "false"});
  }
  void Degrees(const std::string& key, double value) {
    fields_.push_back({key, mapdata::FormatCoordinate(value), JsonNumber(value)});
  }
  // For values whose two forms differ in more than spelling, such as a table against an array.
  // Neither form is escaped here, so the caller must pass text fit for a terminal and valid JSON.
  void Raw(const std::string& key, const std::string& text, const std::string& json) {
    fields_.push_back({key, text, json});
  }

  void Print(std::ostream& out, bool json) const {
    if (json) {
      JsonObject object;
      for (const Field& f : fields_) object.Add(f.key, f.json);
      out << object.Text() << "\n";
      return;
    }
    for (const Field& f : fields_) {
      // A value that spans lines starts below its key and gets no line end of its own, so a
      // multi-line text given to Raw has to end with a newline or the next key would run on from
      // its last line.
      if (f.text.find('\n') != std::string::npos) {
        out << f.key << ":\n" << f.text;
      } else {
        out << f.key << ": " << f.text << "\n";
      }
    }
  }

 private:
  std::vector<Field> fields_;
};

// Thrown by the describers to give up on the input. RunInfo prints the message after the file's
// name and returns 1, so messages need not repeat the path. It does not derive from
// std::exception, so a handler for that type would not catch it.
struct Refusal {
  std::string message;
};

// The description every kind of map shares.
struct Grid {
  double north = 0, west = 0, south = 0, east = 0;
  // The counts are long long so that the pixel sizes multiplied from them have room; the zeros
  // stand in the report when a registration gives no frame.
  long long tilesAcross = 0, tilesDown = 0, tileWidth = 0, tileHeight = 0, depth = 0, layer = 0;
};

void DescribeGrid(Report& r, const Grid& g) {
  r.Degrees("north", g.north);
  r.Degrees("west", g.west);
  r.Degrees("south", g.south);
  r.Degrees("east", g.east);
  r.Int("tiles_across", g.tilesAcross);
  r.Int("tiles_down", g.tilesDown);
  r.Int("tile_width", g.tileWidth);
  r.Int("tile_height", g.tileHeight);
  // The whole map's size is derived, not read: 16 tiles across of 256 pixels each are reported as
  // 4096 pixels.
  r.Int("pixel_width", g.tilesAcross * g.tileWidth);
  r.Int("pixel_height", g.tilesDown * g.tileHeight);
  r.Int("depth", g.depth);
  r.Int("layer", g.layer);
}

void DescribeGrid(Report& r, const mapdata::MapHeader& h) {
  // The values are matched to Grid's members by position alone. Reordering those members without
  // changing this list would swap, say, north and west with no error from the compiler.
  DescribeGrid(r, Grid{h.north, h.west, h.south, h.east, h.tilesAcross, h.tilesDown, h.tileWidth, h.tileHeight,
                       h.depth, h.layer});
}

void DescribeContainer(Report& r, const common::InputFile& in) {
  const std::vector<std::uint8_t> head = in.ReadPrefix(mapdata::kMapHeaderBytesNeeded);
  // The length is tested apart from the decoding so that a file cut off inside its header gets a
  // different reason from one whose first bytes are wrong.
  if (head.size() < mapdata::kMapHeaderBytesNeeded) {
    throw Refusal{"not a map container: shorter than its 174-byte header"};
  }
  const std::optional<mapdata::MapHeader> header = mapdata::DecodeMapHeader(head);
  if (!header) {
    throw Refusal{"not a map container: the header does not start with 19 64 05 12 (an interrupted export leaves zeros there)"};
  }
  const mapdata::MapHeader& h = *header;
  const std::uint64_t fileSize = in.Size();
  r.Text("kind", "container");
  r.Int("tile_record_size", h.tileRecordSize);
  DescribeGrid(r, h);
  const std::uint64_t expected = mapdata::ContainerFileSize(h.TileCount(), h.tileRecordSize);
  r.Int("tiles", h.TileCount());
  r.Int("tiles_present", mapdata::ContainerCompleteTiles(h, fileSize));
  r.Int("file_size", static_cast<long long>(fileSize));
  r.Int("expected_size", static_cast<long long>(expected));
  // Extra bytes after the last tile do not count against the file; only a size below the expected
  // one makes it incomplete.
  r.Bool("complete", fileSize >= expected);
}

void DescribePalmDatabase(Report& r, const common::InputFile& in, const mapdata::PalmDatabaseHead& head) {
  const std::uint64_t size = in.Size();
  // The offset is the file's claim: it is held against the file's size
  // before anything is read there.
  const std::optional<std::uint64_t> headerAt = mapdata::PalmMapHeaderOffset(head, size);
  // The range is read only when the offset passed the check against the file's size; otherwise the
  // header stays empty and both failures meet in the refusal below.
  const std::optional<mapdata::MapHeader> h =
      headerAt ? mapdata::DecodeMapHeader(in.ReadRange(*headerAt, mapdata::kMapHeaderBytesNeeded)) : std::nullopt;
  if (!h) {
    std::string message = "map database " + head.name + ": no map header block at offset " +
                          std::to_string(head.appInfoOffset);
    // The file's size is added only when the offset itself was ruled out. Without it, the message
    // means that the bytes at the offset did not decode as a map header.
    if (!headerAt) message += " (the file has " + std::to_string(size) + " bytes)";
    throw Refusal{message};
  }
  // This size follows from the number of records the database claims, not from the grid in its map
  // header, so it cannot by itself show that tiles are missing.
  const std::uint64_t expected = mapdata::PalmDatabaseFileSize(head.recordCount, h->tileRecordSize);
  r.Text("kind", "palm-database");
  r.Text("database_name", head.name);
  r.Text("type", head.TypeText());
  r.Text("creator", head.CreatorText());
  r.Int("records", head.recordCount);
  r.Int("tile_record_size", h->tileRecordSize);
  DescribeGrid(r, *h);
  r.Int("file_size", static_cast<long long>(size));
  r.Int("expected_size", static_cast<long long>(expected));
  // Both tests are needed: a database with 12 intact records for a grid of 4 × 4 tiles is as long
  // as its 12 records demand, yet 12 differs from 16 and the map is reported as incomplete.
  r.Bool("complete", size >= expected && head.recordCount == h->TileCount());
}

void DescribeTrackLog(Report& r, const fs::path& path) {
  // Read as the editor reads it: the header first, then only the records.
  const TrackLogDecode decoded = ReadTrackLogFile(path);
  if (decoded.status != TrackLogDecode::Status::kOk) throw Refusal{std::string(TrackLogMessage(decoded.status))};
  r.Text("kind", "track-log");
  r.Int("count", static_cast<long long>(decoded.points.size()));
  std::string text;
  std::vector<std::string> json;
  for (const TrackPoint& p : decoded.points) {
    const std::optional<std::string> time = FormatTimeOfDay(p.time);
    // The date and time the handheld's clock showed: local time, no zone.
    const std::optional<CivilTime> clock = PalmClockTime(p.time);
    const std::optional<std::string> dateTime = clock ? std::optional(FormatIsoLocal(*clock)) : std::nullopt;
    char line[192];
    // A missing value prints as "-" to keep the columns aligned. The strings made by
    // std::to_string live until the end of this full expression, so their c_str() pointers are
    // valid during the call but must not be kept beyond it.
    std::snprintf(line, sizeof line, "  %-19s %14.8f %14.8f %10s %8s\n", dateTime ? dateTime->c_str() : "-", p.latitude,
                  p.longitude, p.HasAltitude() ? std::to_string(p.altitude).c_str() : "-",
                  p.HasSpeed() ? std::to_string(p.speed).c_str() : "-");
    text += line;
    JsonObject o;
    // Missing values are written as null, not left out, so the object of each point has the same
    // six keys.
    if (time) {
      o.Add("time", std::string_view(*time));
      o.Add("date_time", std::string_view(*dateTime));
    } else {
      o.AddNull("time");
      o.AddNull("date_time");
    }
    o.Add("latitude", p.latitude).Add("longitude", p.longitude);
    if (p.HasAltitude()) {
      o.Add("altitude", p.altitude);
    } else {
      o.AddNull("altitude");
    }
    if (p.HasSpeed()) {
      o.Add("speed", p.speed);
    } else {
      o.AddNull("speed");
    }
    json.push_back(o.Text());
  }
  // Each row ends with a newline, so Print sets the table below its key. With no points the text
  // is empty and the key stands alone on its line.
  r.Raw("points", text, JsonArray(json));
}

// How many of the tiles 0 … tiles − 1 lie in the folder as regular files,
// found as the folder source finds them ("12.bmp" in any letter case). The
// folder is listed once, keeping only the names of those tiles: a
// mapinfo.dat that claims millions of tiles costs one listing, not a look-up
// per tile.
long long PresentTiles(const fs::path& folder, const std::string& extension, long long tiles) {
  const auto tileOf = [&extension](std::string_view name) { return mapdata::ParseTileFileName(name, extension); };
  common::FolderListing listing(folder, [&](std::string_view name) {
    const std::optional<std::uint32_t> index = tileOf(name);
    // Indices count from 0, so for 12 tiles the names 0 to 11 are kept and a stray 12 is ignored.
    return index && *index < tiles;
  });
  listing.Refresh();
  std::set<std::uint32_t> found;
  listing.ForEach([&](const common::FolderListing::Entry& e) {
    // The optional can be dereferenced unchecked because the filter above admitted only names that
    // parse to an index.
    const std::uint32_t index = *tileOf(e.name);
    const std::string name = mapdata::TileFileName(index, extension);
    // The entry is looked up again under its standard name. If "7.bmp" and "7.BMP" both exist,
    // both lead to the same look-up, and the set counts tile 7 once, provided the match is a
    // regular file.
    const std::optional<common::FolderListing::Match> taken = listing.Find(name);
    if (taken && taken->regular) found.insert(index);
  });
  return static_cast<long long>(found.size());
}

void DescribeGarmapFolder(Report& r, const fs::path& path) {
  const std::optional<GarmapInfoRead> read = ReadGarmapInfoFile(path);
  if (!read) throw Refusal{"cannot read the file"};
  // Each status except kOk throws, so below the switch the fields of read->info can be used.
  switch (read->status) {
    case GarmapInfoRead::Status::kOk: break;
    case GarmapInfoRead::Status::kNotGarmap: throw Refusal{"not a Garmap CE mapinfo.dat: line 1 is not \"Garmap CE\""};
    case GarmapInfoRead::Status::kBadExtension:
      throw Refusal{"mapinfo.dat: line 3 names no tile type of bmp, png, jpg, gif or tif"};
    case GarmapInfoRead::Status::kTooFewLines: throw Refusal{"mapinfo.dat: fewer than twelve lines"};
    case GarmapInfoRead::Status::kBadGrid: throw Refusal{"mapinfo.dat: negative tile counts or sizes, or too many pixels"};
  }
  const GarmapInfo& f = read->info;
  // One factor is widened before the multiplication, so the product is formed in long long and not
  // in a narrower type that large counts could overflow.
  const long long tiles = static_cast<long long>(f.tilesAcross) * f.tilesDown;
  // A bare "mapinfo.dat" has an empty parent path; making the path absolute first turns that into
  // the current folder, where the tiles are looked for.
  const long long missing = tiles - PresentTiles(fs::absolute(path).parent_path(), f.extension, tiles);
  r.Text("kind", "garmap-folder");
  r.Text("tile_extension", f.extension);
  DescribeGrid(r, Grid{f.north, f.west, f.south, f.east, f.tilesAcross, f.tilesDown, f.tileWidth, f.tileHeight, f.depth, 0});
  r.Int("tiles_missing", missing);
}

void DescribeTab(Report& r, const fs::path& path) {
  const std::optional<std::vector<std::uint8_t>> bytes = ReadTabFile(path);
  if (!bytes) throw Refusal{"cannot read the file (or it is larger than 16 MiB)"};
  const TabRegistrationRead read = ReadTabRegistration(*bytes);
  if (read.status != TabStatus::kOk) throw Refusal{std::string("not a usable raster registration: ") + TabStatusName(read.status)};
  const TabRegistration& t = read.registration;
  // Parsing and placing can fail separately: a registration that reads well may still have no
  // usable placement, so each step has its own status check.
  const TabPlacement place = PlaceTabImage(t);
  if (place.status != TabStatus::kOk) throw Refusal{std::string("not a usable raster registration: ") + TabStatusName(place.status)};
  r.Text("kind", "tab-raster");
  if (t.hasImage) {
    const fs::path image = ResolveTabImage(fs::absolute(path).parent_path(), t.imageName);
    std::error_code ec;
    r.Text("image", image.string());
    // The overload with an error code answers false instead of throwing when the path cannot be
    // examined, so a missing or unreachable image does not stop the description.
    r.Bool("image_exists", fs::exists(image, ec));
  } else {
    r.Raw("image", "(none)", "null");
  }
  // A registration without control points leaves the map empty, 0 × 0.
  Grid g;
  if (place.hasFrame) {
    // The image counts as a single tile, which makes the pixel size in DescribeGrid equal to the
    // width and height of the frame.
    g.tilesAcross = g.tilesDown = 1;
    g.depth = 8;
    g.north = place.north;
    g.west = place.west;
    g.south = place.south;
    g.east = place.east;
    g.tileWidth = place.width;
    g.tileHeight = place.height;
  }
  DescribeGrid(r, g);
  r.Bool("pt1_found", t.foundPt1);
  r.Bool("pt3_found", t.foundPt3);
}

const char* FormatName(imaging::ImageFormat f) {
  switch (f) {
    case imaging::ImageFormat::kBmp: return "bmp";
    case imaging::ImageFormat::kPng: return "png";
    case imaging::ImageFormat::kJpeg: return "jpeg";
    case imaging::ImageFormat::kTiff: return "tiff";
    case imaging::ImageFormat::kGif: return "gif";
    case imaging::ImageFormat::kEps: return "eps";
    case imaging::ImageFormat::kUnknown: break;
  }
  return "unknown";
}

// Images of more pixel bytes than this are described from their header.
constexpr std::uint64_t kWholeDecodeBytes = std::uint64_t{64} << 20;

void DescribeImage(Report& r, const fs::path& path, const std::vector<std::uint8_t>& head) {
  const imaging::ImageFormat format = imaging::DetectImageFormat(head);
  if (format == imaging::ImageFormat::kUnknown) throw Refusal{"not a map, track log or image file this program reads"};
  try {
    // A large image (a GeoTIFF sheet of 20 000² pixels) is described from
    // its header, as the export reads it row by row; a small one is decoded
    // whole, which finds damage anywhere in it.
    int width = 0, height = 0, bits = 0;
    std::unique_ptr<imaging::RowReader> rows = imaging::OpenRowReader(path);
    // A 24-bit sheet of 20 000 × 20 000 pixels needs about 1.2 GB and is described from its
    // header; one of 4000 × 4000 needs about 48 MB, below the 64 MiB limit, and is decoded whole.
    // A format without a row reader is also decoded whole, whatever its size.
    if (rows && imaging::Bitmap::BytesNeeded(rows->Width(), rows->Height(), rows->BitsPerPixel()) > kWholeDecodeBytes) {
      width = rows->Width();
      height = rows->Height();
      bits = rows->BitsPerPixel();
    } else {
      // The row reader is released before the decoder opens the same path.
      rows.reset();
      const imaging::Bitmap bitmap = imaging::ImageDecoder::Shared().DecodeFile(path);
      width = bitmap.Width();
      height = bitmap.Height();
      bits = bitmap.BitsPerPixel();
    }
    r.Text("kind", "image");
    r.Text("format", FormatName(format));
    r.Int("width", width);
    r.Int("height", height);
    r.Int("bits_per_pixel", bits);
    const GeoreferenceDescription georeference = DescribeGeoreference(path);
    r.Raw("georeference", georeference.text, georeference.json);
  } catch (const imaging::DecodeError& e) {
    // The conversion matters to Describe as well: its fallback for TIFF files catches only
    // Refusal, so a DecodeError let through here would never reach GDAL.
    throw Refusal{std::string("the image cannot be decoded: ") + e.what()};
  }
}

// Serves both sources: for a file, tiles is empty; for a server, path is empty. The kind reported
// depends on tiles alone.
void DescribeRaster(Report& r, const fs::path& path, const std::string& tiles, const RasterOptions& options) {
  const georef::OpenedDataset opened = georef::OpenDataset(RasterRequest(path, tiles, options));
  const georef::DatasetInfo& info = opened.info;
  // The info is filled in for a failure too and supplies the reason, so it is taken before the
  // dataset is tested.
  if (!opened.dataset) throw Refusal{RasterRefusal(info)};
  r.Text("kind", tiles.empty() ? "raster" : "tile-server");
  r.Text("driver", info.driver);
  r.Text("system", info.system);
  r.Degrees("north", info.corners.north);
  r.Degrees("west", info.corners.west);
  r.Degrees("south", info.corners.south);
  r.Degrees("east", info.corners.east);
  r.Int("pixel_width", info.width);
  r.Int("pixel_height", info.height);
  r.Int("source_width", info.sourceWidth);
  r.Int("source_height", info.sourceHeight);
  r.Bool("warp", info.warped);
  if (info.zoomLevels.empty()) {
    r.Raw("zoom_levels", "none", "[]");
  } else {
    std::vector<std::string> levels;
    for (const int z : info.zoomLevels) levels.push_back(std::to_string(z));
    // The text gives only the first and last level, as in "8 to 12", while the JSON array lists
    // each one. The chosen zoom is reported only when there are levels to choose from.
    const std::string text = levels.size() == 1 ? levels[0] : levels.front() + " to " + levels.back();
    r.Raw("zoom_levels", text, JsonArray(levels));
    r.Int("zoom", info.zoom);
  }
  r.Int("bits_per_pixel", info.bitsPerPixel);
}

void Describe(Report& r, const fs::path& path, const RasterOptions& options) {
  std::error_code ec;
  // An error while testing for a folder counts as "not a folder", so a missing file goes on to
  // Open, which reports the failure.
  if (fs::is_directory(path, ec)) throw Refusal{"is a folder; name its mapinfo.dat"};
  // Only a regular file is opened at all: a FIFO or a device is refused
  // before anything waits on it.
  const common::InputFile in = common::InputFile::Open(path);
  // One prefix serves the map magic, the Palm database name and the image format check. A shorter
  // file yields fewer bytes, so the tests below look at the size first.
  const std::vector<std::uint8_t> head = in.ReadPrefix(mapdata::kPdbHeaderSize);
  const std::string ending = common::FoldAscii(path.extension().string());
  const bool magic = head.size() >= 4 && std::equal(mapdata::kMapHeaderMagic.begin(), mapdata::kMapHeaderMagic.end(), head.begin());
  // Content or name is enough: a renamed container is still recognised by its magic, and an .mbp
  // without the magic gets the container's own refusal instead of being tried as an image.
  if (magic || ending == ".mbp") return DescribeContainer(r, in);
  // Any file long enough for a Palm header is tested by its database name, whatever its ending.
  // Without a known name, only a .pdb is refused here; the others go on to the tests below.
  if (ending == ".pdb" || head.size() == mapdata::kPdbHeaderSize) {
    // The name ends at the first zero byte, or after 32 bytes if there is none; the smaller bound
    // keeps the search inside a short file.
    const auto nameEnd = std::find(head.begin(), head.begin() + std::min<std::size_t>(head.size(), 32), 0);
    const std::string name(head.begin(), nameEnd);
    if (name == "TrackLogDB") return DescribeTrackLog(r, path);
    const std::optional<mapdata::PalmDatabaseHead> database = mapdata::DecodePalmDatabaseHead(head);
    if (database && name.size() == 4 && name.compare(0, 3, "map") == 0 && name[3] >= '1' && name[3] <= '4') {
      return DescribePalmDatabase(r, in, *database);
    }
    if (ending == ".pdb") throw Refusal{"a Palm database named \"" + name + "\": neither a map database (map1 to map4) nor a track log (TrackLogDB)"};
  }
  if (ending == ".dat") return DescribeGarmapFolder(r, path);
  if (ending == ".tab") return DescribeTab(r, path);
  const bool tiff = ending == ".tif" || ending == ".tiff";
  // TIFF files are held back although GDAL may read them, because the program's own decoder is
  // tried on them first.
  if (georef::IsDatasetFile(path) && !tiff) return DescribeRaster(r, path, {}, options);
  if (tiff) {
    // A GeoTIFF the decoder cannot take (its samples, its size) is still a
    // raster GDAL reads.
    Report image;
    try {
      DescribeImage(image, path, head);
    } catch (const Refusal&) {
      return DescribeRaster(r, path, {}, options);
    }
    r = image;
    return;
  }
  return DescribeImage(r, path, head);
}

}  // namespace

int RunInfo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool json = false;
  std::optional<std::string> file;
  std::optional<std::string> tiles;
  RasterOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the option's value and moves the index past it, so the loop does
    // not read it again as a file. At the end of the arguments it returns nothing.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    if (a == "--help" || a == "-h") {
      out << kInfoUsage;
      return 0;
    }
    if (a == "--json") {
      json = true;
    } else if (a == "--tiles" || a == "--zoom" || a == "--geo-region") {
      const std::optional<std::string> v = value();
      std::string problem = v ? "" : a + " needs a value";
      if (v && a == "--tiles") {
        problem = georef::TileUrlProblem(*v);
        tiles = v;
      }
      if (v && a == "--zoom") {
        int zoom = -1;
        const auto r = std::from_chars(v->data(), v->data() + v->size(), zoom);
        // The whole value must be used up: "12x" parses as 12 but stops before the "x" and is
        // rejected, as are an empty value and 31.
        if (r.ec != std::errc() || r.ptr != v->data() + v->size() || zoom < 0 || zoom > 30) {
          problem = "--zoom is a zoom level from 0 to 30";
        }
        options.zoom = zoom;
      }
      if (v && a == "--geo-region") {
        double n = 0, w = 0, s = 0, e = 0;
        char end = 0;
        // The extra %c catches trailing text: "50,8,49,9" converts four items, "50,8,49,9x" five.
        // The sum is finite only if no number is infinite or NaN, both of which %lf accepts.
        if (std::sscanf(v->c_str(), "%lf,%lf,%lf,%lf%c", &n, &w, &s, &e, &end) != 4 || !std::isfinite(n + w + s + e)) {
          problem = "--geo-region needs four numbers NORTH,WEST,SOUTH,EAST";
        }
        options.area = georef::Corners{n, w, s, e};
      }
      // A rejected value may already be stored in tiles or options, but the return here comes
      // before either is used.
      if (!problem.empty()) {
        err << "tessel-cli info: " << problem << "\n" << kInfoUsage;
        return 2;
      }
    } else if (a == "--offline") {
      options.offline = true;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      err << "tessel-cli info: unknown option '" << a << "'\n" << kInfoUsage;
      return 2;
    } else if (file) {
      err << "tessel-cli info: one file at a time\n" << kInfoUsage;
      return 2;
    } else {
      file = a;
    }
  }
  // Equal negations mean that both a file and a server were given, or neither; exactly one is
  // required. Only a missing zoom gets a sentence of its own, the other cases just the usage text.
  if (!file == !tiles || (tiles && !options.zoom)) {
    err << (tiles && !options.zoom ? "tessel-cli info: --tiles needs --zoom\n" : "") << kInfoUsage;
    return 2;
  }
  Report report;
  const std::string name = file ? *file : *tiles;
  try {
    if (tiles) {
      DescribeRaster(report, {}, *tiles, options);
    } else {
      Describe(report, fs::path(*file), options);
    }
  } catch (const Refusal& r) {
    err << "tessel-cli: " << name << ": " << r.message << "\n";
    return 1;
  } catch (const common::FileError& e) {
    err << "tessel-cli: " << name << ": " << e.Reason() << "\n";
    return 1;
  } catch (const fs::filesystem_error& e) {
    err << "tessel-cli: " << name << ": " << e.code().message() << "\n";
    return 1;
  }
  report.Print(out, json);
  return 0;
}

}  // namespace tessel::cli
