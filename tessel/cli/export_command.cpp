/*
 * Runs the export and save commands of tessel-cli. The arguments become one Options value, from
 * which a single combined map is built out of the map file, the images and the tile server; the
 * region is then resolved on that map, the output is checked against the files the map reads, and
 * the file is written and reported. Helpers signal trouble by throwing: UsageError for a wrong
 * command line, Failure for a refusal. Guarded wraps each whole run and turns these into exit
 * status 2 and 1. The checks need the built map and must precede the write.
 */
#include "tessel/res/strings.h"
#include "tessel/cli/export_command.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <iostream>
#include <limits>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "common/case_insensitive_lookup.h"
#include "common/file_error.h"
#include "common/input_file.h"
#include "common/prompts.h"
#include "imaging/image_decoder.h"
#include "mapdata/mapheader.h"
#include "mapdata/tile_bitmap.h"
#include "mapdata/tile_conversion.h"
#include "tessel/cli/georef_image.h"
#include "tessel/cli/preview.h"
#include "tessel/cli/region_options.h"
#include "tessel/cli/terminal_progress.h"
#include "tessel/export/map_export.h"
#include "tessel/map/combined_map.h"

namespace tessel::cli {

const char* const kExportUsage =
    "Usage: tessel-cli export [MAP] [--image FILE[@NORTH,WEST,SOUTH,EAST]]... [--tiles URL]\n"
    "                         [--gcps POINTS [--transform helmert|affine|poly2|tps]]\n"
    "                         [--zoom N] [--offline]\n"
    "                         [--region LEFT,TOP,RIGHT,BOTTOM | --geo-region NORTH,WEST,SOUTH,EAST |\n"
    "                          --saved-region NAME [--settings FILE]] [--colour mono|colour|gray]\n"
    "                         [--match rgb|lab] [--dither none|diffuse|edge]\n"
    "                         [--layer 1-4] [--pdb] [--out-dir DIR] [--preview PNG] [--yes]\n"
    "\n"
    "Cuts a region of a map into 240 x 240 tiles and writes DIR/mapN.mbp, or\n"
    "DIR/mapN.pdb with --pdb, N being the layer.\n"
    "\n"
    "  MAP            a map container (.mbp), a Garmap CE mapinfo.dat (.dat), a\n"
    "                 MapInfo raster registration (.tab), or a GIS raster read\n"
    "                 through GDAL (.tif .tiff .mbtiles .gpkg .map .kmz .kml .pdf\n"
    "                 .vrt, or .xml: a GDAL tile server description), opened first\n"
    "  --image        an image joined to the map, its corners in decimal degrees\n"
    "                 (south and west negative); may be given several times.\n"
    "                 Without corners, the file's own georeference places it:\n"
    "                 its GeoTIFF tags, or a file beside it (a world file such\n"
    "                 as .tfw, .jgw, .pgw, .wld with its .prj; FILE.aux.xml; an\n"
    "                 ERDAS .aux; a MapInfo .tab), each a regular file of at most\n"
    "                 1 MiB; or any GIS raster as for MAP. A raster in a projected\n"
    "                 system, a rotated one or one placed by control points is\n"
    "                 warped to latitude/longitude as it is read (bilinear)\n"
    "  --gcps         places the --image before it (a scan with no georeference)\n"
    "                 by its control points: a GIS georeferencer's .points file\n"
    "                 (mapX,mapY,pixelX,pixelY,enable in degrees on WGS 84, pixel\n"
    "                 y negative downwards) or an OziExplorer .map; points\n"
    "                 switched off are not used. The image is warped to\n"
    "                 latitude/longitude by GDAL's transformer of the points\n"
    "  --transform    how the points place it: helmert (a similarity, 2 points or\n"
    "                 more), affine (3 or more, the default), poly2 (second-order\n"
    "                 polynomial, 6 or more) or tps (thin-plate spline through\n"
    "                 every point, 3 or more); 'tessel-cli info IMAGE --gcps\n"
    "                 POINTS' shows how well each fits\n"
    "  --tiles        a tile server joined to the map: its address with {z}, {x}\n"
    "                 and {y} ({-y} for rows counted from the south), as\n"
    "                 'https://host/{z}/{x}/{y}.png'; needs --zoom, and\n"
    "                 --geo-region unless the whole world fits a map. Tiles are\n"
    "                 kept in $XDG_CACHE_HOME/Tessel/tiles (~/.cache/Tessel/tiles),\n"
    "                 fetched two at a time; a tile the server answers with 404\n"
    "                 or 204 is left white\n"
    "  --zoom         the zoom level of MBTiles, GeoPackage and tile servers\n"
    "                 (default: the most detailed level they have)\n"
    "  --offline      tile servers: only the tiles already in the cache, the\n"
    "                 others white\n"
    "  --region       map pixels, right and bottom exclusive (default: the whole map)\n"
    "  --geo-region   the region in decimal degrees (south and west negative), made\n"
    "                 pixels of the map as the editor recalls a saved region; a\n"
    "                 raster read through GDAL is read only there (a raster too\n"
    "                 large for a map, 1048576 pixels a side, needs it)\n"
    "  --saved-region a region saved in the editor, found by its name as the editor\n"
    "                 finds it (the case of A to Z and of Ａ to Ｚ does not matter);\n"
    "                 'tessel-cli regions' lists them\n"
    "  --settings     the editor's settings file for --saved-region (default:\n"
    "                 ~/.config/Norvane/Tessel.ini, under $XDG_CONFIG_HOME when set)\n"
    "  --colour       tile colours: mono, colour (default) or gray\n"
    "  --match        how the nearest colour is judged: rgb, the format's own rule\n"
    "                 (default), or lab, by the eye (CIELAB; gray by lightness,\n"
    "                 mono black below half lightness)\n"
    "  --dither       what is lost to the colour table: none, dropped (default);\n"
    "                 diffuse, carried to the neighbouring pixels (Floyd-Steinberg);\n"
    "                 edge, carried only between pixels of like colour, thin\n"
    "                 lines and text kept solid. Each tile is dithered by itself:\n"
    "                 the same map gives the same bytes, whatever the cores\n"
    "  --layer        layer 1 to 4 (default: the map's layer, else 1)\n"
    "  --pdb          write a Palm map database instead of a map container\n"
    "  --out-dir      output folder (default: the current folder)\n"
    "  --preview      also write a PNG of the written tiles as the handheld shows them\n"
    "                 (decoded from the file, so with the --match and --dither chosen)\n"
    "  --yes          overwrite a map file the map itself is read from (images,\n"
    "                 mapinfo.dat and registrations are never overwritten)\n"
    "\n"
    "--region, --geo-region and --saved-region exclude each other; a region of\n"
    "degrees or a saved one that lies wholly outside the map is refused.\n"
    "Ctrl-C stops the export at once, also inside a tile whose image is being\n"
    "read; the previous file stays.\n"
    "Exit status: 0 written, 1 refused or failed (the reason on standard error;\n"
    "also when the file was written with tiles the map could not draw, left gray,\n"
    "or when the output folder was moved or removed during the export), 2 usage\n"
    "error.\n";

const char* const kSaveUsage =
    "Usage: tessel-cli save [MAP] [--image FILE[@NORTH,WEST,SOUTH,EAST]]... [--tiles URL] [--zoom N]\n"
    "                       [--gcps POINTS [--transform helmert|affine|poly2|tps]]\n"
    "                       [--offline] --output FILE.mbp [--yes]\n"
    "                       [--geo-region NORTH,WEST,SOUTH,EAST | --saved-region NAME [--settings FILE]]\n"
    "\n"
    "MAP, --image, --gcps, --transform, --tiles, --zoom and --offline as for export.\n"
    "Saves the whole map as a map container of 8-bit colour tiles, as the\n"
    "editor's save does; with --geo-region or --saved-region (as for export)\n"
    "only that region. FILE must end in .mbp. --yes overwrites a map container\n"
    "the map itself is read from; images, mapinfo.dat and registrations the map\n"
    "reads from are never overwritten.\n"
    "\n"
    "Exit status: 0 written, 1 refused or failed (also when tiles the map could\n"
    "not draw were left gray, or when the output's folder was moved or removed\n"
    "during the save), 2 usage error.\n";

namespace {

namespace fs = std::filesystem;

// A command line that cannot be understood. It does not derive from std::exception, so Guarded
// catches it by its own type, to print the usage text and return 2.
struct UsageError {
  std::string message;
};

// Splits text at its commas; the caller gets exactly count finite values or a UsageError naming
// the option in what. The count is checked last, so in "1,x" the bad part is reported rather than
// the missing numbers.
std::vector<double> Numbers(const std::string& text, std::size_t count, const char* what) {
  std::vector<double> values;
  std::size_t start = 0;
  // The end of the text is still a valid start, so a comma at the end leaves an empty part: in
  // "1,2," start reaches 4, the length, and the empty part is refused instead of being dropped.
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    double v = 0;
    // from_chars ignores the locale and takes neither a leading space nor a plus. The test of
    // r.ptr refuses what is left over, as the x of "12x"; a number out of range, as 1e999, comes
    // back as an error.
    const auto r = std::from_chars(part.data(), part.data() + part.size(), v);
    if (part.empty() || r.ec != std::errc() || r.ptr != part.data() + part.size()) {
      throw UsageError{std::string("bad number '") + part + "' in " + what};
    }
    // from_chars takes "inf" and "nan"; no map position or coordinate is one.
    if (!std::isfinite(v)) throw UsageError{std::string("'") + part + "' in " + what + " is not a finite number"};
    values.push_back(v);
    start = end + 1;
  }
  if (values.size() != count) throw UsageError{std::string(what) + " needs " + std::to_string(count) + " numbers"};
  return values;
}

// The text of the index-th of the comma-separated values, for messages.
std::string Part(const std::string& text, std::size_t index) {
  // index must be below the number of parts, which holds for callers whose text has passed
  // Numbers. For "5,60,7" and index 1, start moves to 2 and the next comma is at 4, which gives
  // "60".
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) start = text.find(',', start) + 1;
  return text.substr(start, text.find(',', start) - start);
}

