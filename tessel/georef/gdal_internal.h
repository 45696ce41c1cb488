#pragma once
// What the module's parts share: GDAL set up once, its messages kept from
// the terminal, the files beside a raster checked before GDAL sees them, and
// where a raster lies and what grid it takes in latitude/longitude.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include "tessel/georef/gdal_module.h"
#include "tessel/georef/georeference.h"

namespace tessel::georef::gdal {

// The program's host functions, given as the module is loaded.
extern const ModuleHost* host;

void InitialiseGdal();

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

// What lies beside a raster and may be read with it. GDAL looks for its
// files beside a raster by name and opens whatever it finds: a FIFO there
// would stop it for ever, a device or a folder fail in its own words, a
// large file cost its size in memory. So the folder is looked at first and
// GDAL is told which files it holds (its sibling list, which it then trusts
// instead of looking itself): only these names, each checked to be a
// regular file (of at most kMaxSidecarBytes where GDAL reads it whole).
enum class SidecarKind { kWorldFile, kAuxXml, kAux, kTab, kPrj, kOverview, kMask, kDatabaseJournal };

struct Sidecar {
  std::filesystem::path path;
  SidecarKind kind;
};

struct Beside {
  std::vector<Sidecar> files;  // present and checked
  CPLStringList siblings;      // their names and the raster's own, for GDAL
  std::string refusal;         // the file that cannot be read with the raster, and why
  std::filesystem::path refused;

  const Sidecar* Find(SidecarKind kind) const;
};

Beside LookBeside(const std::filesystem::path& raster);

OGRSpatialReference Wgs84();
std::string WktOf(const OGRSpatialReference& srs);
std::string SystemName(const OGRSpatialReference& srs);

// Where a raster lies: its georeference as the map sees it, and what the
// warp needs to know of its own system.
struct Analysis {
  // status, system, projected, needsWarp, origin; the corners and size of
  // the raster itself when it needs no warp.
  Georeference found;
  std::string wkt;  // of the raster's own system (of its control points)
};
Analysis Analyse(GDALDataset& ds, const Beside& beside);

// The latitude/longitude grid of a raster that is warped: the extent GDAL
// finds along its edges (cut to the area when there is one), and a pixel
// size that keeps the ground size of a source pixel at the centre (of the
// area) in both directions.
struct Plan {
  double transform[6] = {};
  int width = 0;
  int height = 0;
  Corners corners;
};
// The plan, or status and detail say why there is none (kTooLarge with the
// size it would have had in width and height).
std::optional<Plan> PlanWarp(GDALDataset* src, const std::string& srcWkt, const std::optional<Corners>& area,
                             Status& status, std::string& detail, int& width, int& height);

}  // namespace tessel::georef::gdal
