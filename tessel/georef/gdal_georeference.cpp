// The GDAL side of the georeference, built as the module the front loads
// (gdal_module.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal_alg.h>
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <gdalwarper.h>
#include <ogr_spatialref.h>

#include "common/case_insensitive_lookup.h"
#include "common/file_error.h"
#include "common/input_file.h"
#include "imaging/bitmap.h"
#include "tessel/georef/gdal_module.h"

namespace tessel::georef {
namespace {

namespace fs = std::filesystem;

// The warper's working memory for one piece; the result goes to the file
// piece by piece, so this and the block cache below are all it holds.
constexpr double kWarpMemoryLimit = 32.0 * 1024 * 1024;
// What one output pixel of a band costs the warper per sample: its own byte,
// the source's beside it and the masks and sums of the kernel.
constexpr double kBandBytesPerPixel = 4.0;
constexpr int kMinBandRows = 16;
// GDAL's block cache would otherwise grow to a twentieth of the machine's
// memory while the warped file is written. Twice a piece: the source rows
// of one band stay in it while the band is warped.
constexpr GIntBig kBlockCacheBytes = GIntBig{64} << 20;
// The approximation of the projection along each output row, in output
// pixels: the warper's own default, far below what the eye or the map sees.
constexpr double kMaxTransformError = 0.125;
// Outside the source, the warped raster is white: the paper of a map, and
// no solid block of ink when the map is made monochrome.
constexpr const char* kOutsideValue = "255";
// Threads of the warp: enough for the wizard not to keep the user waiting,
// few enough to leave the machine to others.
constexpr unsigned kWarpThreads = 4;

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
    GDALAllRegister();
    if (GDALGetCacheMax64() > kBlockCacheBytes) GDALSetCacheMax64(kBlockCacheBytes);
  });
}

// GDAL's messages go to the caller as the detail of a refusal, not to the
// terminal.
class QuietErrors {
 public:
  QuietErrors() {
    CPLPushErrorHandler(CPLQuietErrorHandler);
    CPLErrorReset();
  }
  ~QuietErrors() { CPLPopErrorHandler(); }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;
  static std::string Last() { return CPLGetLastErrorMsg(); }
};

struct DatasetCloser {
  void operator()(GDALDataset* d) const { GDALClose(GDALDataset::ToHandle(d)); }
};
using DatasetPtr = std::unique_ptr<GDALDataset, DatasetCloser>;

// What lies beside an image and may be read with it. GDAL looks for its
// files beside an image by name and opens whatever it finds: a FIFO there
// would stop it for ever, a device or a folder fail in its own words, a
// large file cost its size in memory. So the folder is looked at first and
// GDAL is told which files it holds (its sibling list, which it then trusts
// instead of looking itself): only these names, each checked to be a
// regular file of at most kMaxSidecarBytes.
enum class SidecarKind { kWorldFile, kAuxXml, kAux, kTab, kPrj };

struct Sidecar {
  fs::path path;
  SidecarKind kind;
};

struct Beside {
  std::vector<Sidecar> files;  // present and checked
  CPLStringList siblings;      // their names and the image's own, for GDAL
  std::string refusal;         // the file that cannot be read with the image, and why
  fs::path refused;

  const Sidecar* Find(SidecarKind kind) const {
    for (const Sidecar& s : files) {
      if (s.kind == kind) return &s;
    }
    return nullptr;
  }
};

// The names GDAL asks for beside "name.ext", each the image's name or its
// stem followed by an ending: the world files of every driver (.pgw, .pngw,
// .jgw, .jpgw, .jpw, .tfw, .tifw, .bpw, .bmpw, .gfw, .gifw, .wld), GDAL's own
// .aux.xml, an ERDAS .aux (after the name with or without its ending), a
// MapInfo .tab; and the .prj that is read here for a world file.
struct SidecarName {
  bool afterWholeName;  // after "name.ext" rather than "name"
  std::string ending;   // in lower case
  SidecarKind kind;
};