// A coordinate is printed with "%.12lf" into a 32-byte field of the header
// block, which holds magnitudes below 10^18.
constexpr double kMaxCoordinateMagnitude = 1e18;

// Numbers has refused inf and nan already, so the magnitude is what remains to be checked. 1e18
// itself is refused, having 19 digits before the point.
std::vector<double> Coordinates(const std::string& text) {
  std::vector<double> values = Numbers(text, 4, "--image");
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (std::fabs(values[i]) >= kMaxCoordinateMagnitude) {
      throw UsageError{"'" + Part(text, i) + "' in --image does not fit the coordinate field of a map file"};
    }
  }
  return values;
}

// Numbers reads doubles, so 480, 480.0 and 4.8e2 all mean pixel 480, while 480.5 is refused. A
// double holds every 32-bit int exactly, so no pixel is changed on the way.
imaging::Rect Region(const std::string& text) {
  const std::vector<double> values = Numbers(text, 4, "--region");
  int pixels[4] = {};
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double v = values[i];
    // The range has to be tested before the cast below: converting a double outside the range of
    // int is undefined behaviour.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
      throw UsageError{"'" + Part(text, i) + "' in --region is beyond the map pixels (-2147483648 to 2147483647)"};
    }
    if (v != std::trunc(v)) throw UsageError{"--region takes whole pixels"};
    pixels[i] = static_cast<int>(v);
  }
  const imaging::Rect region{pixels[0], pixels[1], pixels[2], pixels[3]};
  if (region.IsEmpty()) {
    throw UsageError{"--region needs LEFT < RIGHT and TOP < BOTTOM"};
  }
  return region;
}

