// How much the tiles look like the map, and what that costs.
//
// Quality, on a map made here (bench/map_like_image.h: relief shading,
// scanner noise, 1-pixel lines, labels 10 to 12 pixels high, their masks
// known), converted tile by tile as the export converts it and decoded from
// the tile files as the handheld decodes them:
// - 8-bit colour, Lab matching with edge-aware diffusion: CIEDE2000 between
//   the map and its tiles, both blurred with a Gaussian of σ = 1 in linear
//   light (bench/colour_difference.h says why there), at most 1.5 and at most
//   0.2 × that of the format's rule; of the line and text pixels, at most 1 %
//   more than 20 apart (unblurred) from the map;
// - monochrome, Lab matching with edge-aware diffusion: the mean absolute
//   difference of luminance after the same blur at most 0.5 × the
//   threshold's.
// The other choices are printed beside them, and each choice's same means
// at the tiles' sides and at their tops and bottoms, where a dither that
// starts or ends differently at a tile's border would show a seam.
//
// Speed: the export of a 4800 × 4800 PNG of the same kind of map at all
// cores, opened as the command line opens it (read row by row) and as the
// editor holds it (decoded), with Lab matching and edge-aware diffusion, at
// most 1.5 × the export with the format's rule. Each export runs five times
// in turn with the other and the fastest counts. The single-tile conversion
// times are printed for reference.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "bench_ratio.h"
#include "colour_difference.h"
#include "common/parallel.h"
#include "common/prompts.h"
#include "imaging/canvas.h"
#include "imaging/png_writer.h"
#include "map_like_image.h"
#include "mapdata/colour_table.h"
#include "mapdata/tile_conversion.h"
#include "tessel/export/map_export.h"
#include "tessel/map/combined_map.h"

