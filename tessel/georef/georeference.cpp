#include "tessel/georef/georeference.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <system_error>

#include "common/clean_exit.h"
#include "common/input_file.h"
#include "tessel/georef/gdal_module.h"

namespace tessel::georef {
namespace {

namespace fs = std::filesystem;

void Release(TemporaryFile& file) noexcept {
  common::ForgetOnExit(file.removeOnExit);
  if (file.folderFd >= 0) {
    // Named: the name goes, with the .aux.xml GDAL may have written beside it.
    const std::string name = file.path.filename().string();
    (void)::unlinkat(file.folderFd, name.c_str(), 0);
    (void)::unlinkat(file.folderFd, (name + ".aux.xml").c_str(), 0);
    ::close(file.folderFd);
  }
  // Unnamed, the file goes with its last descriptor; named, its lock does.
  if (file.fileFd >= 0) ::close(file.fileFd);
  file.fileFd = file.folderFd = file.removeOnExit = -1;
}

// The folder a warp writes to, and the name the user knows it by.
struct TemporaryFolder {
  fs::path path;
  std::string named;  // "/tmp", or "$TMPDIR (/x/y)"
};

TemporaryFolder TemporaryFolderFor(const fs::path& folder) {
  if (!folder.empty()) return {common::AbsolutePath(folder), folder.string()};
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir == nullptr || *tmpdir == 0) return {"/tmp", "/tmp"};
  return {common::AbsolutePath(tmpdir), std::string(tmpdir) + " (TMPDIR)"};
}

[[noreturn]] void FolderRefused(const TemporaryFolder& where, const std::string& why) {
  throw WarpError(Status::kWarpFailed, "cannot make the warped copy in " + where.named + ": " + why);
}

// A named warp file of a program that has ended (SIGKILL, a power cut) is
// removed: a live owner holds a lock on its file from the moment it made
// it, and a file younger than this is left alone, since its owner may be
// between making it and taking the lock.
constexpr std::int64_t kStaleSeconds = 60;

bool IsWarpFileName(const std::string& name) {
  const std::string prefix = kWarpFilePrefix;
  const std::string ending = kWarpFileEnding;
  return name.size() == prefix.size() + 6 + ending.size() && name.compare(0, prefix.size(), prefix) == 0 &&
         name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
}

void RemoveStaleWarpFiles(int folderFd, const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsWarpFileName(name)) continue;
    const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    struct stat named {};
    const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    const bool old = ours && ::time(nullptr) - st.st_mtime > kStaleSeconds;
    if (old && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == st.st_dev &&
        named.st_ino == st.st_ino) {
      (void)::unlinkat(folderFd, name.c_str(), 0);
      (void)::unlinkat(folderFd, (name + ".aux.xml").c_str(), 0);
    }
    ::close(fd);
  }
}

// A new, empty file of our own in the folder: unnamed where the file system
// allows it, else named to be recognised, locked, and registered so that a
// signal that stops the program removes it.
TemporaryFile MakeTemporaryFile(const fs::path& folder, common::TemporaryForm form) {
  const TemporaryFolder where = TemporaryFolderFor(folder);
  struct stat st {};
  if (::stat(where.path.c_str(), &st) != 0) FolderRefused(where, std::generic_category().message(errno));
  if (!S_ISDIR(st.st_mode)) FolderRefused(where, "not a folder");
  TemporaryFile file;
  file.folder = where.named;
  if (form == common::TemporaryForm::kUnnamed) {
    file.fileFd = ::open(where.path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file.fileFd >= 0) {
      file.path = "/proc/self/fd/" + std::to_string(file.fileFd);
      return file;
    }
    const int err = errno;
    // EISDIR and EINVAL: kernels and C libraries that do not know O_TMPFILE.
    if (err != EOPNOTSUPP && err != ENOTSUP && err != EISDIR && err != EINVAL) {
      FolderRefused(where, std::generic_category().message(err));
    }
  }
  file.folderFd = ::open(where.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (file.folderFd < 0) FolderRefused(where, std::generic_category().message(errno));
  RemoveStaleWarpFiles(file.folderFd, where.path);
  std::string name = (where.path / (std::string(kWarpFilePrefix) + "XXXXXX" + kWarpFileEnding)).string();
  {
    const common::TerminatingSignalsHeld held;
    const int fd = mkstemps(name.data(), static_cast<int>(std::strlen(kWarpFileEnding)));
    if (fd >= 0) {
      (void)::flock(fd, LOCK_EX);
      file.fileFd = fd;
      file.path = name;
      file.removeOnExit = common::RemoveOnExit(file.folderFd, file.path.filename().c_str());
      return file;
    }
  }
  const int error = errno;
  ::close(file.folderFd);
  FolderRefused(where, std::generic_category().message(error));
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

WarpedImage::WarpedImage(fs::path path, const Corners& corners, int width, int height, int fileFd, int folderFd,
                         int removeOnExit)
    : path_(std::move(path)),
      corners_(corners),
      width_(width),
      height_(height),
      fileFd_(fileFd),
      folderFd_(folderFd),
      removeOnExit_(removeOnExit) {}

WarpedImage::~WarpedImage() {
  TemporaryFile file{path_, {}, fileFd_, folderFd_, removeOnExit_};
  Release(file);
}

std::unique_ptr<WarpedImage> WarpToGeographic(const fs::path& image, const fs::path& folder,
                                              common::TemporaryForm form) {
  const Loaded& loaded = LoadModule();
  if (loaded.module == nullptr) throw WarpError(Status::kUnreadable, loaded.failure);
  WarpResult r = loaded.module->warp(image, folder, form);
  return std::make_unique<WarpedImage>(std::move(r.file.path), r.corners, r.width, r.height, r.file.fileFd,
                                       r.file.folderFd, r.file.removeOnExit);
}

}  // namespace tessel::georef