// A region in degrees, in the order --image takes its corners.
GeoCorners GeoRegion(const std::string& text) {
  const std::vector<double> v = Numbers(text, 4, "--geo-region");
  return {v[0], v[1], v[2], v[3]};
}

// One --image and how it is placed. Parse keeps corners and gcps from both being set and accepts
// transform only after gcps; with none of them the image is placed by its own georeference.
struct ImageArg {
  fs::path path;
  std::optional<GeoCorners> corners;  // none: the image's own georeference
  std::optional<fs::path> gcps;       // its control points, which place it
  std::optional<PointTransform> transform;
};

// What either command line says. Save cannot set mode, match, dither, layer, form, outDir, preview
// or region.pixels, which keep their defaults, and only save sets output.
struct Options {
  std::optional<fs::path> map;
  std::vector<ImageArg> images;
  RegionOptions region;
  mapdata::ColorMode mode = mapdata::ColorMode::kColour;
  mapdata::ColourMatch match = mapdata::ColourMatch::kRgb;
  mapdata::Dither dither = mapdata::Dither::kNone;
  std::optional<int> layer;
  OutputForm form = OutputForm::kMapContainer;
  fs::path outDir = ".";
  std::optional<fs::path> preview;
  std::optional<fs::path> output;
  std::optional<std::string> tiles;
  RasterOptions raster;
  bool yes = false;
  bool help = false;
};

