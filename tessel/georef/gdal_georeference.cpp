// The GDAL side of the georeference, built as the module the front loads
// (gdal_module.h): what a raster says about its place, and the grid it takes
// in latitude/longitude.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include <cpl_conv.h>
#include <gdal_alg.h>

#include "common/case_insensitive_lookup.h"
#include "common/file_error.h"
#include "common/input_file.h"
#include "tessel/georef/gdal_internal.h"

namespace tessel::georef::gdal {

namespace fs = std::filesystem;

const ModuleHost* host = nullptr;

namespace {

// GDAL's block cache, held here whatever the environment says: otherwise it
// grows to a twentieth of the machine's memory while a large raster is
// read, and the export's memory would depend on the machine.
constexpr GIntBig kBlockCacheBytes = GIntBig{64} << 20;

}  // namespace

void InitialiseGdal() {
  static std::once_flag once;
  std::call_once(once, [] {
    // GTIFF_POINT_GEO_IGNORE is held at its default, FALSE, whatever the
    // environment says: GDAL then moves the tie point of a PixelIsPoint
    // GeoTIFF by half a pixel up and left as it reads it, so that every
    // geotransform it gives, also that of a world file (whose numbers name
    // the centre of the top-left pixel), is that of the outer edges of the
    // pixels.
    CPLSetConfigOption("GTIFF_POINT_GEO_IGNORE", "FALSE");
    // A raster a dataset opens inside it (a VRT's sources, the image of an
    // Ozi .map) is given no files beside it: only those of the file the user
    // named are looked at, and each is checked first.
    CPLSetConfigOption("GDAL_DISABLE_READDIR_ON_OPEN", "EMPTY_DIR");
    // No file the user names may make GDAL run code or reach the network:
    // a VRT's Python pixel functions are off, and GDAL's network file
    // systems (/vsicurl/ and the clouds built on it) take no name. Tile
    // servers are fetched by the WMS driver, which does not use them.
    CPLSetConfigOption("GDAL_VRT_ENABLE_PYTHON", "NO");
    CPLSetConfigOption("CPL_VSIL_CURL_ALLOWED_EXTENSIONS", ".tessel-no-network-file-system");
    GDALAllRegister();
    GDALSetCacheMax64(kBlockCacheBytes);
  });
}

const Sidecar* Beside::Find(SidecarKind kind) const {
  for (const Sidecar& s : files) {
    if (s.kind == kind) return &s;
  }
  return nullptr;
}

namespace {

// The names GDAL asks for beside "name.ext", each the raster's name or its
// stem followed by an ending: the world files of every driver (.pgw, .pngw,
// .jgw, .jpgw, .jpw, .tfw, .tifw, .bpw, .bmpw, .gfw, .gifw, .wld), GDAL's own
// .aux.xml, an ERDAS .aux (after the name with or without its ending), a
// MapInfo .tab, external overviews and masks (.ovr, .msk), the journals
// SQLite keeps beside a database (MBTiles, GeoPackage); and the .prj that is
// read here for a world file.
struct SidecarName {
  bool afterWholeName;  // after "name.ext" rather than "name"
  std::string ending;   // in lower case
  SidecarKind kind;
};

std::vector<SidecarName> SidecarNames(const fs::path& raster) {
  std::string ext = common::FoldAscii(raster.extension().string());
  if (!ext.empty()) ext.erase(0, 1);
  std::vector<SidecarName> names;
  if (ext.size() >= 2) {
    names.push_back({false, std::string(".") + ext.front() + ext.back() + "w", SidecarKind::kWorldFile});
    names.push_back({false, "." + ext + "w", SidecarKind::kWorldFile});
  }
  names.push_back({false, ".jpw", SidecarKind::kWorldFile});
  names.push_back({false, ".wld", SidecarKind::kWorldFile});
  names.push_back({true, ".aux.xml", SidecarKind::kAuxXml});
  names.push_back({false, ".aux", SidecarKind::kAux});
  names.push_back({true, ".aux", SidecarKind::kAux});
  names.push_back({false, ".tab", SidecarKind::kTab});
  names.push_back({false, ".prj", SidecarKind::kPrj});
  names.push_back({true, ".ovr", SidecarKind::kOverview});
  names.push_back({true, ".msk", SidecarKind::kMask});
  for (const char* journal : {"-journal", "-wal", "-shm"}) names.push_back({true, journal, SidecarKind::kDatabaseJournal});
  return names;
}

std::string UpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// An ERDAS .aux file starts with this; GDAL opens an .aux beside an image
// with any of its drivers and looks only afterwards whether it is one, so a
// file of that name that is anything else is not shown to GDAL at all.
constexpr char kErdasMagic[] = "EHFA_HEADER_TAG";

// Files GDAL reads by blocks, as large as they come; the others it reads whole.
bool ReadByBlocks(SidecarKind kind) {
  return kind == SidecarKind::kOverview || kind == SidecarKind::kMask || kind == SidecarKind::kDatabaseJournal;
}

}  // namespace

Beside LookBeside(const fs::path& raster) {
  Beside beside;
  beside.siblings.AddString(raster.filename().c_str());
  const fs::path folder = raster.parent_path();
  const std::string name = raster.filename().string();
  const std::string stem = raster.stem().string();
  const std::vector<SidecarName> wanted = SidecarNames(raster);
  // The folder's names as they are on disk, matched without regard to
  // letter case, as GDAL matches its own listing.
  std::vector<std::pair<std::string, SidecarKind>> present;
  std::error_code ec;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
  if (!ec) {
    const std::string foldedName = common::FoldAscii(name);
    const std::string foldedStem = common::FoldAscii(stem);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
      const std::string onDisk = it->path().filename().string();
      const std::string folded = common::FoldAscii(onDisk);
      for (const SidecarName& want : wanted) {
        if (folded == (want.afterWholeName ? foldedName : foldedStem) + want.ending) present.push_back({onDisk, want.kind});
      }
    }
  }
  if (ec) {
    // A folder that may not be listed: the names are tried as GDAL then
    // tries them, the ending in lower and in upper case.
    present.clear();
    for (const SidecarName& want : wanted) {
      const std::string& before = want.afterWholeName ? name : stem;
      for (const std::string& n : {before + want.ending, before + UpperAscii(want.ending)}) {
        struct stat st {};
        if (::stat((folder / n).c_str(), &st) == 0) present.push_back({n, want.kind});
      }
    }
  }
  for (const auto& [onDisk, kind] : present) {
    const fs::path path = folder / onDisk;
    try {
      const common::InputFile file = common::InputFile::Open(path);
      if (!ReadByBlocks(kind) && file.Size() > kMaxSidecarBytes) {
        throw common::FileError(path, "too large to be read with the image (" + std::to_string(file.Size()) +
                                          " bytes, at most " + std::to_string(kMaxSidecarBytes) + ")",
                                common::FileErrorKind::kTooLarge);
      }
      if (kind == SidecarKind::kAux) {
        char magic[sizeof kErdasMagic - 1] = {};
        const std::size_t n = file.ReadAt(0, {reinterpret_cast<std::uint8_t*>(magic), sizeof magic});
        if (n != sizeof magic || std::memcmp(magic, kErdasMagic, sizeof magic) != 0) continue;
      }
    } catch (const common::FileError& e) {
      beside.refusal = path.string() + ": " + e.Reason();
      beside.refused = path;
      return beside;
    }
    beside.files.push_back({path, kind});
    // The .prj is read here, never by GDAL; SQLite finds its journals itself.
    if (kind != SidecarKind::kPrj && kind != SidecarKind::kDatabaseJournal) beside.siblings.AddString(onDisk.c_str());
  }
  return beside;
}

