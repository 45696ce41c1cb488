// The rasters the map reads through GDAL (raster_dataset.h), as the module
// opens and reads them: each file checked before GDAL opens it, its frame
// planned in latitude/longitude, and a warped VRT over it when it is not
// north up in latitude/longitude already.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include <cpl_conv.h>
#include <cpl_minixml.h>
#include <cpl_vsi.h>
#include <gdal_alg.h>
#include <gdal_utils.h>
#include <gdalwarper.h>

#include "common/case_insensitive_lookup.h"
#include "common/file_error.h"
#include "common/input_file.h"
#include "tessel/georef/gdal_internal.h"

namespace tessel::georef::gdal {

std::unique_ptr<Dataset> OpenRaster(const DatasetRequest& request, DatasetInfo& info);

namespace {

namespace fs = std::filesystem;

// The description files read here before GDAL reads them (a VRT, a KML, an
// Ozi .map, a tile server's XML) are at most this large.
constexpr std::uint64_t kMaxDescriptionBytes = 16 << 20;
// A VRT whose sources are VRTs: deeper than this is refused.
constexpr int kMaxVrtDepth = 4;
// The approximation of the projection along each output row, in output
// pixels: the warper's own default, far below what the eye or the map sees.
constexpr double kMaxTransformError = 0.125;
// Threads of each warp of a block: enough to keep the view quick, few
// enough to leave the machine to others.
constexpr int kWarpThreads = 4;
// The warper's working memory for a band of the export.
constexpr double kBandWarpMemory = 16.0 * 1024 * 1024;
// Web Mercator's square, and a tile server's tiles.
constexpr double kMercatorHalf = 20037508.342789244;
constexpr int kServerTile = 256;
// A tile server that does not answer in this time fails the read.
constexpr int kServerTimeoutSeconds = 30;

std::string Lower(std::string text) { return common::FoldAscii(std::move(text)); }

struct Refused {
  Status status;
  std::string detail;
};

// GDAL's drivers for a file, by its ending: only the driver its name says,
// so that a file is never read as something else than the user thinks.
const char* const* DriversFor(const std::string& ending) {
  static const char* const kGtiff[] = {"GTiff", nullptr};
  static const char* const kMbtiles[] = {"MBTiles", nullptr};
  static const char* const kGpkg[] = {"GPKG", nullptr};
  static const char* const kOzi[] = {"MAP", nullptr};
  static const char* const kKml[] = {"KMLSUPEROVERLAY", nullptr};
  static const char* const kPdf[] = {"PDF", nullptr};
  static const char* const kVrt[] = {"VRT", nullptr};
  static const char* const kWms[] = {"WMS", nullptr};
  static const char* const kPng[] = {"PNG", nullptr};
  static const char* const kJpeg[] = {"JPEG", nullptr};
  static const char* const kBmp[] = {"BMP", nullptr};
  static const char* const kGif[] = {"GIF", nullptr};
  if (ending == ".tif" || ending == ".tiff") return kGtiff;
  if (ending == ".mbtiles") return kMbtiles;
  if (ending == ".gpkg") return kGpkg;
  if (ending == ".map") return kOzi;
  if (ending == ".kmz" || ending == ".kml") return kKml;
  if (ending == ".pdf") return kPdf;
  if (ending == ".vrt") return kVrt;
  if (ending == ".xml") return kWms;
  if (ending == ".png") return kPng;
  if (ending == ".jpg" || ending == ".jpeg") return kJpeg;
  if (ending == ".bmp") return kBmp;
  if (ending == ".gif") return kGif;
  return nullptr;
}

std::string ReadDescription(const fs::path& path) {
  const std::vector<std::uint8_t> bytes = common::ReadWholeFile(path, kMaxDescriptionBytes);
  return std::string(bytes.begin(), bytes.end());
}

struct XmlTree {
  CPLXMLNode* root = nullptr;
  explicit XmlTree(CPLXMLNode* r) : root(r) {}
  ~XmlTree() {
    if (root) CPLDestroyXMLNode(root);
  }
  XmlTree(const XmlTree&) = delete;
  XmlTree& operator=(const XmlTree&) = delete;
};

// A name inside a file that GDAL would open: it must be a file on this
// computer, not one of GDAL's virtual file systems, a URL or a connection
// string ("WMS:…", "MBTILES:…").
std::string RemoteNameProblem(const std::string& name) {
  if (name.rfind("/vsi", 0) == 0) return "a GDAL virtual file";
  if (!name.empty() && name.front() == '<') return "a description written in place";
  const std::size_t colon = name.find(':');
  const bool prefixed = colon != std::string::npos && colon > 1 &&
                        std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(colon),
                                    [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
  if (prefixed && name.compare(colon, 3, "://") != 0) return "a GDAL connection string";
  if (name.find("://") != std::string::npos) return "an address on the network";
  return {};
}

// What a file starts with, to tell a VRT or a tile server's description
// from an image.
std::string Head(const fs::path& path) {
  const common::InputFile in = common::InputFile::Open(path);
  const std::vector<std::uint8_t> head = in.ReadPrefix(256);
  std::string text(head.begin(), head.end());
  const std::size_t start = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  return start == std::string::npos ? std::string() : text.substr(start);
}

std::optional<Refused> CheckVrt(const fs::path& vrt, int depth);

// A file a description names, checked as a file beside the raster: a
// regular file of this computer, and no tile server or VRT hidden in it
// (a VRT is looked into in turn).
std::optional<Refused> CheckNamedFile(const fs::path& owner, const std::string& name, const fs::path& path, int depth) {
  if (const std::string problem = RemoteNameProblem(name); !problem.empty()) {
    return Refused{Status::kBadSidecar, owner.string() + ": it reads " + name + ", " + problem + ", not a file"};
  }
  try {
    common::InputFile::Open(path);
    const std::string head = Head(path);
    if (head.rfind("<GDAL_WMS", 0) == 0 || head.rfind("<WMS_Capabilities", 0) == 0) {
      return Refused{Status::kBadSidecar, owner.string() + ": it reads " + path.string() + ", a tile server's description"};
    }
    if (head.rfind("<VRTDataset", 0) == 0) return CheckVrt(path, depth + 1);
  } catch (const common::FileError& e) {
    return Refused{Status::kBadSidecar, owner.string() + ": it reads " + path.string() + ": " + e.Reason()};
  }
  return std::nullopt;
}

void CollectSources(CPLXMLNode* node, std::vector<std::pair<std::string, bool>>& names) {
  for (CPLXMLNode* n = node; n; n = n->psNext) {
    if (n->eType != CXT_Element) continue;
    if (EQUAL(n->pszValue, "SourceFilename") || EQUAL(n->pszValue, "SourceDataset")) {
      const char* value = CPLGetXMLValue(n, nullptr, "");
      const bool relative = CPLTestBool(CPLGetXMLValue(n, "relativeToVRT", "0"));
      names.push_back({value, relative});
    }
    CollectSources(n->psChild, names);
  }
}

// Every source a VRT reads is a file of this computer, checked as a file
// beside it.
std::optional<Refused> CheckVrt(const fs::path& vrt, int depth) {
  if (depth > kMaxVrtDepth) return Refused{Status::kBadSidecar, vrt.string() + ": VRTs within VRTs too deep"};
  std::string text;
  try {
    text = ReadDescription(vrt);
  } catch (const common::FileError& e) {
    return Refused{Status::kUnreadable, e.Reason()};
  }
  const XmlTree tree(CPLParseXMLString(text.c_str()));
  const CPLXMLNode* root = tree.root ? CPLGetXMLNode(tree.root, "=VRTDataset") : nullptr;
  if (!root) return Refused{Status::kUnreadable, vrt.string() + ": not a VRT description"};
  std::vector<std::pair<std::string, bool>> names;
  CollectSources(tree.root, names);
  for (const auto& [name, relative] : names) {
    const fs::path path = relative ? vrt.parent_path() / name : fs::path(name);
    if (auto refused = CheckNamedFile(vrt, name, path, depth)) return refused;
  }
  return std::nullopt;
}

// An Ozi .map names its image on its third line; GDAL looks for it as named
// and then under its own name beside the .map.
std::optional<Refused> CheckOziMap(const fs::path& map) {
  std::string text;
  try {
    text = ReadDescription(map);
  } catch (const common::FileError& e) {
    return Refused{Status::kUnreadable, e.Reason()};
  }
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (lines.size() < 3 && at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  if (lines.size() < 3 || lines[2].empty()) return std::nullopt;  // GDAL refuses it in its words
  std::string name = lines[2];
  std::replace(name.begin(), name.end(), '\\', '/');
  for (const fs::path& candidate : {fs::path(name), map.parent_path() / fs::path(name).filename()}) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(candidate, ec)) && !fs::exists(candidate, ec)) continue;
    if (auto refused = CheckNamedFile(map, lines[2], candidate, 0)) return refused;
  }
  return std::nullopt;
}

// The references of a KML: each href is a file beside it (or inside its
// KMZ), never an address on the network; a ground overlay turned by a
// <rotation> is refused, since GDAL places it unturned.
std::optional<Refused> CheckKmlText(const fs::path& kml, const std::string& text, const fs::path& folder, bool zipped) {
  const XmlTree tree(CPLParseXMLString(text.c_str()));
  if (!tree.root) return std::nullopt;  // GDAL refuses it in its words
  std::vector<CPLXMLNode*> stack{tree.root};
  while (!stack.empty()) {
    CPLXMLNode* n = stack.back();
    stack.pop_back();
    for (; n; n = n->psNext) {
      if (n->eType != CXT_Element) continue;
      if (n->psChild) stack.push_back(n->psChild);
      if (EQUAL(n->pszValue, "rotation")) {
        const double turn = CPLAtof(CPLGetXMLValue(n, nullptr, "0"));
        if (turn != 0.0) {
          return Refused{Status::kBadSidecar,
                         kml.string() + ": its ground overlay is turned by <rotation>, which GDAL does not read"};
        }
      }
      if (!EQUAL(n->pszValue, "href")) continue;
      const std::string href = CPLGetXMLValue(n, nullptr, "");
      if (href.find("://") != std::string::npos || href.rfind("/vsi", 0) == 0) {
        return Refused{Status::kBadSidecar, kml.string() + ": it reads " + href + ", " + RemoteNameProblem(href) + ", not a file"};
      }
      if (!zipped && !href.empty()) {
        const fs::path path = fs::path(href).is_absolute() ? fs::path(href) : folder / href;
        std::error_code ec;
        if (fs::exists(fs::symlink_status(path, ec))) {
          if (auto refused = CheckNamedFile(kml, href, path, 0)) return refused;
        }
      }
    }
  }
  return std::nullopt;
}

std::optional<Refused> CheckKml(const fs::path& file) {
  if (Lower(file.extension().string()) == ".kml") {
    std::string text;
    try {
      text = ReadDescription(file);
    } catch (const common::FileError& e) {
      return Refused{Status::kUnreadable, e.Reason()};
    }
    return CheckKmlText(file, text, file.parent_path(), false);
  }
  // Every .kml inside the KMZ, as GDAL may follow the links from one to the next.
  const std::string zip = "/vsizip/" + file.string();
  std::vector<std::string> folders{""};
  int seen = 0;
  while (!folders.empty()) {
    const std::string folder = folders.back();
    folders.pop_back();
    char** names = VSIReadDir((zip + "/" + folder).c_str());
    for (char** name = names; name && *name; ++name) {
      const std::string entry = folder.empty() ? std::string(*name) : folder + "/" + *name;
      const std::string inside = zip + "/" + entry;
      VSIStatBufL st;
      if (VSIStatL(inside.c_str(), &st) != 0) continue;
      if (VSI_ISDIR(st.st_mode)) {
        if (folders.size() < 1000) folders.push_back(entry);
        continue;
      }
      if (Lower(fs::path(entry).extension().string()) != ".kml") continue;
      if (++seen > 10000) break;
      if (static_cast<std::uint64_t>(st.st_size) > kMaxDescriptionBytes) {
        CSLDestroy(names);
        return Refused{Status::kBadSidecar, file.string() + ": " + entry + " is too large to be read"};
      }
      VSILFILE* f = VSIFOpenL(inside.c_str(), "rb");
      if (!f) continue;
      std::string text(static_cast<std::size_t>(st.st_size), '\0');
      const std::size_t got = VSIFReadL(text.data(), 1, text.size(), f);
      VSIFCloseL(f);
      text.resize(got);
      if (auto refused = CheckKmlText(file, text, {}, true)) {
        CSLDestroy(names);
        return refused;
      }
    }
    CSLDestroy(names);
  }
  return std::nullopt;
}

// A tile server's XML description from the template: the Web Mercator square
// at the zoom level, tiles of 256 pixels counted from the north-west ({y})
// or from the south-west ({-y}). The template goes into the description as
// its server address only, escaped as XML.
std::string TileServerXml(const TileServer& server, int zoom) {
  std::string url = server.urlTemplate;
  bool fromSouth = false;
  auto replace = [&](const std::string& from, const std::string& to) {
    for (std::size_t at = url.find(from); at != std::string::npos; at = url.find(from, at + to.size())) {
      url.replace(at, from.size(), to);
    }
  };
  if (url.find("{-y}") != std::string::npos) fromSouth = true;
  replace("{z}", "${z}");
  replace("{x}", "${x}");
  replace("{-y}", "${y}");
  replace("{y}", "${y}");
  CPLXMLNode* root = CPLCreateXMLNode(nullptr, CXT_Element, "GDAL_WMS");
  CPLXMLNode* service = CPLCreateXMLNode(root, CXT_Element, "Service");
  CPLAddXMLAttributeAndValue(service, "name", "TMS");
  CPLCreateXMLElementAndValue(service, "ServerUrl", url.c_str());
  CPLXMLNode* window = CPLCreateXMLNode(root, CXT_Element, "DataWindow");
  const std::string half = CPLSPrintf("%.9f", kMercatorHalf);
  const std::string minusHalf = CPLSPrintf("%.9f", -kMercatorHalf);
  CPLCreateXMLElementAndValue(window, "UpperLeftX", minusHalf.c_str());
  CPLCreateXMLElementAndValue(window, "UpperLeftY", half.c_str());
  CPLCreateXMLElementAndValue(window, "LowerRightX", half.c_str());
  CPLCreateXMLElementAndValue(window, "LowerRightY", minusHalf.c_str());
  CPLCreateXMLElementAndValue(window, "TileLevel", std::to_string(zoom).c_str());
  CPLCreateXMLElementAndValue(window, "TileCountX", "1");
  CPLCreateXMLElementAndValue(window, "TileCountY", "1");
  CPLCreateXMLElementAndValue(window, "YOrigin", fromSouth ? "bottom" : "top");
  CPLCreateXMLElementAndValue(root, "Projection", "EPSG:3857");
  CPLCreateXMLElementAndValue(root, "BlockSizeX", std::to_string(kServerTile).c_str());
  CPLCreateXMLElementAndValue(root, "BlockSizeY", std::to_string(kServerTile).c_str());
  // Four bands: a tile the server does not have (or a transparent one)
  // comes as transparent, which the map shows white.
  CPLCreateXMLElementAndValue(root, "BandsCount", "4");
  std::string xml;
  char* text = CPLSerializeXMLTree(root);
  xml = text;
  CPLFree(text);
  CPLDestroyXMLNode(root);
  return xml;
}

// What every tile server description gets, the user's own .xml too: the
// program's cache, its user agent, at most its connections, the offline
// mode, a time limit, and "no tile here" for 204 and 404.
std::string GovernTileServer(const std::string& xml, const TileServer& server, std::string& problem) {
  const XmlTree tree(CPLParseXMLString(xml.c_str()));
  CPLXMLNode* root = tree.root ? CPLGetXMLNode(tree.root, "=GDAL_WMS") : nullptr;
  if (!root) {
    problem = "not a GDAL tile server description (GDAL_WMS)";
    return {};
  }
  auto set = [&](const char* name, const std::string& value) {
    if (CPLXMLNode* old = CPLGetXMLNode(root, name)) {
      CPLRemoveXMLChild(root, old);
      CPLDestroyXMLNode(old);
    }
    CPLCreateXMLElementAndValue(root, name, value.c_str());
  };
  const int asked = std::atoi(CPLGetXMLValue(root, "MaxConnections", "2"));
  set("MaxConnections", std::to_string(std::clamp(asked, 1, std::max(1, server.maxConnections))));
  set("UserAgent", server.userAgent);
  set("OfflineMode", server.offline ? "true" : "false");
  set("Timeout", std::to_string(kServerTimeoutSeconds));
  set("ZeroBlockHttpCodes", "204,404");
  if (CPLXMLNode* old = CPLGetXMLNode(root, "Cache")) {
    CPLRemoveXMLChild(root, old);
    CPLDestroyXMLNode(old);
  }
  CPLXMLNode* cache = CPLCreateXMLNode(root, CXT_Element, "Cache");
  CPLCreateXMLElementAndValue(cache, "Path", server.cacheFolder.c_str());
  char* text = CPLSerializeXMLTree(root);
  std::string out = text;
  CPLFree(text);
  return out;
}

// The address of a tile of the template at its zoom level.
std::string TileAddress(const TileServer& server, int zoom, long x, long y) {
  std::string url = server.urlTemplate;
  auto replace = [&](const std::string& from, const std::string& to) {
    for (std::size_t at = url.find(from); at != std::string::npos; at = url.find(from, at + to.size())) {
      url.replace(at, from.size(), to);
    }
  };
  replace("{z}", std::to_string(zoom));
  replace("{x}", std::to_string(x));
  replace("{-y}", std::to_string((1L << zoom) - 1 - y));
  replace("{y}", std::to_string(y));
  return url;
}

// GDAL's words for a tile that could not be fetched, made the user's: the
// HTTP status, the tile's address (GDAL's own message leaves it out) and
// what the server said, when it said little.
std::string FetchFailure(std::string message, const DatasetRequest& request, int zoom) {
  long x = -1, y = -1;
  const std::size_t b = message.find("Unable to download block ");
  if (b != std::string::npos) std::sscanf(message.c_str() + b, "Unable to download block %ld, %ld", &x, &y);
  const std::size_t c = message.find("HTTP status code: ");
  if (b == std::string::npos || c == std::string::npos) {
    std::replace(message.begin(), message.end(), '\n', ' ');
    return message;
  }
  const int code = std::atoi(message.c_str() + c + std::strlen("HTTP status code: "));
  std::string said;
  const std::size_t e = message.find(", error: ", c);
  if (e != std::string::npos) {
    said = message.substr(e + std::strlen(", error: "));
    said.erase(std::min(said.find('\n'), said.size()));
    while (!said.empty() && (said.back() == '.' || said.back() == ' ')) said.pop_back();
  }
  const std::string where =
      request.file.empty() && x >= 0 && y >= 0 ? TileAddress(request.tiles, zoom, x, y)
                                               : "tile " + std::to_string(x) + ", " + std::to_string(y);
  const bool brief = !said.empty() && said.size() <= 160 && said.find('<') == std::string::npos;
  if (code == 0) return "the tile server could not be reached for " + where + (brief ? " (" + said + ")" : "");
  return "the tile server answered HTTP " + std::to_string(code) + " for " + where + (brief ? " (" + said + ")" : "");
}

int StopCheck(double, const char*, void*) { return host && host->stopRequested() ? FALSE : TRUE; }

class GdalRaster final : public Dataset {
 public:
  GdalRaster(DatasetRequest request, DatasetInfo info) : request_(std::move(request)), info_(std::move(info)) {}

