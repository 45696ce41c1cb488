#include "tessel/georef/georeference.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <system_error>

#include "common/clean_exit.h"
#include "tessel/georef/gdal_module.h"

namespace tessel::georef {
namespace {

namespace fs = std::filesystem;

void Release(TemporaryFile& file) noexcept {
  common::ForgetOnExit(file.removeOnExit);
  std::error_code ec;
  fs::remove(file.path, ec);
  fs::remove(fs::path(file.path.string() + ".aux.xml"), ec);
  if (file.folderFd >= 0) ::close(file.folderFd);
  file.folderFd = file.removeOnExit = -1;
}

// A new, empty file of our own in the folder, named to be recognised, and
// registered so that a signal that stops the program removes it.
TemporaryFile MakeTemporaryFile(const fs::path& folder) {
  std::error_code ec;
  fs::path where = folder.empty() ? fs::temp_directory_path(ec) : folder;
  where = fs::absolute(where, ec);
  TemporaryFile file;
  file.folderFd = ::open(where.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (file.folderFd < 0) {
    throw WarpError(Status::kUnreadable,
                    "cannot open the temporary folder " + where.string() + ": " + std::generic_category().message(errno));
  }
  std::string name = (where / "tessel-warp-XXXXXX.tif").string();
  {
    const common::TerminatingSignalsHeld held;
    const int fd = mkstemps(name.data(), 4);
    if (fd >= 0) {
      ::close(fd);
      file.path = name;
      file.removeOnExit = common::RemoveOnExit(file.folderFd, file.path.filename().c_str());
      return file;
    }
  }
  const int error = errno;
  ::close(file.folderFd);
  throw WarpError(Status::kUnreadable,
                  "cannot make a temporary file in " + where.string() + ": " + std::generic_category().message(error));
}

const ModuleHost kHost{MakeTemporaryFile, Release};

struct Loaded {
  const Module* module = nullptr;
  std::string failure;  // why there is none
};

// The module is looked for only where the program's own installation put
// it, beside the program's folder, never on a search path.
const Loaded& LoadModule() {
  static const Loaded loaded = [] {
    Loaded l;
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
      l.failure = "the georeference module cannot be found: " + ec.message();
      return l;
    }
    const fs::path path = (program.parent_path() / TESSEL_GEOREF_MODULE).lexically_normal();
    // Kept loaded to the end: GDAL's own state lives in it.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      l.failure = "the georeference module cannot be loaded: " + std::string(why ? why : path.string());
      return l;
    }
    const auto entry = reinterpret_cast<ModuleEntry>(::dlsym(handle, kModuleEntry));
    l.module = entry ? entry(&kHost) : nullptr;
    if (l.module == nullptr) l.failure = "the georeference module " + path.string() + " does not fit this program";
    return l;
  }();
  return loaded;
}

}  // namespace

Georeference ReadGeoreference(const fs::path& image) {
  const Loaded& loaded = LoadModule();
  if (loaded.module == nullptr) {
    Georeference g;
    g.status = Status::kUnreadable;
    g.detail = loaded.failure;
    return g;
  }
  return loaded.module->read(image);
}

WarpedImage::WarpedImage(fs::path path, const Corners& corners, int width, int height, int folderFd,
                         int removeOnExit)
    : path_(std::move(path)),
      corners_(corners),
      width_(width),
      height_(height),
      folderFd_(folderFd),
      removeOnExit_(removeOnExit) {}

WarpedImage::~WarpedImage() {
  TemporaryFile file{path_, folderFd_, removeOnExit_};
  Release(file);
}

std::unique_ptr<WarpedImage> WarpToGeographic(const fs::path& image, const fs::path& folder) {
  const Loaded& loaded = LoadModule();
  if (loaded.module == nullptr) throw WarpError(Status::kUnreadable, loaded.failure);
  WarpResult r = loaded.module->warp(image, folder);
  return std::make_unique<WarpedImage>(std::move(r.file.path), r.corners, r.width, r.height, r.file.folderFd,
                                       r.file.removeOnExit);
}

}  // namespace tessel::georef