OGRSpatialReference Wgs84() {
  OGRSpatialReference wgs;
  wgs.SetWellKnownGeogCS("WGS84");
  wgs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return wgs;
}

std::string WktOf(const OGRSpatialReference& srs) {
  char* text = nullptr;
  const char* const options[] = {"FORMAT=WKT2_2019", nullptr};
  srs.exportToWkt(&text, options);
  std::string wkt = text ? text : "";
  CPLFree(text);
  return wkt;
}

std::string SystemName(const OGRSpatialReference& srs) {
  std::string name = srs.GetName() ? srs.GetName() : "unnamed system";
  const char* authority = srs.GetAuthorityName(nullptr);
  const char* code = srs.GetAuthorityCode(nullptr);
  if (authority && code) name += std::string(" (") + authority + ":" + code + ")";
  return name;
}

namespace {

// A world file says nothing of its system; GIS programs write it into a
// .prj beside the image. Nothing when there is none; a .prj that names no
// system GDAL knows is a problem of its own, not a missing system.
std::optional<OGRSpatialReference> SystemFromPrj(const Beside& beside, std::string& problem) {
  for (const Sidecar& prj : beside.files) {
    if (prj.kind != SidecarKind::kPrj) continue;
    std::vector<std::uint8_t> bytes;
    try {
      bytes = common::ReadWholeFile(prj.path, kMaxSidecarBytes);
    } catch (const common::FileError& e) {
      problem = prj.path.string() + ": " + e.Reason();
      continue;
    }
    const std::string text(bytes.begin(), bytes.end());
    OGRSpatialReference srs;
    CPLErrorReset();
    if (text.find('\0') == std::string::npos &&
        srs.SetFromUserInput(text.c_str(), OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS) == OGRERR_NONE &&
        !srs.IsEmpty()) {
      problem.clear();
      return srs;
    }
    const std::string why = QuietErrors::Last();
    problem = prj.path.string() + ": not a coordinate system GDAL reads" + (why.empty() ? "" : " (" + why + ")");
  }
  return std::nullopt;
}

// Why GDAL took no grid from a world file beside the image: it reads six
// numbers and drops a file whose pixel sizes are 0.
std::string WorldFileProblem(const fs::path& path) {
  std::vector<std::uint8_t> bytes;
  try {
    bytes = common::ReadWholeFile(path, kMaxSidecarBytes);
  } catch (const common::FileError& e) {
    return e.Reason();
  }
  std::vector<double> numbers;
  const char* p = reinterpret_cast<const char*>(bytes.data());
  const std::string text(p, bytes.size());
  std::size_t at = 0;
  while (numbers.size() < 6) {
    at = text.find_first_not_of(" \t\r\n", at);
    if (at == std::string::npos) break;
    const std::size_t end = text.find_first_of(" \t\r\n", at);
    const std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    char* stop = nullptr;
    const double v = CPLStrtod(word.c_str(), &stop);
    if (stop == word.c_str() || *stop != 0) break;
    numbers.push_back(v);
    at = end;
  }
  if (numbers.size() < 6) return "not a world file: it does not start with six numbers";
  if (numbers[0] == 0.0 || numbers[3] == 0.0) return "its pixel size is 0";
  return "GDAL takes no grid from it";
}

class GenImgTransformer {
 public:
  GenImgTransformer(GDALDataset* src, const std::string& srcWkt, const std::string& dstWkt) {
    CPLStringList options;
    options.SetNameValue("SRC_SRS", srcWkt.c_str());
    options.SetNameValue("DST_SRS", dstWkt.c_str());
    arg_ = GDALCreateGenImgProjTransformer2(GDALDataset::ToHandle(src), nullptr, options.List());
  }
  ~GenImgTransformer() {
    if (arg_) GDALDestroyGenImgProjTransformer(arg_);
  }
  GenImgTransformer(const GenImgTransformer&) = delete;
  GenImgTransformer& operator=(const GenImgTransformer&) = delete;
  void* Arg() const { return arg_; }