  const DatasetInfo& Info() const override { return info_; }

  std::optional<ReadFailure> Read(int x, int y, int w, int h, std::uint8_t* rows, std::size_t stride) override {
    if (w <= 0 || h <= 0) return std::nullopt;
    if (warped_ && reading_ == Reading::kByBands) return WarpBand(x, y, w, h, rows, stride);
    const QuietErrors quiet;
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    extra.pfnProgress = StopCheck;
    const int bytes = info_.bitsPerPixel / 8;
    CPLErr result = view_->RasterIO(GF_Read, offsetX_ + x, offsetY_ + y, w, h, rows, w, h, GDT_Byte,
                                    static_cast<int>(bands_.size()), bands_.data(), bytes,
                                    static_cast<GSpacing>(stride), 1, &extra);
    if (result == CE_None && (alpha_ > 0 || mask_)) {
      alphaRows_.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
      GDALRasterBand* band = alpha_ > 0 ? view_->GetRasterBand(alpha_) : view_->GetRasterBand(bands_[0])->GetMaskBand();
      result = band->RasterIO(GF_Read, offsetX_ + x, offsetY_ + y, w, h, alphaRows_.data(), w, h, GDT_Byte, 1, w, &extra);
      if (result == CE_None) OverWhite(w, h, rows, stride, bytes);
    }
    if (result == CE_None) return std::nullopt;
    ReadFailure failure;
    failure.stopped = host && host->stopRequested();
    failure.reason = failure.stopped ? "stopped" : FetchFailure(QuietErrors::Last(), request_, info_.zoom);
    if (failure.reason.empty()) failure.reason = "GDAL cannot read the raster";
    return failure;
  }