std::vector<SidecarName> SidecarNames(const fs::path& image) {
  std::string ext = common::FoldAscii(image.extension().string());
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

Beside LookBeside(const fs::path& image) {
  Beside beside;
  beside.siblings.AddString(image.filename().c_str());
  const fs::path folder = image.parent_path();
  const std::string name = image.filename().string();
  const std::string stem = image.stem().string();
  const std::vector<SidecarName> wanted = SidecarNames(image);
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
      if (file.Size() > kMaxSidecarBytes) {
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
    // The .prj is read here, never by GDAL.
    if (kind != SidecarKind::kPrj) beside.siblings.AddString(onDisk.c_str());
  }
  return beside;
}

// Only the image formats the program's decoder reads: GDAL's other drivers
// would accept files the map then cannot decode.
DatasetPtr OpenImage(const fs::path& path, const Beside& beside) {
  static const char* const kDrivers[] = {"GTiff", "PNG", "JPEG", "BMP", "GIF", nullptr};
  return DatasetPtr(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, kDrivers, nullptr,
                                      beside.siblings.List()));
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

std::string SystemName(const OGRSpatialReference& srs) {
  std::string name = srs.GetName() ? srs.GetName() : "unnamed system";
  const char* authority = srs.GetAuthorityName(nullptr);
  const char* code = srs.GetAuthorityCode(nullptr);
  if (authority && code) name += std::string(" (") + authority + ":" + code + ")";
  return name;
}

struct Plan {
  double transform[6] = {};
  int width = 0;
  int height = 0;
  Corners corners;
};

class GenImgTransformer {
 public:
  GenImgTransformer(GDALDataset* src, GDALDataset* dst, const std::string& srcWkt, const std::string& dstWkt) {
    CPLStringList options;
    options.SetNameValue("SRC_SRS", srcWkt.c_str());
    options.SetNameValue("DST_SRS", dstWkt.c_str());
    arg_ = GDALCreateGenImgProjTransformer2(GDALDataset::ToHandle(src), dst ? GDALDataset::ToHandle(dst) : nullptr,
                                            options.List());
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

// The latitude/longitude grid of the warp: the extent GDAL finds along the
// image's edges, and a pixel size that keeps the ground size of a pixel at
// the image's centre in both directions.
std::optional<Plan> PlanWarp(GDALDataset* src, const std::string& srcWkt, Status& status, std::string& detail) {
  const GenImgTransformer transformer(src, nullptr, srcWkt, WktOf(Wgs84()));
  if (!transformer.Arg()) {
    status = Status::kUnknownSystem;
    detail = QuietErrors::Last();
    return std::nullopt;
  }
  double suggested[6];
  int pixels = 0;
  int lines = 0;
  double extent[4];
  if (GDALSuggestedWarpOutput2(GDALDataset::ToHandle(src), GDALGenImgProjTransform, transformer.Arg(), suggested,
                               &pixels, &lines, extent, 0) != CE_None) {
    status = Status::kUnknownSystem;
    detail = QuietErrors::Last();
    return std::nullopt;
  }
  const double cx = src->GetRasterXSize() / 2.0;
  const double cy = src->GetRasterYSize() / 2.0;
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
  const double across = std::ceil((extent[2] - extent[0]) / xres - 1e-6);
  const double down = std::ceil((extent[3] - extent[1]) / yres - 1e-6);
  if (!(across <= static_cast<double>(imaging::Bitmap::kMaxDimension)) ||
      !(down <= static_cast<double>(imaging::Bitmap::kMaxDimension)) ||
      imaging::Bitmap::BytesNeeded(static_cast<std::int64_t>(across), static_cast<std::int64_t>(down), 24) == 0) {
    status = Status::kTooLarge;
    return std::nullopt;
  }
  Plan plan;
  plan.width = std::max(1, static_cast<int>(across));
  plan.height = std::max(1, static_cast<int>(down));
  plan.corners.west = extent[0];
  plan.corners.north = extent[3];
  plan.corners.east = extent[0] + plan.width * xres;
  plan.corners.south = extent[3] - plan.height * yres;
  const double transform[6] = {extent[0], xres, 0.0, extent[3], 0.0, -yres};
  std::memcpy(plan.transform, transform, sizeof transform);
  return plan;
}

// An open image with what it says about its place.
struct Opened {
  DatasetPtr dataset;
  Georeference found;
  std::string wkt;  // of the image's own system
  std::optional<Plan> plan;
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

Opened Examine(const fs::path& given) {
  InitialiseGdal();
  Opened o;
  Georeference& g = o.found;
  g.status = Status::kUnreadable;
  // A FIFO or a device is refused before anything waits on it.
  try {
    common::InputFile::Open(given);
  } catch (const common::FileError& e) {
    g.detail = e.Reason();
    return o;
  }
  // Absolute, so that no name is taken for one of GDAL's own prefixes
  // ("GTIFF_DIR:", "/vsi…" relative to nothing).
  const fs::path image = common::AbsolutePath(given);
  // Named as the caller named the image.
  const Beside beside = LookBeside(given);
  if (!beside.refusal.empty()) {
    g.status = Status::kBadSidecar;
    g.detail = beside.refusal;
    return o;
  }
  o.dataset = OpenImage(image, beside);
  if (!o.dataset) {
    g.detail = QuietErrors::Last();
    return o;
  }
  GDALDataset& ds = *o.dataset;
  g.width = ds.GetRasterXSize();
  g.height = ds.GetRasterYSize();
  double t[6];
  if (ds.GetGeoTransform(t) != CE_None) {
    g.status = Status::kNone;
    // A world file GDAL would have read for this image, but did not take.
    const bool jpeg = EQUAL(ds.GetDriver()->GetDescription(), "JPEG");
    for (const Sidecar& world : beside.files) {
      if (world.kind != SidecarKind::kWorldFile) continue;
      if (!jpeg && common::FoldAscii(world.path.extension().string()) == ".jpw") continue;
      g.status = Status::kBadSidecar;
      g.detail = world.path.string() + ": " + WorldFileProblem(world.path);
      break;
    }
    return o;
  }
  g.origin = OriginOf(ds, t, beside, g.originFile);
  for (const double v : t) {
    if (!std::isfinite(v)) {
      g.status = Status::kOutOfRange;
      g.detail = "its grid holds numbers that are not finite";
      return o;
    }
  }
  if (t[2] != 0.0 || t[4] != 0.0) {
    g.status = Status::kRotated;
    return o;
  }
  std::optional<OGRSpatialReference> srs;
  if (const OGRSpatialReference* own = ds.GetSpatialRef(); own && !own->IsEmpty()) {
    srs = *own;
  } else {
    std::string problem;
    srs = SystemFromPrj(beside, problem);
    if (!srs && !problem.empty()) {
      g.status = Status::kBadSidecar;
      g.detail = problem;
      return o;
    }
  }
  if (!srs) {
    g.status = Status::kNoSystem;
    return o;
  }
  srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  g.system = SystemName(*srs);
  o.wkt = WktOf(*srs);
  const OGRSpatialReference wgs = Wgs84();
  const bool northUp = t[1] > 0 && t[5] < 0;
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
        return o;
      }
      c = {y[0], x[0], y[1], x[1]};
    }
    g.corners = c;
    g.status = Status::kFound;
    if (std::string problem = CornersProblem(c); !problem.empty()) {
      g.status = Status::kOutOfRange;
      g.detail = std::move(problem);
    }
    return o;
  }
  if (!srs->IsGeographic() && !srs->IsProjected()) {
    g.status = Status::kUnknownSystem;
    g.detail = "neither a geographic nor a projected system";
    return o;
  }
  g.projected = srs->IsProjected();
  g.needsWarp = true;
  // Blending other samples would need a scaling no map asks for.
  if (GDALRasterBand* first = ds.GetRasterBand(1); first == nullptr || first->GetRasterDataType() != GDT_Byte) {
    g.status = Status::kUnsupportedPixels;
    g.detail = first == nullptr ? "it has no bands"
                                : std::string("its samples are ") + GDALGetDataTypeName(first->GetRasterDataType());
    return o;
  }
  Status refused = Status::kUnknownSystem;
  o.plan = PlanWarp(o.dataset.get(), o.wkt, refused, g.detail);
  if (!o.plan) {
    g.status = refused;
    return o;
  }
  g.corners = o.plan->corners;
  g.width = o.plan->width;
  g.height = o.plan->height;
  g.status = Status::kFound;
  if (std::string problem = CornersProblem(g.corners); !problem.empty()) {
    g.status = Status::kOutOfRange;
    g.detail = std::move(problem);
  }
  return o;
}

const ModuleHost* host = nullptr;

Georeference Read(const fs::path& image) {
  InitialiseGdal();
  const QuietErrors quiet;
  return Examine(image).found;
}

std::string SizeText(std::uint64_t bytes) {
  char text[32];
  if (bytes < (1 << 20)) {
    std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / (1 << 10));
  } else {
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
  }
  return text;
}