 private:
  void* arg_ = nullptr;
};

// Where the grid came from, in GDAL's order: a GDAL .aux.xml that holds
// one, then the image's own tags, a .tab, a world file. A world file or a
// .tab GDAL read is among the files of the dataset (for most drivers), or a
// world file says the very grid GDAL gives.
Origin OriginOf(GDALDataset& ds, const double (&t)[6], const Beside& beside, fs::path& file) {
  if (const Sidecar* aux = beside.Find(SidecarKind::kAuxXml)) {
    CPLXMLNode* root = CPLParseXMLFile(aux->path.c_str());
    const bool holds = root && CPLGetXMLNode(root, "=PAMDataset.GeoTransform") != nullptr;
    if (root) CPLDestroyXMLNode(root);
    if (holds) {
      file = aux->path;
      return Origin::kAuxFile;
    }
  }
  char** list = ds.GetFileList();
  Origin origin = Origin::kNone;
  for (char** name = list; name && *name && origin == Origin::kNone; ++name) {
    for (const Sidecar& s : beside.files) {
      if ((s.kind == SidecarKind::kWorldFile || s.kind == SidecarKind::kTab) &&
          s.path.filename() == fs::path(*name).filename()) {
        origin = s.kind == SidecarKind::kWorldFile ? Origin::kWorldFile : Origin::kTabFile;
        file = s.path;
        break;
      }
    }
  }
  CSLDestroy(list);
  if (origin != Origin::kNone) return origin;
  for (const Sidecar& s : beside.files) {
    double w[6];
    if (s.kind == SidecarKind::kWorldFile && GDALLoadWorldFile(s.path.c_str(), w) && std::equal(w, w + 6, t)) {
      file = s.path;
      return Origin::kWorldFile;
    }
  }
  if (const Sidecar* aux = beside.Find(SidecarKind::kAux); aux && !EQUAL(ds.GetDriver()->GetDescription(), "GTiff")) {
    file = aux->path;
    return Origin::kAuxFile;
  }
  return Origin::kImage;
}

// Control points GDAL can fit a polynomial to.
constexpr int kMinControlPoints = 3;

}  // namespace