namespace {

namespace fs = std::filesystem;
using mapdata::ColorMode;
using mapdata::ColourMatch;
using mapdata::Dither;
using mapdata::TileConversion;

constexpr int kTile = mapdata::kTileSize;
constexpr int kQualityWidth = 5 * kTile;
constexpr int kQualityHeight = 4 * kTile;
constexpr int kSpeedSize = 20 * kTile;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

const bench::MapLikeImage& QualityImage() {
  static const bench::MapLikeImage image = bench::MakeMapLikeImage(kQualityWidth, kQualityHeight);
  return image;
}

// The image as the tiles show it: each tile converted, its file decoded
// through the file's own colour table.
std::vector<std::uint32_t> AsTiles(const bench::MapLikeImage& image, const TileConversion& conversion) {
  std::vector<std::uint32_t> shown(image.pixels.size());
  std::vector<std::uint8_t> file;
  for (int ty = 0; ty < image.height / kTile; ++ty) {
    for (int tx = 0; tx < image.width / kTile; ++tx) {
      const std::uint32_t* first = image.pixels.data() + static_cast<std::size_t>(ty) * kTile * image.width + tx * kTile;
      mapdata::MakeTileFile(mapdata::RgbPixels{first, kTile, kTile, image.width}, conversion, file);
      const int bits = file[28];
      const std::uint32_t pixelsAt = file[10] | (file[11] << 8);
      const std::uint32_t rowLength = mapdata::BitmapRowLength(bits, kTile);
      for (int y = 0; y < kTile; ++y) {
        const std::uint8_t* row = file.data() + pixelsAt + rowLength * static_cast<std::uint32_t>(kTile - 1 - y);
        for (int x = 0; x < kTile; ++x) {
          const int index = bits == 8 ? row[x] : (row[x >> 3] >> (7 - (x & 7))) & 1;
          const std::uint8_t* entry = file.data() + 54 + 4 * index;  // blue, green, red
          shown[static_cast<std::size_t>(ty * kTile + y) * image.width + tx * kTile + x] =
              (std::uint32_t{entry[2]} << 16) | (std::uint32_t{entry[1]} << 8) | entry[0];
        }
      }
    }
  }
  return shown;
}

struct Quality {
  double blurredDeltaE = 0;  // mean CIEDE2000 after the blur
  double damaged = 0;        // share of line and text pixels more than 20 apart
  double damagedLines = 0;   // the same of the line pixels alone
  double damagedText = 0;    // and of the text pixels
  double luminance = 0;      // mean |ΔY| after the blur, Y from 0 to 1
  // The worst place, after the blur: where a diffusion that ran away
  // would show, however small.
  double worstBlurredDeltaE = 0;
  // The same two means after the blur over the two columns at each side of
  // every tile, and over the two rows at its top and its bottom: a dither
  // that starts or ends differently at a tile's border shows a seam there.
  double sidesDeltaE = 0, sidesLuminance = 0;
  double endsDeltaE = 0, endsLuminance = 0;
};

Quality Measure(const bench::MapLikeImage& image, const std::vector<std::uint32_t>& shown) {
  const bench::LinearImage original = bench::ToLinear(image.pixels, image.width, image.height);
  const bench::LinearImage tiles = bench::ToLinear(shown, image.width, image.height);
  const bench::LinearImage a = bench::Blur(original);
  const bench::LinearImage b = bench::Blur(tiles);
  Quality q;
  std::size_t masked = 0, damaged = 0, lines = 0, linesDamaged = 0, sides = 0, ends = 0;
  const std::size_t n = image.pixels.size();
  auto nearBorder = [](int v) { return v % kTile < 2 || v % kTile >= kTile - 2; };
  for (std::size_t i = 0; i < n; ++i) {
    const double blurred = bench::Ciede2000(bench::LabOfLinear(&a.rgb[3 * i]), bench::LabOfLinear(&b.rgb[3 * i]));
    const double luminance = std::fabs(bench::Luminance(&a.rgb[3 * i]) - bench::Luminance(&b.rgb[3 * i]));
    q.blurredDeltaE += blurred;
    q.worstBlurredDeltaE = std::max(q.worstBlurredDeltaE, blurred);
    q.luminance += luminance;
    const int x = static_cast<int>(i % static_cast<std::size_t>(image.width));
    const int y = static_cast<int>(i / static_cast<std::size_t>(image.width));
    // Not at the map's own edges, where the blur itself differs.
    const bool inside = x >= 2 && x < image.width - 2 && y >= 2 && y < image.height - 2;
    if (inside && nearBorder(x)) {
      ++sides;
      q.sidesDeltaE += blurred;
      q.sidesLuminance += luminance;
    }
    if (inside && nearBorder(y)) {
      ++ends;
      q.endsDeltaE += blurred;
      q.endsLuminance += luminance;
    }
    if (image.line[i] || image.text[i]) {
      ++masked;
      const double d = bench::Ciede2000(bench::LabOfLinear(&original.rgb[3 * i]), bench::LabOfLinear(&tiles.rgb[3 * i]));
      if (d > 20) ++damaged;
      if (image.line[i]) {
        ++lines;
        if (d > 20) ++linesDamaged;
      }
    }
  }
  q.blurredDeltaE /= static_cast<double>(n);
  q.luminance /= static_cast<double>(n);
  q.sidesDeltaE /= static_cast<double>(sides);
  q.sidesLuminance /= static_cast<double>(sides);
  q.endsDeltaE /= static_cast<double>(ends);
  q.endsLuminance /= static_cast<double>(ends);
  q.damaged = masked == 0 ? 0 : static_cast<double>(damaged) / static_cast<double>(masked);
  q.damagedLines = lines == 0 ? 0 : static_cast<double>(linesDamaged) / static_cast<double>(lines);
  q.damagedText = masked == lines ? 0 : static_cast<double>(damaged - linesDamaged) / static_cast<double>(masked - lines);
  return q;
}

const char* Name(const TileConversion& c) {
  static std::string name;
  name = std::string(mapdata::ColourMatchName(c.match)) + "/" + std::string(mapdata::DitherName(c.dither));
  return name.c_str();
}

// As bench::PrintRatio, for a figure that may well be 0.
bool PrintAtMost(const char* label, double value, double limit) {
  const bool ok = value <= limit;
  std::printf("%s: %.4f (target <= %.2f) %s\n", label, value, limit, ok ? "PASS" : "FAIL");
  return ok;
}

bool QualityFigures() {
  const bench::MapLikeImage& image = QualityImage();
  std::size_t lines = 0, text = 0;
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    lines += image.line[i];
    text += image.text[i];
  }
  std::printf("map of %d x %d pixels: %.1f %% line pixels, %.1f %% text pixels\n", image.width, image.height,
              100.0 * static_cast<double>(lines) / static_cast<double>(image.pixels.size()),
              100.0 * static_cast<double>(text) / static_cast<double>(image.pixels.size()));
  const ColourMatch matches[] = {ColourMatch::kRgb, ColourMatch::kLab};
  const Dither dithers[] = {Dither::kNone, Dither::kDiffuse, Dither::kEdge};
  bool ok = true;
  for (const ColorMode mode : {ColorMode::kColour, ColorMode::kMonochrome, ColorMode::kGrayscale}) {
    const char* modeName = mode == ColorMode::kColour ? "8-bit colour" : mode == ColorMode::kMonochrome ? "monochrome" : "grayscale";
    Quality rule, chosen;
    for (const ColourMatch m : matches) {
      for (const Dither d : dithers) {
        const TileConversion c{mode, m, d};
        const Quality q = Measure(image, AsTiles(image, c));
        std::printf("%-12s %-12s CIEDE2000 after the blur %6.3f (worst %5.1f)   line/text pixels > 20: %6.2f %% (lines %.2f %%, "
                    "text %.2f %%)   |dY| after the blur %.5f\n",
                    modeName, Name(c), q.blurredDeltaE, q.worstBlurredDeltaE, 100 * q.damaged, 100 * q.damagedLines,
                    100 * q.damagedText, q.luminance);
        std::printf("%-12s %-12s   at the tiles' sides: CIEDE2000 %6.3f, |dY| %.5f;   at their tops and bottoms: CIEDE2000 "
                    "%6.3f, |dY| %.5f\n",
                    "", "", q.sidesDeltaE, q.sidesLuminance, q.endsDeltaE, q.endsLuminance);
        if (c.IsFormatRule()) rule = q;
        if (m == ColourMatch::kLab && d == Dither::kEdge) chosen = q;
      }
    }
    if (mode == ColorMode::kColour) {
      ok &= bench::PrintRatio("8-bit colour, lab/edge: CIEDE2000 after the blur", chosen.blurredDeltaE, 1.0, 1.5);
      ok &= bench::PrintRatio("8-bit colour, lab/edge / the format's rule: CIEDE2000 after the blur", chosen.blurredDeltaE,
                              rule.blurredDeltaE, 0.2);
      ok &= PrintAtMost("8-bit colour, lab/edge: share of line and text pixels more than 20 apart", chosen.damaged, 0.01);
    } else if (mode == ColorMode::kMonochrome) {
      ok &= bench::PrintRatio("monochrome, lab/edge / the threshold: luminance difference after the blur",
                              chosen.luminance, rule.luminance, 0.5);
    }
  }
  return ok;
}

