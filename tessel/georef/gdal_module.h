#pragma once
// Between the georeference front, linked into the programs, and the module
// that holds the GDAL side, loaded on the first call that needs it: GDAL
// brings some 110 libraries whose linking would cost every start of a
// program tens of milliseconds, and most runs never read a georeference.
//
// The module keeps no state of the programs: what it needs of them (whether
// a stop was asked for) comes through the host functions given to it as it
// is loaded. The datasets it opens are objects of its own, reached through
// their virtual functions.

#include <filesystem>
#include <memory>

#include "tessel/georef/georeference.h"
#include "tessel/georef/raster_dataset.h"

namespace tessel::georef {

struct ModuleHost {
  // A stop was asked for (Ctrl-C in tessel-cli): a long read ends.
  bool (*stopRequested)() noexcept;
};

struct Module {
  Georeference (*read)(const std::filesystem::path& image);
  // The dataset, or null with info saying why.
  std::unique_ptr<Dataset> (*open)(const DatasetRequest& request, DatasetInfo& info);
};

// The module's one exported function; a changed interface takes a new name.
inline constexpr const char* kModuleEntry = "tessel_georef_module_3";
using ModuleEntry = const Module* (*)(const ModuleHost* host);

}  // namespace tessel::georef
