// Making tile files: the colour conversion must stay within 4 × the grayscale
// conversion of the same photograph-like canvas, so the nearest-colour search
// never dominates an export.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bench_ratio.h"
#include "mapdata/tile_bitmap.h"

namespace {

// Smooth gradients in each channel plus noise: many colour cells, as in an
// aerial photograph or a shaded relief map.
const std::vector<std::uint32_t>& PhotoCanvas() {
  static const std::vector<std::uint32_t> pixels = [] {
    std::vector<std::uint32_t> p(mapdata::kTileSize * mapdata::kTileSize);
    std::mt19937 rng(12345);
    std::normal_distribution<double> noise(0.0, 12.0);
    auto clamp = [](double v) { return static_cast<std::uint32_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v)))); };
    for (int y = 0; y < mapdata::kTileSize; ++y) {
      for (int x = 0; x < mapdata::kTileSize; ++x) {
        const double r = 128 + 100 * std::sin(x * 0.021) + noise(rng);
        const double g = 120 + 90 * std::cos(y * 0.017 + x * 0.006) + noise(rng);
        const double b = 110 + 80 * std::sin((x + y) * 0.013) + noise(rng);
        p[static_cast<std::size_t>(y) * mapdata::kTileSize + x] = 0xFF000000u | (clamp(r) << 16) | (clamp(g) << 8) | clamp(b);
      }
    }
    return p;
  }();
  return pixels;
}

void MakeTile(benchmark::State& state, mapdata::ColorMode mode) {
  const mapdata::RgbPixels view{PhotoCanvas().data(), mapdata::kTileSize, mapdata::kTileSize, mapdata::kTileSize};
  std::vector<std::uint8_t> out;
  mapdata::MakeTileFile(view, mode, out);  // builds the colour search tables outside the timing
  for (auto _ : state) {
    mapdata::MakeTileFile(view, mode, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
}

void BM_TileMonochrome(benchmark::State& state) { MakeTile(state, mapdata::ColorMode::kMonochrome); }
void BM_TileGrayscale(benchmark::State& state) { MakeTile(state, mapdata::ColorMode::kGrayscale); }
void BM_TileColour(benchmark::State& state) { MakeTile(state, mapdata::ColorMode::kColour); }

BENCHMARK(BM_TileMonochrome);
BENCHMARK(BM_TileGrayscale);
BENCHMARK(BM_TileColour);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const bool ok = bench::PrintRatio("colour tile / grayscale tile", reporter.Time("BM_TileColour"),
                                    reporter.Time("BM_TileGrayscale"), 4.0);
  benchmark::Shutdown();
  return ok ? 0 : 1;
}
