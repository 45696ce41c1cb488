#include "tessel/cli/export_command.h"

#include <unistd.h>

#include <charconv>
#include <iostream>
#include <optional>
#include <system_error>

#include "common/file_error.h"
#include "common/prompts.h"
#include "mapdata/mapheader.h"
#include "tessel/cli/preview.h"
#include "tessel/cli/terminal_progress.h"
#include "tessel/export/map_export.h"
#include "tessel/map/combined_map.h"

namespace tessel::cli {

const char* const kExportUsage =
    "Usage: tessel-cli export [MAP] [--image FILE@NORTH,WEST,SOUTH,EAST]...\n"
    "                         [--region LEFT,TOP,RIGHT,BOTTOM] [--colour mono|colour|gray]\n"
    "                         [--layer 1-4] [--pdb] [--out-dir DIR] [--preview PNG] [--yes]\n"
    "\n"
    "Cuts a region of a map into 240 x 240 tiles and writes DIR/mapN.mbp, or\n"
    "DIR/mapN.pdb with --pdb, N being the layer.\n"
    "\n"
    "  MAP            a map container (.mbp), a Garmap CE mapinfo.dat (.dat) or a\n"
    "                 MapInfo raster registration (.tab), opened first\n"
    "  --image        an image joined to the map, its corners in decimal degrees\n"
    "                 (south and west negative); may be given several times\n"
    "  --region       map pixels, right and bottom exclusive (default: the whole map)\n"
    "  --colour       tile colours: mono, colour (default) or gray\n"
    "  --layer        layer 1 to 4 (default: the map's layer, else 1)\n"
    "  --pdb          write a Palm map database instead of a map container\n"
    "  --out-dir      output folder (default: the current folder)\n"
    "  --preview      also write a PNG of the written tiles as the handheld shows them\n"
    "  --yes          overwrite a file the map itself is read from\n"
    "\n"
    "Ctrl-C stops the export after the current tile; the previous file stays.\n"
    "Exit status: 0 written, 1 refused or failed (the reason on standard error),\n"
    "2 usage error.\n";

const char* const kSaveUsage =
    "Usage: tessel-cli save [MAP] [--image FILE@NORTH,WEST,SOUTH,EAST]... --output FILE.mbp [--yes]\n"
    "\n"
    "Saves the whole map as a map container of 8-bit colour tiles, as the\n"
    "editor's save does.\n"
    "\n"
    "Exit status: 0 written, 1 refused or failed, 2 usage error.\n";

namespace {

namespace fs = std::filesystem;

struct UsageError {
  std::string message;
};

std::vector<double> Numbers(const std::string& text, std::size_t count, const char* what) {
  std::vector<double> values;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    double v = 0;
    const auto r = std::from_chars(part.data(), part.data() + part.size(), v);
    if (part.empty() || r.ec != std::errc() || r.ptr != part.data() + part.size()) {
      throw UsageError{std::string("bad number '") + part + "' in " + what};
    }
    values.push_back(v);
    start = end + 1;
  }
  if (values.size() != count) throw UsageError{std::string(what) + " needs " + std::to_string(count) + " numbers"};
  return values;
}

struct ImageArg {
  fs::path path;
  GeoCorners corners;
};

struct Options {
  std::optional<fs::path> map;
  std::vector<ImageArg> images;
  std::optional<ExportRegion> region;
  mapdata::ColorMode mode = mapdata::ColorMode::Colour;
  std::optional<int> layer;
  OutputForm form = OutputForm::MapContainer;
  fs::path outDir = ".";
  std::optional<fs::path> preview;
  std::optional<fs::path> output;
  bool yes = false;
  bool help = false;
};

Options Parse(const std::vector<std::string>& args, bool save) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError{a + " needs a value"};
      return args[++i];
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--image") {
      const std::string& v = value();
      const std::size_t at = v.rfind('@');
      if (at == std::string::npos || at == 0) throw UsageError{"--image needs FILE@NORTH,WEST,SOUTH,EAST"};
      const auto c = Numbers(v.substr(at + 1), 4, "--image");
      o.images.push_back({v.substr(0, at), {c[0], c[1], c[2], c[3]}});
    } else if (a == "--yes") {
      o.yes = true;
    } else if (save && a == "--output") {
      o.output = value();
    } else if (!save && a == "--region") {
      const auto r = Numbers(value(), 4, "--region");
      for (double v : r) {
        if (v != static_cast<int>(v)) throw UsageError{"--region takes whole pixels"};
      }
      o.region = ExportRegion{static_cast<int>(r[0]), static_cast<int>(r[1]), static_cast<int>(r[2]), static_cast<int>(r[3])};
      if (o.region->right <= o.region->left || o.region->bottom <= o.region->top) {
        throw UsageError{"--region needs LEFT < RIGHT and TOP < BOTTOM"};
      }
    } else if (!save && a == "--colour") {
      const std::string& v = value();
      if (v == "mono") {
        o.mode = mapdata::ColorMode::Monochrome;
      } else if (v == "colour" || v == "color") {
        o.mode = mapdata::ColorMode::Colour;
      } else if (v == "gray" || v == "grey") {
        o.mode = mapdata::ColorMode::Grayscale;
      } else {
        throw UsageError{"--colour is mono, colour or gray"};
      }
    } else if (!save && a == "--layer") {
      const std::string& v = value();
      if (v.size() != 1 || v[0] < '1' || v[0] > '4') throw UsageError{"--layer is 1, 2, 3 or 4"};
      o.layer = v[0] - '0';
    } else if (!save && a == "--pdb") {
      o.form = OutputForm::PalmDatabase;
    } else if (!save && a == "--out-dir") {
      o.outDir = value();
    } else if (!save && a == "--preview") {
      o.preview = value();
    } else if (!a.empty() && a[0] == '-') {
      throw UsageError{"unknown option '" + a + "'"};
    } else if (!o.map) {
      o.map = a;
    } else {
      throw UsageError{"one map file at a time"};
    }
  }
  if (save && !o.output && !o.help) throw UsageError{"--output FILE.mbp is needed"};
  return o;
}