Analysis Analyse(GDALDataset& ds, const Beside& beside) {
  Analysis a;
  Georeference& g = a.found;
  g.width = ds.GetRasterXSize();
  g.height = ds.GetRasterYSize();
  double t[6];
  const bool hasGrid = ds.GetGeoTransform(t) == CE_None;
  const OGRSpatialReference* gcpSystem = ds.GetGCPSpatialRef();
  const bool byControlPoints = !hasGrid && ds.GetGCPCount() >= kMinControlPoints;
  if (!hasGrid && !byControlPoints) {
    g.status = Status::kNone;
    if (ds.GetGCPCount() > 0) {
      g.detail = "it has " + std::to_string(ds.GetGCPCount()) + " control points, fewer than " +
                 std::to_string(kMinControlPoints);
      return a;
    }
    // A world file GDAL would have read for this image, but did not take.
    const bool jpeg = EQUAL(ds.GetDriver()->GetDescription(), "JPEG");
    for (const Sidecar& world : beside.files) {
      if (world.kind != SidecarKind::kWorldFile) continue;
      if (!jpeg && common::FoldAscii(world.path.extension().string()) == ".jpw") continue;
      g.status = Status::kBadSidecar;
      g.detail = world.path.string() + ": " + WorldFileProblem(world.path);
      break;
    }
    return a;
  }
  std::optional<OGRSpatialReference> srs;
  if (byControlPoints) {
    g.origin = Origin::kImage;
    for (int i = 0; i < ds.GetGCPCount(); ++i) {
      const GDAL_GCP& p = ds.GetGCPs()[i];
      for (const double v : {p.dfGCPPixel, p.dfGCPLine, p.dfGCPX, p.dfGCPY}) {
        if (!std::isfinite(v)) {
          g.status = Status::kOutOfRange;
          g.detail = "its control points hold numbers that are not finite";
          return a;
        }
      }
    }
    if (gcpSystem && !gcpSystem->IsEmpty()) srs = *gcpSystem;
  } else {
    g.origin = OriginOf(ds, t, beside, g.originFile);
    for (const double v : t) {
      if (!std::isfinite(v)) {
        g.status = Status::kOutOfRange;
        g.detail = "its grid holds numbers that are not finite";
        return a;
      }
    }
    if (const OGRSpatialReference* own = ds.GetSpatialRef(); own && !own->IsEmpty()) {
      srs = *own;
    } else {
      std::string problem;
      srs = SystemFromPrj(beside, problem);
      if (!srs && !problem.empty()) {
        g.status = Status::kBadSidecar;
        g.detail = problem;
        return a;
      }
    }
  }
  if (!srs) {
    g.status = Status::kNoSystem;
    return a;
  }
  srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  g.system = SystemName(*srs);
  a.wkt = WktOf(*srs);
  const OGRSpatialReference wgs = Wgs84();
  const bool northUp = hasGrid && t[2] == 0.0 && t[4] == 0.0 && t[1] > 0 && t[5] < 0;
  if (srs->IsGeographic() && northUp) {
    Corners c{t[3], t[0], t[3] + g.height * t[5], t[0] + g.width * t[1]};
    if (!srs->IsSameGeogCS(&wgs)) {
      // Another datum: the corners are carried over, the grid between them
      // stays linear (the shift differs across an image by far less than
      // a pixel of any map the handheld shows).
      std::unique_ptr<OGRCoordinateTransformation> to(OGRCreateCoordinateTransformation(&*srs, &wgs));
      double x[2] = {c.west, c.east};
      double y[2] = {c.north, c.south};
      if (!to || !to->Transform(2, x, y)) {
        g.status = Status::kUnknownSystem;
        g.detail = QuietErrors::Last();
        return a;
      }
      c = {y[0], x[0], y[1], x[1]};
    }
    g.corners = c;
    g.status = Status::kFound;
    if (std::string problem = CornersProblem(c); !problem.empty()) {
      g.status = Status::kOutOfRange;
      g.detail = std::move(problem);
    }
    return a;
  }
  if (!srs->IsGeographic() && !srs->IsProjected()) {
    g.status = Status::kUnknownSystem;
    g.detail = "neither a geographic nor a projected system";
    return a;
  }
  g.projected = srs->IsProjected();
  g.needsWarp = true;
  // Blending other samples would need a scaling no map asks for.
  if (GDALRasterBand* first = ds.GetRasterBand(1); first == nullptr || first->GetRasterDataType() != GDT_Byte) {
    g.status = Status::kUnsupportedPixels;
    g.detail = first == nullptr ? "it has no bands"
                                : std::string("its samples are ") + GDALGetDataTypeName(first->GetRasterDataType());
    return a;
  }
  g.status = Status::kFound;
  return a;
}

