// The view's repaint after a scroll of 120 pixels, tiles in the cache: the
// frame brought up to date and painted with QPainter as the window paints
// it, at most 1.1 × painting an already prepared QImage of the same
// 1920 × 1080 size.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "bench/bench_ratio.h"
#include "bench/view_bench_map.h"
#include "common/profile.h"
#include "imaging/qt/canvas_image.h"
#include "tessel/settings/settings_store.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kStep = 120;

void BM_RepaintAfterScroll(benchmark::State& state) {
  bench::MemoryMap map;
  bench::MemoryDocument document;
  document.source = &map;
  common::MemoryProfile profile;
  tessel::SettingsStore settings(profile);
  tessel::TesselViewModel view(document, settings);
  view.SetClientSize(kWidth, kHeight);
  view.OnUpdate(tessel::UpdateHint::kMapLoaded);
  QImage window(kWidth, kHeight, QImage::Format_RGB32);
  // Back and forth over the same tiles, so all of them stay in the cache.
  view.ScrollToPosition({1000, 1000 + kStep});
  view.PreparedFrame();
  int direction = -1;
  for (auto _ : state) {
    const imaging::Point p = view.ScrollPosition();
    view.ScrollToPosition({p.x, p.y + direction * kStep});
    direction = -direction;
    const imaging::Canvas& canvas = view.PreparedFrame();
    const QImage frame = imaging::WrapCanvas(canvas);
    QPainter painter(&window);
    imaging::PaintCanvas(painter, frame, canvas);
    painter.end();
    benchmark::DoNotOptimize(window.constBits());
    benchmark::ClobberMemory();
  }
}

void BM_PaintPreparedImage(benchmark::State& state) {
  QImage prepared(kWidth, kHeight, QImage::Format_RGB32);
  prepared.fill(0xFF336699u);
  QImage window(kWidth, kHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&window);
    painter.drawImage(0, 0, prepared);
    painter.end();
    benchmark::DoNotOptimize(window.constBits());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_RepaintAfterScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintPreparedImage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const bool ok = bench::PrintRatio("repaint of a 1920 x 1080 view after a scroll of 120 / QPainter of a prepared QImage",
                                    reporter.Time("BM_RepaintAfterScroll"), reporter.Time("BM_PaintPreparedImage"), 1.1);
  return ok ? 0 : 1;
}