// Reads the arguments once from left to right. Images add up in the order given, while a second
// --zoom or --layer replaces the first. --gcps and --transform belong to the latest --image. Rules
// between options that may come in either order wait until the loop is done.
Options Parse(const std::vector<std::string>& args, bool save) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument whatever it looks like, so a value may start with a minus, as in
    // --geo-region -33,151,-34,152. Stepping i here keeps the loop from reading the value as an
    // option.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError{a + " needs a value"};
      return args[++i];
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--image") {
      const std::string& v = value();
      const std::size_t at = v.rfind('@');
      if (at == std::string::npos) {
        o.images.push_back({v, std::nullopt, std::nullopt, std::nullopt});
        continue;
      }
      if (at == 0) throw UsageError{"--image needs FILE or FILE@NORTH,WEST,SOUTH,EAST"};
      const auto c = Coordinates(v.substr(at + 1));
      o.images.push_back({v.substr(0, at), GeoCorners{c[0], c[1], c[2], c[3]}, std::nullopt, std::nullopt});
    } else if (a == "--gcps") {
      const std::string& v = value();
      if (o.images.empty()) throw UsageError{"--gcps places the --image before it; give --image FILE first"};
      ImageArg& image = o.images.back();
      // Corners and control points would both place the image, so the second is refused. This is
      // what lets BuildMap test corners first without losing any points.
      if (image.corners) throw UsageError{"--gcps places an image given without corners"};
      if (image.gcps) throw UsageError{"one --gcps for each --image"};
      image.gcps = v;
    } else if (a == "--transform") {
      const std::string& v = value();
      const std::optional<PointTransform> t = PointTransformNamed(v);
      if (!t) throw UsageError{"--transform is helmert, affine, poly2 or tps"};
      // gcps has to be there already, so --transform before --gcps is a usage error and a
      // transform never stands without points to fit.
      if (o.images.empty() || !o.images.back().gcps) throw UsageError{"--transform follows the --gcps of its --image"};
      o.images.back().transform = t;
    } else if (a == "--yes") {
      o.yes = true;
    } else if (a == "--tiles") {
      o.tiles = value();
      if (const std::string problem = georef::TileUrlProblem(*o.tiles); !problem.empty()) throw UsageError{problem};
    } else if (a == "--zoom") {
      const std::string& v = value();
      int zoom = -1;
      const auto r = std::from_chars(v.data(), v.data() + v.size(), zoom);
      // A whole match is needed: "12a" stops at the a, leaves r.ptr short of the end and is
      // refused. The sign is read too, so -1 arrives as a number and fails the range test.
      if (r.ec != std::errc() || r.ptr != v.data() + v.size() || zoom < 0 || zoom > 30) {
        throw UsageError{"--zoom is a zoom level from 0 to 30"};
      }
      o.raster.zoom = zoom;
    } else if (a == "--offline") {
      o.raster.offline = true;
    } else if (save && a == "--output") {
      o.output = value();
      // The save writes a map container whatever the name says; a name of
      // another kind would only mislead (or replace an image or a mapinfo.dat).
      if (common::FoldAscii(o.output->extension().string()) != ".mbp") {
        throw UsageError{"--output '" + o.output->string() + "' must name a .mbp file"};
      }
    } else if (!save && a == "--region") {
      o.region.pixels = Region(value());
    } else if (a == "--geo-region") {
      o.region.degrees = GeoRegion(value());
    } else if (a == "--saved-region") {
      o.region.savedName = value();
      if (o.region.savedName->empty()) throw UsageError{"--saved-region needs a name"};
    } else if (a == "--settings") {
      o.region.settingsFile = value();
    } else if (!save && a == "--colour") {
      const std::string& v = value();
      if (v == "mono") {
        o.mode = mapdata::ColorMode::kMonochrome;
      } else if (v == "colour" || v == "color") {
        o.mode = mapdata::ColorMode::kColour;
      } else if (v == "gray" || v == "grey") {
        o.mode = mapdata::ColorMode::kGrayscale;
      } else {
        throw UsageError{"--colour is mono, colour or gray"};
      }
    } else if (!save && a == "--match") {
      const std::optional<mapdata::ColourMatch> match = mapdata::ColourMatchFromName(value());
      if (!match) throw UsageError{"--match is rgb or lab"};
      o.match = *match;
    } else if (!save && a == "--dither") {
      const std::optional<mapdata::Dither> dither = mapdata::DitherFromName(value());
      if (!dither) throw UsageError{"--dither is none, diffuse or edge"};
      o.dither = *dither;
    } else if (!save && a == "--layer") {
      const std::string& v = value();
      if (v.size() != 1 || v[0] < '1' || v[0] > '4') throw UsageError{"--layer is 1, 2, 3 or 4"};
      o.layer = v[0] - '0';
    } else if (!save && a == "--pdb") {
      o.form = OutputForm::kPalmDatabase;
    } else if (!save && a == "--out-dir") {
      o.outDir = value();
    } else if (!save && a == "--preview") {
      o.preview = value();
    } else if (!a.empty() && a[0] == '-') {
      // Reached also by export's own options when save is set. A map whose name starts with a
      // minus has to be given with a folder, as ./-old.mbp.
      throw UsageError{"unknown option '" + a + "'"};
    } else if (!o.map) {
      o.map = a;
    } else {
      throw UsageError{"one map file at a time"};
    }
  }
  // From here on --help lifts the checks, so that --help alone is a valid line. A bad value met in
  // the loop is still a usage error, even with --help.
  if (save && !o.output && !o.help) throw UsageError{"--output FILE.mbp is needed"};
  if (o.tiles && !o.raster.zoom && !o.help) throw UsageError{"--tiles needs --zoom"};
  // The region in degrees serves twice: ResolveRegion takes it later to choose the pixels, and
  // here it becomes the area handed on with the raster options. Pixels and saved names set no area
  // here.
  if (o.region.degrees) {
    const GeoCorners& d = *o.region.degrees;
    o.raster.area = georef::Corners{d.north, d.west, d.south, d.east};
  }
  if (const auto problem = RegionOptionsProblem(o.region); problem && !o.help) throw UsageError{*problem};
  return o;
}