  std::unique_ptr<Dataset> Reopen(std::string& why, Reading reading) const override {
    DatasetInfo info;
    std::unique_ptr<Dataset> again = OpenRaster(request_, info);
    if (!again) why = info.detail.empty() ? "it cannot be opened again" : info.detail;
    if (again) static_cast<GdalRaster&>(*again).reading_ = reading;
    return again;
  }

  std::optional<ReadFailure> Prefetch(const std::function<bool(double)>& progress, bool& stopped) override;

  std::optional<ReadFailure> WarpBand(int x, int y, int w, int h, std::uint8_t* rows, std::size_t stride);
  ReadFailure Failed() const {
    ReadFailure failure;
    failure.stopped = host && host->stopRequested();
    failure.reason = failure.stopped ? "stopped" : FetchFailure(QuietErrors::Last(), request_, info_.zoom);
    if (failure.reason.empty()) failure.reason = "GDAL cannot read the raster";
    return failure;
  }

  DatasetRequest request_;
  DatasetInfo info_;
  Reading reading_ = Reading::kByBlocks;
  double frameTransform_[6] = {};
  struct WarpOptionsFree {
    void operator()(GDALWarpOptions* o) const { GDALDestroyWarpOptions(o); }
  };
  // The warped VRT's options, without its transformer, for WarpBand.
  std::unique_ptr<GDALWarpOptions, WarpOptionsFree> warpOptions_;
  struct TransformerFree {
    void operator()(void* t) const { GDALDestroyApproxTransformer(t); }
  };
  std::unique_ptr<void, TransformerFree> bandTransformer_;  // owns bandExact_
  void* bandExact_ = nullptr;
  // Closed in reverse order: the warped VRT before what it reads.
  DatasetPtr source_;
  DatasetPtr expanded_;
  DatasetPtr warped_;
  GDALDataset* view_ = nullptr;  // what Read reads
  std::string sourceWkt_;
  int offsetX_ = 0;  // the frame's top-left pixel in view_
  int offsetY_ = 0;
  std::vector<int> bands_;  // blue, green, red (or gray) of view_
  int alpha_ = 0;           // its alpha band, 0: none
  bool mask_ = false;       // its first band's mask marks what it does not cover
  std::vector<std::uint8_t> alphaRows_;