std::optional<Plan> PlanWarp(GDALDataset* src, const std::string& srcWkt, const std::optional<Corners>& area,
                             Status& status, std::string& detail, int& width, int& height) {
  const GenImgTransformer transformer(src, srcWkt, WktOf(Wgs84()));
  if (!transformer.Arg()) {
    status = Status::kUnknownSystem;
    detail = QuietErrors::Last();
    return std::nullopt;
  }
  // The footprint: the raster's outer edges, sampled closely enough that
  // what bulges between two samples is a small part of a pixel, and not
  // rounded to any grid (GDAL's own suggestion rounds its far edges to its
  // pixel, and so may cut the last half row).
  constexpr int kEdgeSamples = 200;
  const double sw = src->GetRasterXSize();
  const double sh = src->GetRasterYSize();
  std::vector<double> ex, ey;
  for (int i = 0; i <= kEdgeSamples; ++i) {
    const double f = static_cast<double>(i) / kEdgeSamples;
    for (const auto& [px, py] : {std::pair{sw * f, 0.0}, std::pair{sw * f, sh}, std::pair{0.0, sh * f}, std::pair{sw, sh * f}}) {
      ex.push_back(px);
      ey.push_back(py);
    }
  }
  std::vector<double> ez(ex.size(), 0.0);
  std::vector<int> eok(ex.size(), 0);
  GDALGenImgProjTransform(transformer.Arg(), FALSE, static_cast<int>(ex.size()), ex.data(), ey.data(), ez.data(),
                          eok.data());
  double extent[4] = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  int seen = 0;
  for (std::size_t i = 0; i < ex.size(); ++i) {
    if (!eok[i] || !std::isfinite(ex[i]) || !std::isfinite(ey[i])) continue;
    ++seen;
    extent[0] = std::min(extent[0], ex[i]);
    extent[1] = std::min(extent[1], ey[i]);
    extent[2] = std::max(extent[2], ex[i]);
    extent[3] = std::max(extent[3], ey[i]);
  }
  if (seen < 4) {
    status = Status::kUnknownSystem;
    detail = "its edges have no latitude and longitude";
    return std::nullopt;
  }
  // The source pixel at the centre, of the area when there is one.
  double cx = src->GetRasterXSize() / 2.0;
  double cy = src->GetRasterYSize() / 2.0;
  if (area) {
    double x = (std::max(area->west, extent[0]) + std::min(area->east, extent[2])) / 2.0;
    double y = (std::min(area->north, extent[3]) + std::max(area->south, extent[1])) / 2.0;
    double z = 0.0;
    int ok = 0;
    GDALGenImgProjTransform(transformer.Arg(), TRUE, 1, &x, &y, &z, &ok);
    if (ok && std::isfinite(x) && std::isfinite(y)) {
      cx = x;
      cy = y;
    }
  }
  double x[3] = {cx, cx + 1, cx};
  double y[3] = {cy, cy, cy + 1};
  double z[3] = {};
  int ok[3] = {};
  GDALGenImgProjTransform(transformer.Arg(), FALSE, 3, x, y, z, ok);
  const double cosLat = std::cos(y[0] * M_PI / 180.0);
  // One pixel to the right and one down, measured in degrees of longitude
  // and of latitude respectively, whatever the grid convergence turns them.
  const double xres = std::hypot(x[1] - x[0], (y[1] - y[0]) / cosLat);
  const double yres = std::hypot((x[2] - x[0]) * cosLat, y[2] - y[0]);
  if (!ok[0] || !ok[1] || !ok[2] || !(xres > 0) || !(yres > 0) || !std::isfinite(xres) || !std::isfinite(yres) ||
      !(cosLat > 0)) {
    status = Status::kUnknownSystem;
    detail = "the centre of the image has no latitude and longitude";
    return std::nullopt;
  }
  double west = extent[0];
  double south = extent[1];
  double east = extent[2];
  double north = extent[3];
  if (area) {
    west = std::max(west, area->west);
    south = std::max(south, area->south);
    east = std::min(east, area->east);
    north = std::min(north, area->north);
    if (!(west < east) || !(south < north)) {
      status = Status::kAreaOutside;
      char text[200];
      std::snprintf(text, sizeof text, "it covers %.6f,%.6f,%.6f,%.6f", extent[3], extent[0], extent[1], extent[2]);
      detail = text;
      return std::nullopt;
    }
  }
  const double across = std::ceil((east - west) / xres - 1e-6);
  const double down = std::ceil((north - south) / yres - 1e-6);
  if (!(across <= kMaxFramePixels) || !(down <= kMaxFramePixels)) {
    status = Status::kTooLarge;
    width = across < 2e9 ? static_cast<int>(across) : 2000000000;
    height = down < 2e9 ? static_cast<int>(down) : 2000000000;
    return std::nullopt;
  }
  Plan plan;
  plan.width = std::max(1, static_cast<int>(across));
  plan.height = std::max(1, static_cast<int>(down));
  plan.corners.west = west;
  plan.corners.north = north;
  plan.corners.east = west + plan.width * xres;
  plan.corners.south = north - plan.height * yres;
  const double transform[6] = {west, xres, 0.0, north, 0.0, -yres};
  std::memcpy(plan.transform, transform, sizeof transform);
  return plan;
}