// A well-formed command that cannot be carried out: status 1 and the message, without the usage
// text. Like UsageError it is no std::exception, so a handler for std::runtime_error in BuildMap
// never takes it.
struct Failure {
  std::string message;
};

// Why an image cannot be used: it is missing, too large or damaged, in the
// decoder's words.
std::string ImageProblem(const fs::path& path) {
  // Called once an image has failed to open, to find words for it: the file is decoded again and
  // the pixels thrown away, as only the exception counts. Should this decode succeed, the general
  // sentence at the end is the answer.
  try {
    imaging::ImageDecoder::Shared().DecodeFile(path);
  } catch (const imaging::DecodeError& e) {
    return std::string("the image cannot be decoded: ") + e.what();
  } catch (const std::bad_alloc&) {
    return "the image cannot be decoded: it is too large for the memory there is";
  }
  return "the image cannot be decoded";
}

// The map as the editor builds it: the map file first, then each image
// joined in order as the new-map wizard adds it, then the tile server.
std::unique_ptr<CCombinedMap> BuildMap(const Options& o, common::Prompts& prompts, int imageLayer, std::ostream& err) {
  // The services hold the address of prompts, which must therefore outlive the map; both callers
  // declare prompts before the map, so it is destroyed after it.
  const MapServices services{&prompts, nullptr};
  auto map = std::make_unique<CCombinedMap>(services);
  if (o.map) {
    // A FIFO, device or folder is refused before anything opens it.
    try {
      common::InputFile::Open(*o.map);
    } catch (const common::FileError& e) {
      throw Failure{e.what()};
    }
    if (georef::IsDatasetFile(*o.map)) {
      try {
        map->AddMember(RasterMember(*o.map, {}, services, imageLayer, o.raster, err));
      } catch (const std::runtime_error& e) {
        throw Failure{e.what()};
      }
    } else if (map->Open(*o.map) != kSuccess) {
      throw Failure{o.map->string() + ": not a map this program can open (.mbp, .dat, .tab or a GIS raster) or it "
                                      "cannot be read"};
    }
  }
  for (const ImageArg& image : o.images) {
    // Corners from the command line win, then control points, then the image's own georeference.
    // The continue below matters: AddImageSource has joined the image itself, while the other two
    // ways yield a member that is added at the end of the loop.
    if (image.corners) {
      try {
        // The command only exports: a large image is read row by row as the
        // export goes instead of being held decoded.
        map->AddImageSource(image.path, *image.corners, imageLayer, ImageOpening::kForExport);
      } catch (const ImageSourceError&) {
        throw Failure{image.path.string() + ": " + ImageProblem(image.path)};
      }
      continue;
    }
    std::unique_ptr<CMapSource> member;
    try {
      if (image.gcps) {
        member = PlacedMember(image.path, *image.gcps, image.transform.value_or(kDefaultPointTransform), services,
                              imageLayer, o.raster, err);
      } else {
        member = MemberByOwnGeoreference(image.path, services, imageLayer, o.raster, ImageOpening::kForExport, err);
      }
    } catch (const ImageSourceError&) {
      throw Failure{image.path.string() + ": " + ImageProblem(image.path)};
    } catch (const std::runtime_error& e) {
      throw Failure{e.what()};
    }
    // The map takes ownership of the member. This stands outside the try, so an exception from the
    // joining itself goes up to Guarded with its own message.
    map->AddMember(std::move(member));
  }
  if (o.tiles) {
    try {
      map->AddMember(RasterMember({}, *o.tiles, services, imageLayer, o.raster, err));
    } catch (const std::runtime_error& e) {
      throw Failure{e.what()};
    }
  }
  if (!map->IsOpen()) throw Failure{"no map: give a map file, --image or --tiles"};
  return map;
}