 private:
  // What the raster covers only partly, or not at all, is shown over white
  // paper: the map's own background, and no ink when it is made monochrome.
  void OverWhite(int w, int h, std::uint8_t* rows, std::size_t stride, int bytes) const {
    for (int r = 0; r < h; ++r) {
      std::uint8_t* p = rows + stride * static_cast<std::size_t>(r);
      const std::uint8_t* a = alphaRows_.data() + static_cast<std::size_t>(w) * static_cast<std::size_t>(r);
      for (int c = 0; c < w; ++c) {
        const unsigned opaque = a[c];
        if (opaque == 255) continue;
        for (int k = 0; k < bytes; ++k) {
          std::uint8_t& v = p[c * bytes + k];
          v = static_cast<std::uint8_t>((v * opaque + 255u * (255u - opaque) + 127u) / 255u);
        }
      }
    }
  }
};

// A band of the frame warped straight into its rows: the warped VRT's own
// options (bilinear, the source's transparency into an alpha band), its
// transformer set to the band, on all the cores, into a dataset in memory
// whose bands are the rows' own blue, green and red bytes.
std::optional<ReadFailure> GdalRaster::WarpBand(int x, int y, int w, int h, std::uint8_t* rows, std::size_t stride) {
  const QuietErrors quiet;
  const int colours = info_.bitsPerPixel == 24 ? 3 : 1;
  GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
  if (!mem) return ReadFailure{"GDAL has no MEM driver", false};
  DatasetPtr band(mem->Create("", w, h, 0, GDT_Byte, nullptr));
  if (!band) return Failed();
  alphaRows_.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  auto add = [&](std::uint8_t* data, int pixel, std::size_t line) {
    CPLStringList options;
    options.SetNameValue("DATAPOINTER", CPLSPrintf("%p", static_cast<void*>(data)));
    options.SetNameValue("PIXELOFFSET", std::to_string(pixel).c_str());
    options.SetNameValue("LINEOFFSET", std::to_string(line).c_str());
    return band->AddBand(GDT_Byte, options.List()) == CE_None;
  };
  // Red, green, blue are the rows' bytes 2, 1, 0; gray is byte 0.
  bool added = true;
  for (int i = 0; i < colours; ++i) added = added && add(rows + (colours == 3 ? 2 - i : 0), colours, stride);
  added = added && add(alphaRows_.data(), 1, static_cast<std::size_t>(w));
  if (!added) return Failed();
  band->GetRasterBand(colours + 1)->SetColorInterpretation(GCI_AlphaBand);
  const double t[6] = {frameTransform_[0] + x * frameTransform_[1], frameTransform_[1], 0.0,
                       frameTransform_[3] + y * frameTransform_[5], 0.0, frameTransform_[5]};
  band->SetGeoTransform(const_cast<double*>(t));

  // One transformer for every band (making one costs PROJ some
  // milliseconds), moved to each band's grid.
  if (!bandTransformer_) {
    CPLStringList transformerOptions;
    transformerOptions.SetNameValue("SRC_SRS", sourceWkt_.c_str());
    transformerOptions.SetNameValue("DST_SRS", WktOf(Wgs84()).c_str());
    void* exact = GDALCreateGenImgProjTransformer2(warpOptions_->hSrcDS, nullptr, transformerOptions.List());
    if (!exact) return Failed();
    bandExact_ = exact;
    bandTransformer_.reset(GDALCreateApproxTransformer(GDALGenImgProjTransform, exact, kMaxTransformError));
    GDALApproxTransformerOwnsSubtransformer(bandTransformer_.get(), TRUE);
  }
  GDALSetGenImgProjTransformerDstGeoTransform(bandExact_, t);
  GDALWarpOptions* options = GDALCloneWarpOptions(warpOptions_.get());
  options->hDstDS = GDALDataset::ToHandle(band.get());
  options->pfnTransformer = GDALApproxTransform;
  options->pTransformerArg = bandTransformer_.get();
  options->dfWarpMemoryLimit = kBandWarpMemory;
  options->papszWarpOptions = CSLSetNameValue(options->papszWarpOptions, "NUM_THREADS", "ALL_CPUS");
  options->pfnProgress = StopCheck;
  CPLErr result = CE_Failure;
  {
    GDALWarpOperation operation;
    if (operation.Initialize(options) == CE_None) result = operation.ChunkAndWarpImage(0, 0, w, h);
  }
  options->pTransformerArg = nullptr;
  GDALDestroyWarpOptions(options);
  band.reset();
  if (result != CE_None) return Failed();
  OverWhite(w, h, rows, stride, colours);
  return std::nullopt;
}

// The tiles of a tile server under the frame are fetched by reading the
// server's raster at its own resolution, band by band, so that they land in
// the disk cache; the pixels are dropped.
std::optional<ReadFailure> GdalRaster::Prefetch(const std::function<bool(double)>& progress, bool& stopped) {
  stopped = false;
  if (!EQUAL(info_.driver.c_str(), "WMS")) return std::nullopt;
  const QuietErrors quiet;
  GDALDataset* src = source_.get();
  CPLStringList options;
  options.SetNameValue("SRC_SRS", sourceWkt_.c_str());
  options.SetNameValue("DST_SRS", WktOf(Wgs84()).c_str());
  void* transformer = GDALCreateGenImgProjTransformer2(GDALDataset::ToHandle(src), nullptr, options.List());
  if (!transformer) return ReadFailure{QuietErrors::Last(), false};
  // The source pixels under the frame's edges.
  const Corners& c = info_.corners;
  std::vector<double> xs, ys;
  constexpr int kSteps = 20;
  for (int i = 0; i <= kSteps; ++i) {
    const double f = static_cast<double>(i) / kSteps;
    const double lon = c.west + (c.east - c.west) * f;
    const double lat = c.north - (c.north - c.south) * f;
    for (const auto& [px, py] : {std::pair{lon, c.north}, std::pair{lon, c.south}, std::pair{c.west, lat},
                                 std::pair{c.east, lat}}) {
      xs.push_back(px);
      ys.push_back(py);
    }
  }
  std::vector<double> zs(xs.size(), 0.0);
  std::vector<int> ok(xs.size(), 0);
  GDALGenImgProjTransform(transformer, TRUE, static_cast<int>(xs.size()), xs.data(), ys.data(), zs.data(), ok.data());
  GDALDestroyGenImgProjTransformer(transformer);
  double x0 = src->GetRasterXSize(), y0 = src->GetRasterYSize(), x1 = 0, y1 = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    if (!ok[i]) continue;
    x0 = std::min(x0, xs[i]);
    x1 = std::max(x1, xs[i]);
    y0 = std::min(y0, ys[i]);
    y1 = std::max(y1, ys[i]);
  }
  const int left = std::clamp(static_cast<int>(std::floor(x0)) - 1, 0, src->GetRasterXSize());
  const int top = std::clamp(static_cast<int>(std::floor(y0)) - 1, 0, src->GetRasterYSize());
  const int right = std::clamp(static_cast<int>(std::ceil(x1)) + 1, 0, src->GetRasterXSize());
  const int bottom = std::clamp(static_cast<int>(std::ceil(y1)) + 1, 0, src->GetRasterYSize());
  if (right <= left || bottom <= top) return std::nullopt;
  // A band of one row of tiles, at most this wide at a time.
  constexpr int kWidth = 16 * kServerTile;
  const int bandCount = src->GetRasterCount();
  std::vector<std::uint8_t> sink(static_cast<std::size_t>(kWidth) * kServerTile * static_cast<std::size_t>(bandCount));
  const double total = static_cast<double>(right - left) * static_cast<double>(bottom - top);
  double done = 0;
  for (int y = top; y < bottom; y += kServerTile) {
    const int h = std::min(kServerTile, bottom - y);
    for (int x = left; x < right; x += kWidth) {
      const int w = std::min(kWidth, right - x);
      if (!progress(done / total) || (host && host->stopRequested())) {
        stopped = true;
        return std::nullopt;
      }
      GDALRasterIOExtraArg extra;
      INIT_RASTERIO_EXTRA_ARG(extra);
      extra.pfnProgress = StopCheck;
      if (src->RasterIO(GF_Read, x, y, w, h, sink.data(), w, h, GDT_Byte, bandCount, nullptr, bandCount,
                        static_cast<GSpacing>(w) * bandCount, 1, &extra) != CE_None) {
        if (host && host->stopRequested()) {
          stopped = true;
          return std::nullopt;
        }
        return ReadFailure{FetchFailure(QuietErrors::Last(), request_, info_.zoom), false};
      }
      done += static_cast<double>(w) * h;
    }
  }
  progress(1.0);
  return std::nullopt;
}