struct Failure {
  std::string message;
};

// The map as the editor builds it: the map file first, then each image
// joined in order as the new-map wizard adds it.
std::unique_ptr<CCombinedMap> BuildMap(const Options& o, common::Prompts& prompts, int imageLayer) {
  auto map = std::make_unique<CCombinedMap>(MapServices{&prompts, nullptr});
  if (o.map && map->Open(*o.map) != kSuccess) {
    throw Failure{o.map->string() + ": not a map this program can open (.mbp, .dat or .tab) or it cannot be read"};
  }
  for (const ImageArg& image : o.images) {
    try {
      map->AddImageSource(image.path, image.corners, imageLayer);
    } catch (const ImageSourceError&) {
      throw Failure{image.path.string() + ": the image cannot be decoded"};
    }
  }
  if (!map->IsOpen()) throw Failure{"no map: give a map file or --image"};
  return map;
}

int Report(ExportOutcome outcome, const fs::path& path, std::ostream& out, std::ostream& err) {
  if (outcome != ExportOutcome::kWritten) {
    if (outcome == ExportOutcome::kDeclined) err << "tessel-cli: " << path.string() << " was not overwritten (--yes overwrites it)\n";
    return 1;
  }
  std::error_code ec;
  out << path.string() << " (" << fs::file_size(path, ec) << " bytes)\n";
  return 0;
}

template <typename Work>
int Guarded(std::ostream& err, const char* usage, Work work) {
  try {
    return work();
  } catch (const UsageError& e) {
    err << "tessel-cli: " << e.message << "\n\n" << usage;
    return 2;
  } catch (const Failure& e) {
    err << "tessel-cli: " << e.message << "\n";
    return 1;
  } catch (const common::FileError& e) {
    err << "tessel-cli: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    err << "tessel-cli: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace

int RunExport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return Guarded(err, kExportUsage, [&] {
    const Options o = Parse(args, false);
    if (o.help) {
      out << kExportUsage;
      return 0;
    }
    common::StreamPrompts prompts(err, o.yes ? common::StreamPrompts::Questions::AssumeYes
                                             : common::StreamPrompts::Questions::AnswerNo);
    std::unique_ptr<CCombinedMap> map = BuildMap(o, prompts, o.layer.value_or(1));
    ExportRequest request;
    request.region = o.region.value_or(ExportRegion{});
    request.layer = o.layer.value_or(map->GetLayer() >= 1 && map->GetLayer() <= 4 ? map->GetLayer() : 1);
    request.mode = o.mode;
    request.form = o.form;
    const fs::path path = ExportFilePath(o.outDir, request.layer, request.form);
    TerminalProgress progress(err, ::isatty(STDERR_FILENO) == 1);
    const int code = Report(ExportToPath(*map, request, path, prompts, progress), path, out, err);
    if (code == 0 && o.preview) {
      const std::string problem = WritePreview(path, *o.preview);
      if (!problem.empty()) throw Failure{"preview: " + problem};
      out << o.preview->string() << " (preview)\n";
    }
    return code;
  });
}

int RunSave(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return Guarded(err, kSaveUsage, [&] {
    const Options o = Parse(args, true);
    if (o.help) {
      out << kSaveUsage;
      return 0;
    }
    common::StreamPrompts prompts(err, o.yes ? common::StreamPrompts::Questions::AssumeYes
                                             : common::StreamPrompts::Questions::AnswerNo);
    std::unique_ptr<CCombinedMap> map = BuildMap(o, prompts, 1);
    TerminalProgress progress(err, ::isatty(STDERR_FILENO) == 1);
    return Report(SaveWholeMap(*map, *o.output, prompts, progress), *o.output, out, err);
  });
}

}  // namespace tessel::cli