// An output may replace a map container the map reads from, after the
// question; never an image, mapinfo.dat or registration the map reads from:
// nothing written there is what the user had.
void RefuseOverSources(const CCombinedMap& map, const fs::path& output) {
  // Compares output with the source files of each member except containers and throws at the first
  // match. It has to run before the write, since afterwards the source would be gone.
  for (const auto& member : map.Members()) {
    if (member->GetKind() == MapKind::kContainer) continue;
    for (const fs::path& source : member->SourceFiles()) {
      if (common::SameFileOrPath(source, output)) {
        throw Failure{output.string() + ": the map reads from this file (" + source.string() +
                      "); it is never overwritten, not even with --yes"};
      }
    }
  }
}

// The preview is an output like the map file: never the file the export
// writes, never a source other than a map container, which it replaces only
// after the question.
void CheckPreview(const CCombinedMap& map, const fs::path& exported, const fs::path& preview,
                  common::Prompts& prompts) {
  // This comes first because the exported file may be new and no source of the map, in which case
  // the checks after it would let the preview through.
  if (common::SameFileOrPath(preview, exported)) {
    throw Failure{preview.string() + ": the preview would replace the map file it shows (" + exported.string() + ")"};
  }
  RefuseOverSources(map, preview);
  // Only a container can still match here, as RefuseOverSources has thrown for any other source.
  // The question is asked only on a match; a preview file the map does not read from is replaced
  // without one.
  if (MapReadsFrom(map, preview) &&
      prompts.Ask(res::text::kOverwriteQuestion, common::PromptIcon::kQuestion) != common::PromptAnswer::kYes) {
    throw Failure{preview.string() + " was not overwritten (--yes overwrites it)"};
  }
}