// The zoom levels of a raster that has them, from the least detailed: those
// below the level opened are its overviews.
std::vector<int> LevelsBelow(GDALDataset& ds, int top) {
  GDALRasterBand* band = ds.GetRasterBand(1);
  const int overviews = band ? band->GetOverviewCount() : 0;
  std::vector<int> levels;
  for (int z = std::max(0, top - overviews); z <= top; ++z) levels.push_back(z);
  return levels;
}

bool IsDatabase(const std::string& driver) { return driver == "MBTiles" || driver == "GPKG"; }

// The bands Read reads, and what marks what the raster does not cover.
void ChooseBands(GdalRaster& r, GDALDataset& view, bool warped, int colourBands) {
  r.bands_.clear();
  if (warped) {
    r.bands_ = colourBands == 3 ? std::vector<int>{3, 2, 1} : std::vector<int>{1};
    r.alpha_ = colourBands + 1;
    return;
  }
  int red = 0, green = 0, blue = 0, alpha = 0;
  for (int b = 1; b <= view.GetRasterCount(); ++b) {
    switch (view.GetRasterBand(b)->GetColorInterpretation()) {
      case GCI_RedBand: red = red ? red : b; break;
      case GCI_GreenBand: green = green ? green : b; break;
      case GCI_BlueBand: blue = blue ? blue : b; break;
      case GCI_AlphaBand: alpha = alpha ? alpha : b; break;
      default: break;
    }
  }
  if (colourBands == 3) {
    if (!(red && green && blue)) {
      red = 1;
      green = 2;
      blue = 3;
    }
    r.bands_ = {blue, green, red};
  } else {
    r.bands_ = {1};
  }
  r.alpha_ = alpha;
  if (!alpha) {
    const int flags = view.GetRasterBand(1)->GetMaskFlags();
    r.mask_ = (flags & GMF_ALL_VALID) == 0;
  }
}

}  // namespace