namespace {

// Only the image formats the program's decoder reads: GDAL's other drivers
// would accept files the map then cannot decode.
DatasetPtr OpenImage(const fs::path& path, const Beside& beside) {
  static const char* const kDrivers[] = {"GTiff", "PNG", "JPEG", "BMP", "GIF", nullptr};
  return DatasetPtr(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, kDrivers, nullptr,
                                      beside.siblings.List()));
}

Georeference Read(const fs::path& given) {
  InitialiseGdal();
  const QuietErrors quiet;
  Georeference unread;
  unread.status = Status::kUnreadable;
  // A FIFO or a device is refused before anything waits on it.
  try {
    common::InputFile::Open(given);
  } catch (const common::FileError& e) {
    unread.detail = e.Reason();
    return unread;
  }
  // Absolute, so that no name is taken for one of GDAL's own prefixes
  // ("GTIFF_DIR:", "/vsi…" relative to nothing).
  const fs::path image = common::AbsolutePath(given);
  // Named as the caller named the image.
  const Beside beside = LookBeside(given);
  if (!beside.refusal.empty()) {
    unread.status = Status::kBadSidecar;
    unread.detail = beside.refusal;
    return unread;
  }
  DatasetPtr dataset = OpenImage(image, beside);
  if (!dataset) {
    unread.detail = QuietErrors::Last();
    return unread;
  }
  Analysis a = Analyse(*dataset, beside);
  Georeference& g = a.found;
  if (dataset->GetDriver()) g.driver = dataset->GetDriver()->GetDescription();
  if (g.status != Status::kFound || !g.needsWarp) return g;
  Status refused = Status::kUnknownSystem;
  int width = 0;
  int height = 0;
  const std::optional<Plan> plan = PlanWarp(dataset.get(), a.wkt, std::nullopt, refused, g.detail, width, height);
  if (!plan) {
    g.status = refused;
    g.width = width;
    g.height = height;
    return g;
  }
  g.corners = plan->corners;
  g.width = plan->width;
  g.height = plan->height;
  if (std::string problem = CornersProblem(g.corners); !problem.empty()) {
    g.status = Status::kOutOfRange;
    g.detail = std::move(problem);
  }
  return g;
}

std::unique_ptr<Dataset> Open(const DatasetRequest& request, DatasetInfo& info);

}  // namespace

// In gdal_dataset.cpp.
std::unique_ptr<Dataset> OpenRaster(const DatasetRequest& request, DatasetInfo& info);

namespace {

std::unique_ptr<Dataset> Open(const DatasetRequest& request, DatasetInfo& info) { return OpenRaster(request, info); }

const Module kModule{Read, Open};

}  // namespace
}  // namespace tessel::georef::gdal

extern "C" __attribute__((visibility("default"))) const tessel::georef::Module* tessel_georef_module_3(
    const tessel::georef::ModuleHost* host) {
  tessel::georef::gdal::host = host;
  return &tessel::georef::gdal::kModule;
}