// Words what the export reported: each failed tile once, with its file and
// the reason, and the write error with the system's reason.
int Report(ExportOutcome outcome, const ExportReport& report, const fs::path& path, std::ostream& out,
           std::ostream& err) {
  // Keyed by file and tile, so a tile that failed several times is named once, with the reason of
  // its first failure.
  std::set<std::pair<fs::path, int>> named;
  for (const DrawFailure& f : report.drawFailures) {
    if (!named.insert({f.file, f.tile}).second) continue;
    err << res::text::kGdiError << ": ";
    if (f.tile >= 0) err << "tile " << f.tile << " of ";
    err << f.file.string();
    if (!f.reason.empty()) err << ": " << f.reason;
    err << "\n";
  }
  if (outcome == ExportOutcome::kFailed) {
    err << res::text::kExportTileError << ": ";
    if (!report.failedFile.empty()) err << report.failedFile.string() << ": ";
    err << report.failureReason << "\n";
  }
  if (outcome != ExportOutcome::kWritten) {
    if (outcome == ExportOutcome::kDeclined) err << "tessel-cli: " << path.string() << " was not overwritten (--yes overwrites it)\n";
    return 1;
  }
  // The folder may have been renamed or removed while the file was written
  // into it: the file is then not where it was asked for.
  if (!report.writtenTo.empty() && !common::SameFile(report.writtenTo, path)) {
    std::error_code ec;
    // The form with ec does not throw: a file that is gone gives false and leads to the second
    // message. Both ways return 1, although the write itself succeeded.
    if (fs::is_regular_file(report.writtenTo, ec)) {
      err << "tessel-cli: " << path.string() << ": the output folder was moved during the export; the file is "
          << report.writtenTo.string() << " (" << report.writtenBytes << " bytes)\n";
    } else {
      err << "tessel-cli: " << path.string()
          << ": the output folder was moved or removed during the export, and the file with it\n";
    }
    return 1;
  }
  out << path.string() << " (" << report.writtenBytes << " bytes)\n";
  return 0;
}

// After the file is written: a map with tiles it could not draw is not a
// success, though the file is there.
int GrayTiles(const ExportReport& report, const fs::path& path, std::ostream& err) {
  // Kept apart from Report so that the caller can write the preview in between: a file with gray
  // tiles still gets its preview, and the status turns to 1 only afterwards.
  if (report.grayTiles == 0) return 0;
  err << "tessel-cli: " << path.string() << ": " << report.grayTiles
      << (report.grayTiles == 1 ? " tile is" : " tiles are") << " gray where the map could not be drawn\n";
  return 1;
}