std::unique_ptr<Dataset> OpenRaster(const DatasetRequest& request, DatasetInfo& info) {
  InitialiseGdal();
  const QuietErrors quiet;
  info = DatasetInfo{};
  info.status = Status::kUnreadable;
  auto raster = std::make_unique<GdalRaster>(request, DatasetInfo{});
  Beside beside;
  CPLStringList openOptions;
  std::string name;  // what GDAL opens
  const char* const* drivers = nullptr;
  std::string tileXml;
  std::optional<int> topLevel;  // a tile server description's own level
  auto refuse = [&](Status status, std::string detail) -> std::unique_ptr<Dataset> {
    info.status = status;
    info.detail = std::move(detail);
    return nullptr;
  };

  if (request.file.empty()) {
    if (!request.zoom) return refuse(Status::kBadZoom, "a tile server needs its zoom level");
    std::string problem;
    tileXml = GovernTileServer(TileServerXml(request.tiles, *request.zoom), request.tiles, problem);
    static const char* const kWms[] = {"WMS", nullptr};
    drivers = kWms;
    name = tileXml;
  } else {
    // A FIFO or a device is refused before anything waits on it.
    try {
      common::InputFile::Open(request.file);
    } catch (const common::FileError& e) {
      return refuse(Status::kUnreadable, e.Reason());
    }
    const std::string ending = Lower(request.file.extension().string());
    drivers = DriversFor(ending);
    if (!drivers) return refuse(Status::kUnreadable, "not a kind of raster this program reads (" + ending + ")");
    // Absolute, so that no name is taken for one of GDAL's own prefixes.
    const fs::path absolute = common::AbsolutePath(request.file);
    beside = LookBeside(request.file);
    if (!beside.refusal.empty()) return refuse(Status::kBadSidecar, beside.refusal);
    std::optional<Refused> refused;
    if (ending == ".vrt") refused = CheckVrt(absolute, 0);
    if (ending == ".map") refused = CheckOziMap(absolute);
    if (ending == ".kml" || ending == ".kmz") refused = CheckKml(absolute);
    if (refused) return refuse(refused->status, refused->detail);
    name = absolute.string();
    if (ending == ".xml") {
      std::string text;
      try {
        text = ReadDescription(absolute);
      } catch (const common::FileError& e) {
        return refuse(Status::kUnreadable, e.Reason());
      }
      std::string problem;
      tileXml = GovernTileServer(text, request.tiles, problem);
      if (tileXml.empty()) return refuse(Status::kUnreadable, problem);
      const XmlTree tree(CPLParseXMLString(text.c_str()));
      if (const char* level = CPLGetXMLValue(tree.root, "=GDAL_WMS.DataWindow.TileLevel", nullptr)) {
        topLevel = std::atoi(level);
      }
      name = tileXml;
    }
  }

  auto open = [&](const CPLStringList& options) {
    return DatasetPtr(GDALDataset::Open(name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, options.List(),
                                        beside.siblings.List()));
  };
  DatasetPtr ds = open(openOptions);
  if (!ds) {
    std::string why = QuietErrors::Last();
    return refuse(Status::kUnreadable, why.empty() ? "GDAL cannot open it" : why);
  }
  info.driver = ds->GetDriver() ? ds->GetDriver()->GetDescription() : "";
  // A KML's overlay comes as a VRT of its image; it is the KML's driver
  // that read it.
  if (drivers && std::string(drivers[0]) == "KMLSUPEROVERLAY") info.driver = "KMLSUPEROVERLAY";

  // Zoom levels: a database's are its own, a tile server's the level asked
  // for, a description's its level and its overviews.
  if (IsDatabase(info.driver)) {
    const int top = std::atoi(ds->GetMetadataItem("ZOOM_LEVEL") ? ds->GetMetadataItem("ZOOM_LEVEL") : "-1");
    if (top >= 0) info.zoomLevels = LevelsBelow(*ds, top);
  } else if (request.file.empty()) {
    info.zoomLevels = {*request.zoom};
  } else if (topLevel) {
    info.zoomLevels = LevelsBelow(*ds, *topLevel);
  }
  if (!info.zoomLevels.empty()) info.zoom = info.zoomLevels.back();
  if (request.zoom && !request.file.empty()) {
    if (info.zoomLevels.empty()) return refuse(Status::kBadZoom, "it has no zoom levels");
    const int z = *request.zoom;
    if (z < info.zoomLevels.front() || z > info.zoomLevels.back()) {
      return refuse(Status::kBadZoom, "zoom " + std::to_string(z) + " is not among its levels " +
                                          std::to_string(info.zoomLevels.front()) + " to " +
                                          std::to_string(info.zoomLevels.back()));
    }
    if (z != info.zoom) {
      if (IsDatabase(info.driver)) {
        openOptions.SetNameValue("ZOOM_LEVEL", std::to_string(z).c_str());
      } else {
        openOptions.SetNameValue("OVERVIEW_LEVEL", std::to_string(info.zoom - z - 1).c_str());
      }
      ds = open(openOptions);
      if (!ds) return refuse(Status::kUnreadable, QuietErrors::Last());
      info.zoom = z;
    }
  }
  // Owned by the raster from here on, so that what is built over it goes first.
  raster->source_ = std::move(ds);
  GDALDataset* opened = raster->source_.get();
  info.sourceWidth = opened->GetRasterXSize();
  info.sourceHeight = opened->GetRasterYSize();

  Analysis a = Analyse(*opened, beside);
  const Georeference& g = a.found;
  info.system = g.system;
  info.projected = g.projected;
  info.warped = g.needsWarp;
  info.origin = g.origin;
  info.originFile = g.originFile;
  if (g.status != Status::kFound) return refuse(g.status, g.detail);
  if (opened->GetRasterCount() < 1) return refuse(Status::kUnsupportedPixels, "it has no bands");
  if (GDALRasterBand* first = opened->GetRasterBand(1); first->GetRasterDataType() != GDT_Byte) {
    return refuse(Status::kUnsupportedPixels,
                  std::string("its samples are ") + GDALGetDataTypeName(first->GetRasterDataType()));
  }

  // Colour or gray: palette indices are spelled out as colours first, in a
  // virtual copy that costs no memory, since they cannot be blended.
  GDALDataset* source = opened;
  GDALRasterBand* first = source->GetRasterBand(1);
  int colours = source->GetRasterCount() >= 3 ? 3 : 1;
  if (first->GetColorInterpretation() == GCI_PaletteIndex) {
    const char* const args[] = {"-of", "VRT", "-expand", "rgba", nullptr};
    GDALTranslateOptions* options = GDALTranslateOptionsNew(const_cast<char**>(args), nullptr);
    raster->expanded_.reset(GDALDataset::FromHandle(GDALTranslate("", GDALDataset::ToHandle(source), options, nullptr)));
    GDALTranslateOptionsFree(options);
    if (!raster->expanded_) return refuse(Status::kUnsupportedPixels, QuietErrors::Last());
    source = raster->expanded_.get();
    colours = 3;
  }
  info.bitsPerPixel = colours == 3 ? 24 : 8;

  if (!g.needsWarp) {
    // The frame is the raster itself, or the part of it under the area,
    // in whole pixels: its corners are linear between the raster's.
    const Corners& c = g.corners;
    int x0 = 0, y0 = 0, x1 = g.width, y1 = g.height;
    if (request.area) {
      const Corners& area = *request.area;
      const double dx = (c.east - c.west) / g.width;
      const double dy = (c.north - c.south) / g.height;
      x0 = static_cast<int>(std::clamp(std::floor((area.west - c.west) / dx + 1e-9), 0.0, double(g.width)));
      x1 = static_cast<int>(std::clamp(std::ceil((area.east - c.west) / dx - 1e-9), 0.0, double(g.width)));
      y0 = static_cast<int>(std::clamp(std::floor((c.north - area.north) / dy + 1e-9), 0.0, double(g.height)));
      y1 = static_cast<int>(std::clamp(std::ceil((c.north - area.south) / dy - 1e-9), 0.0, double(g.height)));
      if (x1 <= x0 || y1 <= y0) {
        char text[200];
        std::snprintf(text, sizeof text, "it covers %.6f,%.6f,%.6f,%.6f", c.north, c.west, c.south, c.east);
        return refuse(Status::kAreaOutside, text);
      }
    }
    info.width = x1 - x0;
    info.height = y1 - y0;
    info.corners = {c.north - (c.north - c.south) * y0 / g.height, c.west + (c.east - c.west) * x0 / g.width,
                    c.north - (c.north - c.south) * y1 / g.height, c.west + (c.east - c.west) * x1 / g.width};
    if (info.width > kMaxFramePixels || info.height > kMaxFramePixels) {
      return refuse(Status::kTooLarge, "");
    }
    raster->offsetX_ = x0;
    raster->offsetY_ = y0;
    raster->view_ = source;
    ChooseBands(*raster, *source, false, colours);
  } else {
    Status refused = Status::kUnknownSystem;
    std::string detail;
    const std::optional<Plan> plan = PlanWarp(source, a.wkt, request.area, refused, detail, info.width, info.height);
    if (!plan) return refuse(refused, detail);
    info.width = plan->width;
    info.height = plan->height;
    info.corners = plan->corners;
    if (std::string problem = CornersProblem(info.corners); !problem.empty()) {
      return refuse(Status::kOutOfRange, problem);
    }
    // The warped VRT: bilinear, the raster's transparency and no-data
    // carried into an alpha band of its own, on a few threads per block.
    CPLStringList transformerOptions;
    transformerOptions.SetNameValue("SRC_SRS", a.wkt.c_str());
    const OGRSpatialReference wgs = Wgs84();
    const std::string wgsWkt = WktOf(wgs);
    transformerOptions.SetNameValue("DST_SRS", wgsWkt.c_str());
    void* exact = GDALCreateGenImgProjTransformer2(GDALDataset::ToHandle(source), nullptr, transformerOptions.List());
    if (!exact) return refuse(Status::kUnknownSystem, QuietErrors::Last());
    double transform[6];
    std::memcpy(transform, plan->transform, sizeof transform);
    GDALSetGenImgProjTransformerDstGeoTransform(exact, transform);
    void* approx = GDALCreateApproxTransformer(GDALGenImgProjTransform, exact, kMaxTransformError);
    GDALApproxTransformerOwnsSubtransformer(approx, TRUE);
    GDALWarpOptions* options = GDALCreateWarpOptions();
    options->hSrcDS = GDALDataset::ToHandle(source);
    options->nBandCount = colours;
    options->panSrcBands = static_cast<int*>(CPLMalloc(sizeof(int) * colours));
    options->panDstBands = static_cast<int*>(CPLMalloc(sizeof(int) * colours));
    int red = 1, green = 2, blue = 3;
    for (int b = 1; b <= source->GetRasterCount(); ++b) {
      const GDALColorInterp ci = source->GetRasterBand(b)->GetColorInterpretation();
      if (ci == GCI_AlphaBand && options->nSrcAlphaBand == 0) options->nSrcAlphaBand = b;
      if (ci == GCI_RedBand) red = b;
      if (ci == GCI_GreenBand) green = b;
      if (ci == GCI_BlueBand) blue = b;
    }
    const int chosen[3] = {red, green, blue};
    for (int i = 0; i < colours; ++i) {
      options->panSrcBands[i] = colours == 3 ? chosen[i] : 1;
      options->panDstBands[i] = i + 1;
    }
    // No-data values of the raster are what it does not cover.
    int hasNoData = FALSE;
    const double noData = source->GetRasterBand(options->panSrcBands[0])->GetNoDataValue(&hasNoData);
    if (hasNoData && options->nSrcAlphaBand == 0) {
      options->padfSrcNoDataReal = static_cast<double*>(CPLMalloc(sizeof(double) * colours));
      for (int i = 0; i < colours; ++i) options->padfSrcNoDataReal[i] = noData;
    }
    options->nDstAlphaBand = colours + 1;
    options->eResampleAlg = GRA_Bilinear;
    options->pfnTransformer = GDALApproxTransform;
    options->pTransformerArg = approx;
    options->papszWarpOptions = CSLSetNameValue(options->papszWarpOptions, "INIT_DEST", "0");
    options->papszWarpOptions =
        CSLSetNameValue(options->papszWarpOptions, "NUM_THREADS", std::to_string(kWarpThreads).c_str());
    raster->warpOptions_.reset(GDALCloneWarpOptions(options));
    raster->warpOptions_->pfnTransformer = nullptr;
    raster->warpOptions_->pTransformerArg = nullptr;
    GDALDatasetH warped = GDALCreateWarpedVRT(GDALDataset::ToHandle(source), plan->width, plan->height, transform, options);
    GDALDestroyWarpOptions(options);
    if (!warped) {
      GDALDestroyApproxTransformer(approx);
      return refuse(Status::kUnknownSystem, QuietErrors::Last());
    }
    std::memcpy(raster->frameTransform_, transform, sizeof transform);
    raster->warped_.reset(GDALDataset::FromHandle(warped));
    raster->warped_->SetSpatialRef(&wgs);
    raster->view_ = raster->warped_.get();
    ChooseBands(*raster, *raster->view_, true, colours);
  }
  raster->sourceWkt_ = a.wkt;
  info.status = Status::kFound;
  raster->info_ = info;
  return raster;
}

}  // namespace tessel::georef::gdal