// One tile of the map, for the conversion times: one inland (column 1,
// row 1), or the sea's in the bottom right corner, where the diffusion owes
// light below black at nearly every pixel.
void ConvertTileAt(benchmark::State& state, TileConversion conversion, int column, int row) {
  const bench::MapLikeImage& image = QualityImage();
  const mapdata::RgbPixels tile{image.pixels.data() + static_cast<std::ptrdiff_t>(row) * kTile * image.width + column * kTile,
                                kTile, kTile, image.width};
  std::vector<std::uint8_t> out;
  mapdata::MakeTileFile(tile, conversion, out);
  for (auto _ : state) {
    mapdata::MakeTileFile(tile, conversion, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void ConvertTile(benchmark::State& state, TileConversion conversion) { ConvertTileAt(state, conversion, 1, 1); }
void ConvertSeaTile(benchmark::State& state, TileConversion conversion) {
  ConvertTileAt(state, conversion, kQualityWidth / kTile - 1, kQualityHeight / kTile - 1);
}

BENCHMARK_CAPTURE(ConvertTile, colour_rgb_none, TileConversion{ColorMode::kColour});
BENCHMARK_CAPTURE(ConvertTile, colour_rgb_diffuse, TileConversion{ColorMode::kColour, ColourMatch::kRgb, Dither::kDiffuse});
BENCHMARK_CAPTURE(ConvertTile, colour_lab_none, TileConversion{ColorMode::kColour, ColourMatch::kLab, Dither::kNone});
BENCHMARK_CAPTURE(ConvertTile, colour_lab_diffuse, TileConversion{ColorMode::kColour, ColourMatch::kLab, Dither::kDiffuse});
BENCHMARK_CAPTURE(ConvertTile, colour_lab_edge, TileConversion{ColorMode::kColour, ColourMatch::kLab, Dither::kEdge});
BENCHMARK_CAPTURE(ConvertTile, mono_rgb_none, TileConversion{ColorMode::kMonochrome});
BENCHMARK_CAPTURE(ConvertTile, mono_lab_edge, TileConversion{ColorMode::kMonochrome, ColourMatch::kLab, Dither::kEdge});
BENCHMARK_CAPTURE(ConvertTile, gray_rgb_none, TileConversion{ColorMode::kGrayscale});
BENCHMARK_CAPTURE(ConvertTile, gray_lab_edge, TileConversion{ColorMode::kGrayscale, ColourMatch::kLab, Dither::kEdge});
BENCHMARK_CAPTURE(ConvertSeaTile, colour_rgb_none, TileConversion{ColorMode::kColour});
BENCHMARK_CAPTURE(ConvertSeaTile, colour_lab_edge, TileConversion{ColorMode::kColour, ColourMatch::kLab, Dither::kEdge});

// The map as a PNG file, through the program's own writer.
bool WritePng(const fs::path& path, const bench::MapLikeImage& image) {
  imaging::Canvas canvas(image.width, image.height);
  for (int y = 0; y < image.height; ++y) {
    std::copy(image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width,
              image.pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * image.width, canvas.Row(y));
  }
  try {
    imaging::WritePng(canvas, path);
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    return false;
  }
  return true;
}

double ExportSeconds(const fs::path& image, const fs::path& folder, const TileConversion& conversion,
                     tessel::ImageOpening opening) {
  common::StreamPrompts prompts(std::cerr);
  tessel::CCombinedMap map(tessel::MapServices{&prompts, nullptr});
  map.AddImageSource(image, tessel::GeoCorners{1, 0, 0, 1}, 1, opening);
  tessel::ExportRequest request;
  request.mode = conversion.mode;
  request.match = conversion.match;
  request.dither = conversion.dither;
  tessel::SilentProgress progress;
  const fs::path out = tessel::ExportFilePath(folder, request.layer, request.form);
  const double start = Now();
  const tessel::ExportOutcome outcome = tessel::ExportToPath(map, request, out, prompts, progress);
  const double seconds = Now() - start;
  std::error_code ec;
  fs::remove(out, ec);
  return outcome == tessel::ExportOutcome::kWritten ? seconds : -1;
}

bool SpeedFigures(const fs::path& folder) {
  const fs::path image = folder / "map-like.png";
  if (!fs::exists(image) && !WritePng(image, bench::MakeMapLikeImage(kSpeedSize, kSpeedSize))) {
    std::printf("cannot write %s\n", image.c_str());
    return false;
  }
  const TileConversion rule{ColorMode::kColour};
  const TileConversion chosen{ColorMode::kColour, ColourMatch::kLab, Dither::kEdge};
  bool ok = true;
  for (const auto& [opening, label] : {std::pair{tessel::ImageOpening::kForExport, "read row by row"},
                                       std::pair{tessel::ImageOpening::kDecodeWhole, "held decoded"}}) {
    double ruleBest = 1e9, chosenBest = 1e9;
    for (int i = 0; i < 5; ++i) {
      ruleBest = std::min(ruleBest, ExportSeconds(image, folder, rule, opening));
      chosenBest = std::min(chosenBest, ExportSeconds(image, folder, chosen, opening));
    }
    std::printf("export of %d x %d, %s, %d cores: format's rule %.3f s, lab/edge %.3f s\n", kSpeedSize, kSpeedSize, label,
                common::UsableCores(), ruleBest, chosenBest);
    const std::string what = std::string("export, ") + label + ", lab/edge / the format's rule";
    ok &= bench::PrintRatio(what.c_str(), chosenBest, ruleBest, 1.5);
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  // A last argument --tiles-only, --quality-only or --speed-only runs only that part.
  const std::string only = argc > 1 ? argv[argc - 1] : "";
  if (only == "--tiles-only" || only == "--quality-only" || only == "--speed-only") --argc;
  benchmark::Initialize(&argc, argv);
  bench::RecordingReporter reporter;
  if (only != "--quality-only" && only != "--speed-only") benchmark::RunSpecifiedBenchmarks(&reporter);
  if (only == "--tiles-only") return 0;
  bool ok = only == "--speed-only" || QualityFigures();
  if (only == "--quality-only") return ok ? 0 : 1;
  const fs::path folder = fs::path(argv[0]).parent_path() / "bench-images";
  std::error_code ec;
  fs::create_directories(folder, ec);
  ok &= SpeedFigures(folder);
  benchmark::Shutdown();
  return ok ? 0 : 1;
}
