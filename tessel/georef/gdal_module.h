#pragma once
// Between the georeference front, linked into the programs, and the module
// that holds the GDAL side, loaded on the first call that needs it: GDAL
// brings some 110 libraries whose linking would cost every start of a
// program tens of milliseconds, and most runs never read a georeference.
//
// The module keeps no state of the programs: the temporary file of a warp
// is made and registered for removal on a signal by the programs' own clean
// exit, through the host functions given to the module as it is loaded.

#include <filesystem>
#include <string>

#include "common/safe_output_file.h"
#include "tessel/georef/georeference.h"

namespace tessel::georef {

// Unnamed, path is /proc/self/fd/<fileFd> and the file goes with that
// descriptor; named, it is path in the folder open as folderFd, locked through
// fileFd while it lives and registered for removal on a signal.
struct TemporaryFile {
  std::filesystem::path path;
  std::string folder;  // its folder as the user knows it: "/tmp", "/x (TMPDIR)"
  int fileFd = -1;
  int folderFd = -1;
  int removeOnExit = -1;
};

struct ModuleHost {
  // A new, empty file of our own in the folder (the system's temporary
  // folder when empty); throws WarpError.
  TemporaryFile (*makeTemporaryFile)(const std::filesystem::path& folder, common::TemporaryForm form);
  // Removes it and ends the registration.
  void (*release)(TemporaryFile& file) noexcept;
};

struct WarpResult {
  TemporaryFile file;
  Corners corners;
  int width = 0;
  int height = 0;
};

struct Module {
  Georeference (*read)(const std::filesystem::path& image);
  // Throws WarpError; the temporary file is released on the way out.
  WarpResult (*warp)(const std::filesystem::path& image, const std::filesystem::path& folder,
                     common::TemporaryForm form);
};

// The module's one exported function; a changed interface takes a new name.
inline constexpr const char* kModuleEntry = "tessel_georef_module_2";
using ModuleEntry = const Module* (*)(const ModuleHost* host);

}  // namespace tessel::georef
