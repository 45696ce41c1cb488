// The view's paint with a full track log: 65535 points, all but a few
// hundred of them far from the part of the map the window shows, must cost
// at most 1.2 × the same paint without a track log. Both paint a 1920 × 1080
// view of a 9600 × 9600 map whose tiles are in the cache.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include "bench/bench_ratio.h"
#include "bench/view_bench_map.h"
#include "common/profile.h"
#include "tessel/settings/settings_store.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kTrackPoints = 65535;
constexpr int kPointsInView = 500;

// The whole map's corners are 46° N 128° E to 30° N 146° E; the view shows
// its top-left part, where the first few hundred points lie.
tessel::TrackLog MakeTrackLog(const tessel::CMapSource& map) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> viewX(0, kWidth), viewY(0, kHeight);
  std::uniform_real_distribution<double> mapX(kWidth + 10, 9600), mapY(kHeight + 10, 9600);
  std::vector<tessel::TrackPoint> points(kTrackPoints);
  for (int k = 0; k < kTrackPoints; ++k) {
    const bool inView = k < kPointsInView;
    points[k].longitude = map.XToLongitude(static_cast<int>(inView ? viewX(rng) : mapX(rng)));
    points[k].latitude = map.YToLatitude(static_cast<int>(inView ? viewY(rng) : mapY(rng)));
  }
  return tessel::TrackLog(std::move(points));
}

void Paint(benchmark::State& state, bool withTrackLog) {
  bench::MemoryMap map;
  bench::MemoryDocument document;
  document.source = &map;
  if (withTrackLog) document.trackLog = MakeTrackLog(map);
  common::MemoryProfile profile;
  tessel::SettingsStore settings(profile);
  tessel::TesselViewModel view(document, settings);
  view.SetClientSize(kWidth, kHeight);
  view.OnUpdate(tessel::UpdateHint::kMapLoaded);
  view.ScrollToPosition({0, 0});
  view.PreparedFrame();  // the tiles into the cache
  for (auto _ : state) {
    view.Invalidate();
    benchmark::DoNotOptimize(view.PreparedFrame().Pixels());
    benchmark::ClobberMemory();
  }
}

void BM_PaintWithoutTrackLog(benchmark::State& state) { Paint(state, false); }
void BM_PaintWithTrackLog(benchmark::State& state) { Paint(state, true); }

BENCHMARK(BM_PaintWithoutTrackLog)->Unit(benchmark::kMillisecond)->Repetitions(7);
BENCHMARK(BM_PaintWithTrackLog)->Unit(benchmark::kMillisecond)->Repetitions(7);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const bool ok = bench::PrintRatio("paint with 65535 track points / paint without them",
                                    reporter.Time("BM_PaintWithTrackLog"), reporter.Time("BM_PaintWithoutTrackLog"), 1.2);
  return ok ? 0 : 1;
}