// GDAL's message of a failed write, without the name of its function that
// some of them start with ("_tiffWriteProc:No space left on device").
std::string WriteFailure() {
  std::string message = QuietErrors::Last();
  const std::size_t colon = message.find(':');
  if (colon != std::string::npos && colon > 0 &&
      std::all_of(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(colon),
                  [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; })) {
    message.erase(0, colon + 1);
    while (!message.empty() && message.front() == ' ') message.erase(0, 1);
  }
  return message.empty() ? "the write failed" : message;
}

WarpResult Warp(const fs::path& image, const fs::path& folder, common::TemporaryForm form) {
  InitialiseGdal();
  const QuietErrors quiet;
  Opened o = Examine(image);
  if (o.found.status != Status::kFound) throw WarpError(o.found.status, o.found.detail);
  if (!o.plan) {
    Status refused = Status::kUnknownSystem;
    std::string detail;
    o.plan = PlanWarp(o.dataset.get(), o.wkt, refused, detail);
    if (!o.plan) throw WarpError(refused, detail);
  }
  const Plan& plan = *o.plan;
  GDALDataset* source = o.dataset.get();
  GDALRasterBand* first = source->GetRasterBand(1);
  // Palette indices would be blended into other indices: the colours are
  // spelled out first, in a virtual copy that costs no memory.
  DatasetPtr expanded;
  if (first->GetColorInterpretation() == GCI_PaletteIndex) {
    const char* const args[] = {"-of", "VRT", "-expand", "rgb", nullptr};
    GDALTranslateOptions* options = GDALTranslateOptionsNew(const_cast<char**>(args), nullptr);
    expanded.reset(GDALDataset::FromHandle(GDALTranslate("", GDALDataset::ToHandle(source), options, nullptr)));
    GDALTranslateOptionsFree(options);
    if (!expanded) throw WarpError(Status::kUnsupportedPixels, QuietErrors::Last());
    source = expanded.get();
  }
  // Colour or gray; an alpha band is left behind.
  const int bands = source->GetRasterCount() >= 3 ? 3 : 1;

  TemporaryFile file = host->makeTemporaryFile(folder, form);
  const fs::path path = file.path;
  auto fail = [&](Status status, std::string detail) {
    host->release(file);
    return WarpError(status, detail.empty() ? QuietErrors::Last() : std::move(detail));
  };
  // A folder without room for the copy is told before the warp runs, not
  // after it has filled the folder.
  const std::uint64_t needed = std::uint64_t(plan.width) * std::uint64_t(plan.height) * std::uint64_t(bands);
  struct statvfs room {};
  if (::fstatvfs(file.fileFd, &room) == 0 && std::uint64_t(room.f_bavail) * room.f_frsize < needed) {
    throw fail(Status::kWarpFailed, "cannot make the warped copy in " + file.folder + ": it needs " +
                                        SizeText(needed) + ", " +
                                        SizeText(std::uint64_t(room.f_bavail) * room.f_frsize) + " are free");
  }
  GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
  CPLStringList create;
  create.SetNameValue("INTERLEAVE", "PIXEL");
  if (bands == 3) create.SetNameValue("PHOTOMETRIC", "RGB");
  DatasetPtr target(gtiff ? gtiff->Create(path.c_str(), plan.width, plan.height, bands, GDT_Byte, create.List())
                          : nullptr);
  if (!target) throw fail(Status::kWarpFailed, "cannot make the warped copy in " + file.folder + ": " + WriteFailure());
  double transform[6];
  std::memcpy(transform, plan.transform, sizeof transform);
  const OGRSpatialReference wgs = Wgs84();
  target->SetGeoTransform(transform);
  target->SetSpatialRef(&wgs);

  const GenImgTransformer transformer(source, target.get(), o.wkt, WktOf(wgs));
  if (!transformer.Arg()) throw fail(Status::kUnknownSystem, "");
  void* approx = GDALCreateApproxTransformer(GDALGenImgProjTransform, transformer.Arg(), kMaxTransformError);
  GDALWarpOptions* options = GDALCreateWarpOptions();
  options->hSrcDS = GDALDataset::ToHandle(source);
  options->hDstDS = GDALDataset::ToHandle(target.get());
  options->nBandCount = bands;
  options->panSrcBands = static_cast<int*>(CPLMalloc(sizeof(int) * bands));
  options->panDstBands = static_cast<int*>(CPLMalloc(sizeof(int) * bands));
  for (int i = 0; i < bands; ++i) options->panSrcBands[i] = options->panDstBands[i] = i + 1;
  options->eResampleAlg = GRA_Bilinear;
  options->dfWarpMemoryLimit = kWarpMemoryLimit;
  options->pfnTransformer = GDALApproxTransform;
  options->pTransformerArg = approx;
  options->papszWarpOptions = CSLSetNameValue(options->papszWarpOptions, "INIT_DEST", kOutsideValue);
  // The rows of each piece are shared among a few threads; the piece, and
  // so the memory, stays the same.
  const std::string threads = std::to_string(std::clamp(std::thread::hardware_concurrency(), 1u, kWarpThreads));
  options->papszWarpOptions = CSLSetNameValue(options->papszWarpOptions, "NUM_THREADS", threads.c_str());
  CPLErr result = CE_Failure;
  // Only what goes wrong from here on fails the warp.
  CPLErrorReset();
  {
    // Bands of whole rows, each small enough to be one piece of the warper:
    // left to itself, the warper cuts a raster wider than tall into
    // columns, and each column reads the source's full-width rows again
    // through the block cache, which then holds none of them long enough.
    const int rows = std::max(kMinBandRows, static_cast<int>(kWarpMemoryLimit / (kBandBytesPerPixel * bands) /
                                                             std::max(1, plan.width)));
    GDALWarpOperation operation;
    if (operation.Initialize(options) == CE_None) {
      result = CE_None;
      for (int top = 0; top < plan.height && result == CE_None; top += rows) {
        result = operation.ChunkAndWarpImage(0, top, plan.width, std::min(rows, plan.height - top));
      }
    }
  }
  GDALDestroyWarpOptions(options);
  GDALDestroyApproxTransformer(approx);
  if (result == CE_None) target->FlushCache(true);
  target.reset();
  if (result != CE_None || CPLGetLastErrorType() >= CE_Failure) {
    throw fail(Status::kWarpFailed, "cannot write the warped copy in " + file.folder + ": " + WriteFailure());
  }
  return WarpResult{file, plan.corners, plan.width, plan.height};
}

const Module kModule{Read, Warp};

}  // namespace
}  // namespace tessel::georef

extern "C" __attribute__((visibility("default"))) const tessel::georef::Module* tessel_georef_module_2(
    const tessel::georef::ModuleHost* host) {
  tessel::georef::host = host;
  return &tessel::georef::kModule;
}
