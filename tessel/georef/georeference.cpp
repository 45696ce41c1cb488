/*
 * Passes georeference reads and dataset opens on to a module loaded with dlopen, and answers
 * questions about file names, tile addresses and the cache folder without it. LoadModule runs the
 * load once and keeps either the module's function table or a failure text. Both entry points
 * check that result first and turn a failed load into kUnreadable with the text as detail.
 */
#include "tessel/georef/georeference.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "common/case_insensitive_lookup.h"
#include "common/stop_request.h"
#include "tessel/georef/gdal_module.h"
#include "tessel/georef/raster_dataset.h"
#include "tessel/map/raster_endings.h"

namespace tessel::georef {
namespace {

namespace fs = std::filesystem;

// The module receives the address of this object, so it has static storage rather than living
// inside LoadModule.
const ModuleHost kHost{common::StopRequested};

// Either module is set and failure is empty, or module is null and failure holds the text for the
// caller.
struct Loaded {
  const Module* module = nullptr;
  std::string failure;  // why there is none
};

// The module is looked for only where the program's own installation put
// it, beside the program's folder, never on a search path.
const Loaded& LoadModule() {
  // A static local is initialised once even when several threads arrive together. A failure is
  // kept as well, so later calls do not try the load again.
  static const Loaded loaded = [] {
    Loaded l;
    std::error_code ec;
    // The link gives the path of the running executable itself, so a start through a symbolic link
    // still finds the installed module.
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
      l.failure = "the georeference module cannot be found: " + ec.message();
      return l;
    }
    const fs::path path = (program.parent_path() / TESSEL_GEOREF_MODULE).lexically_normal();
    // Kept loaded to the end: GDAL's own state lives in it.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      // dlerror may return null, and a std::string must not be built from null; the path stands in
      // then.
      const char* why = ::dlerror();
      l.failure = "the georeference module cannot be loaded: " + std::string(why ? why : path.string());
      return l;
    }
    const auto entry = reinterpret_cast<ModuleEntry>(::dlsym(handle, kModuleEntry));
    // A missing entry symbol and an entry that returns null end in the same refusal.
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

// The module fills info through the reference, so a null dataset still comes back with its reason.
OpenedDataset OpenDataset(const DatasetRequest& request) {
  OpenedDataset opened;
  const Loaded& loaded = LoadModule();
  if (loaded.module == nullptr) {
    opened.info.status = Status::kUnreadable;
    opened.info.detail = loaded.failure;
    return opened;
  }
  opened.dataset = loaded.module->open(request, opened.info);
  return opened;
}

bool IsDatasetFile(const fs::path& file) { return IsRasterName(file.filename().string()); }

std::string TileUrlProblem(const std::string& url) {
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
    return "the tile address must start with http:// or https://";
  }
  for (const char c : url) {
    // Where char is signed, UTF-8 bytes above 0x7F would be negative and count as control
    // characters.
    const auto u = static_cast<unsigned char>(c);
    if (u <= ' ' || u == 0x7F) return "the tile address holds a space or a control character";
    if (c == '"' || c == '<' || c == '>' || c == '\\') return std::string("the tile address holds '") + c + "'";
  }
  if (url.find('$') != std::string::npos) return "the tile address holds '$'";
  // Every placeholder is one of ours.
  for (std::size_t at = url.find('{'); at != std::string::npos; at = url.find('{', at + 1)) {
    const std::size_t end = url.find('}', at);
    if (end == std::string::npos) return "the tile address has a '{' without its '}'";
    const std::string name = url.substr(at, end - at + 1);
    if (name != "{z}" && name != "{x}" && name != "{y}" && name != "{-y}") {
      return "the tile address names " + name + "; it may name {z}, {x} and {y} (or {-y})";
    }
  }
  if (url.find('}') != std::string::npos && url.find('{') == std::string::npos) return "the tile address has a '}' without its '{'";
  // "{y}" does not match inside "{-y}", since the brace must stand right before the y, so the two
  // flags are independent.
  const bool y = url.find("{y}") != std::string::npos;
  const bool minusY = url.find("{-y}") != std::string::npos;
  if (url.find("{z}") == std::string::npos || url.find("{x}") == std::string::npos || (!y && !minusY)) {
    return "the tile address must name {z}, {x} and {y} (or {-y})";
  }
  if (y && minusY) return "the tile address names both {y} and {-y}";
  return {};
}

fs::path DefaultTileCacheFolder() {
  // The XDG base directories: a relative value is to be ignored.
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/') {
    return fs::path(cache) / "Tessel" / "tiles";
  }
  // With HOME unset or empty the result is /tmp/.cache/Tessel/tiles.
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/tmp") / ".cache" / "Tessel" / "tiles";
}

}  // namespace tessel::georef