// Runs a whole command and maps its exceptions to the exit status. The map, the prompts and the
// progress are locals of work, so the unwinding destroys them before a message is printed here.
template <typename Work>
int Guarded(std::ostream& err, const char* usage, Work work) {
  try {
    return work();
  } catch (const UsageError& e) {
    err << "tessel-cli: " << e.message << "\n\n" << usage;
    return 2;
  } catch (const Failure& e) {
    err << "tessel-cli: " << e.message << "\n";
    return 1;
  } catch (const common::FileError& e) {
    err << "tessel-cli: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    err << "tessel-cli: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace

// Settles region, layer and path on the built map before anything is written. Status 0 needs the
// file written where it was asked for, the preview made if wanted, and no tile left gray.
int RunExport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return Guarded(err, kExportUsage, [&] {
    const Options o = Parse(args, false);
    if (o.help) {
      out << kExportUsage;
      return 0;
    }
    // Questions get a fixed answer, yes with --yes and no without it, so overwriting depends on
    // that option alone.
    common::StreamPrompts prompts(err, o.yes ? common::StreamPrompts::Questions::kAssumeYes
                                             : common::StreamPrompts::Questions::kAnswerNo);
    // The map's own layer is not known until it is built, so images joined without --layer take 1,
    // whatever layer the map file has.
    std::unique_ptr<CCombinedMap> map = BuildMap(o, prompts, o.layer.value_or(1), err);
    ExportRequest request;
    request.region = ResolveRegion(o.region, *map);
    // --layer wins, then the map's own layer when it is 1 to 4, else 1: a map that reports 0 is
    // exported as layer 1.
    request.layer = o.layer.value_or(map->GetLayer() >= 1 && map->GetLayer() <= 4 ? map->GetLayer() : 1);
    request.mode = o.mode;
    request.match = o.match;
    request.dither = o.dither;
    request.form = o.form;
    const fs::path path = ExportFilePath(o.outDir, request.layer, request.form);
    RefuseOverSources(*map, path);
    // Checked before the export, so that a refused preview costs no map file.
    if (o.preview) CheckPreview(*map, path, *o.preview, prompts);
    TerminalProgress progress(err, ::isatty(STDERR_FILENO) == 1 ? ProgressBar::kShown : ProgressBar::kHidden);
    ExportReport report;
    // Report receives report by reference, so it sees what ExportToPath filled in, whichever
    // argument is evaluated first.
    const int code = Report(ExportToPath(*map, request, path, prompts, progress, &report), report, path, out, err);
    if (code == 0 && o.preview) {
      const std::string problem = WritePreview(path, *o.preview);
      if (!problem.empty()) throw Failure{"preview: " + problem};
      out << o.preview->string() << " (preview)\n";
    }
    return code != 0 ? code : GrayTiles(report, path, err);
  });
}

// The same course as RunExport, but the path comes from --output and there is no preview or choice
// of layer. Parse has ensured that output is set unless help is, so it may be dereferenced after
// the help branch.
int RunSave(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return Guarded(err, kSaveUsage, [&] {
    const Options o = Parse(args, true);
    if (o.help) {
      out << kSaveUsage;
      return 0;
    }
    common::StreamPrompts prompts(err, o.yes ? common::StreamPrompts::Questions::kAssumeYes
                                             : common::StreamPrompts::Questions::kAnswerNo);
    std::unique_ptr<CCombinedMap> map = BuildMap(o, prompts, 1, err);
    const imaging::Rect region = ResolveRegion(o.region, *map);
    // The output may be a container the map reads from: it passes here, and the question is left
    // to SaveMapRegion, which gets prompts for it.
    RefuseOverSources(*map, *o.output);
    TerminalProgress progress(err, ::isatty(STDERR_FILENO) == 1 ? ProgressBar::kShown : ProgressBar::kHidden);
    ExportReport report;
    const int code = Report(SaveMapRegion(*map, region, *o.output, prompts, progress, &report), report, *o.output, out, err);
    return code != 0 ? code : GrayTiles(report, *o.output, err);
  });
}

}  // namespace tessel::cli
