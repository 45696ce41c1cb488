// The GDAL side of the georeference, built as the module the front loads
// (gdal_module.h).
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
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
// A .prj beside a world-file image is read only up to this size.
constexpr std::uint64_t kMaxPrjBytes = 1 << 20;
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

// Only the image formats the program's decoder reads: GDAL's other drivers
// would accept files the map then cannot decode.
DatasetPtr OpenImage(const fs::path& path) {
  static const char* const kDrivers[] = {"GTiff", "PNG", "JPEG", "BMP", "GIF", nullptr};
  return DatasetPtr(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, kDrivers, nullptr, nullptr));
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
// .prj beside the image.
std::optional<OGRSpatialReference> SystemFromPrj(const fs::path& image) {
  for (const char* ending : {".prj", ".PRJ"}) {
    fs::path prj = image;
    prj.replace_extension(ending);
    if (!common::IsRegularFile(prj)) continue;
    std::vector<std::uint8_t> bytes;
    try {
      bytes = common::ReadWholeFile(prj, kMaxPrjBytes);
    } catch (const std::exception&) {
      continue;
    }
    const std::string text(bytes.begin(), bytes.end());
    OGRSpatialReference srs;
    if (srs.SetFromUserInput(text.c_str(), OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS) == OGRERR_NONE) {
      return srs;
    }
  }
  return std::nullopt;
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

Opened Examine(const fs::path& image) {
  InitialiseGdal();
  Opened o;
  Georeference& g = o.found;
  g.status = Status::kUnreadable;
  // A FIFO or a device is refused before anything waits on it.
  try {
    common::InputFile::Open(image);
  } catch (const common::FileError& e) {
    g.detail = e.Reason();
    return o;
  }
  o.dataset = OpenImage(image);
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
    return o;
  }
  if (t[2] != 0.0 || t[4] != 0.0) {
    g.status = Status::kRotated;
    return o;
  }
  std::optional<OGRSpatialReference> srs;
  if (const OGRSpatialReference* own = ds.GetSpatialRef(); own && !own->IsEmpty()) {
    srs = *own;
  } else {
    srs = SystemFromPrj(image);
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
    return o;
  }
  if (!srs->IsGeographic() && !srs->IsProjected()) {
    g.status = Status::kUnknownSystem;
    g.detail = "neither a geographic nor a projected system";
    return o;
  }
  g.projected = srs->IsProjected();
  g.needsWarp = true;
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
  return o;
}

const ModuleHost* host = nullptr;

Georeference Read(const fs::path& image) {
  InitialiseGdal();
  const QuietErrors quiet;
  return Examine(image).found;
}

WarpResult Warp(const fs::path& image, const fs::path& folder) {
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
  if (first == nullptr || first->GetRasterDataType() != GDT_Byte) {
    throw WarpError(Status::kUnsupportedPixels, "only images of 8-bit samples are warped");
  }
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

  TemporaryFile file = host->makeTemporaryFile(folder);
  const fs::path path = file.path;
  auto fail = [&](Status status, std::string detail) {
    host->release(file);
    return WarpError(status, detail.empty() ? QuietErrors::Last() : std::move(detail));
  };
  GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
  CPLStringList create;
  create.SetNameValue("INTERLEAVE", "PIXEL");
  if (bands == 3) create.SetNameValue("PHOTOMETRIC", "RGB");
  DatasetPtr target(gtiff ? gtiff->Create(path.c_str(), plan.width, plan.height, bands, GDT_Byte, create.List())
                          : nullptr);
  if (!target) throw fail(Status::kUnreadable, "");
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
  if (result != CE_None || CPLGetLastErrorType() >= CE_Failure) throw fail(Status::kUnreadable, "");
  return WarpResult{file, plan.corners, plan.width, plan.height};
}

const Module kModule{Read, Warp};

}  // namespace
}  // namespace tessel::georef

extern "C" __attribute__((visibility("default"))) const tessel::georef::Module* tessel_georef_module_1(
    const tessel::georef::ModuleHost* host) {
  tessel::georef::host = host;
  return &tessel::georef::kModule;
}
