// Drawing map tiles onto a canvas: an 8-bit 240 × 240 tile, as the map's
// tile cache keeps it (converted once into canvas words when it is kept),
// must be drawn at the speed of copying its output bytes, and so must a
// 24-bit tile straight from its rows; both measured against memcpy of the
// same bytes into the same canvas rows in the same run. A tile is drawn for
// every tile of an export and about twenty times per repaint of a view. The
// kernel is the one the programs choose here; TESSEL_KERNEL=portable or
// avx2 measures what machines without AVX-512 run.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench_ratio.h"
#include "imaging/bitmap.h"
#include "imaging/canvas.h"
#include "imaging/row_converter.h"
#include "mapdata/colour_table.h"
#include "mapdata/tile_bitmap.h"

namespace {

constexpr int kTile = mapdata::kTileSize;
constexpr std::int64_t kTileOutputBytes = std::int64_t{kTile} * kTile * sizeof(std::uint32_t);

// A container tile as the decoder delivers it: 8 bits per pixel with the
// fixed colour table, indices spread over the whole table.
imaging::Bitmap MakeTile(int bits) {
  imaging::Bitmap tile(kTile, kTile, bits);
  std::mt19937 rng(2024);
  for (auto& byte : tile.Pixels()) byte = static_cast<std::uint8_t>(rng());
  for (std::size_t i = 0; i < tile.Palette().size(); ++i) tile.Palette()[i] = mapdata::kColourTable[i];
  return tile;
}

// Argument 240: the export's 240 × 240 tile canvas; 1024: a view of
// 1024 × 768 with the tile drawn inside it.
imaging::Canvas MakeCanvas(std::int64_t which) { return which == 240 ? imaging::Canvas(240, 240) : imaging::Canvas(1024, 768); }
imaging::Point TilePosition(std::int64_t which) { return which == 240 ? imaging::Point{0, 0} : imaging::Point{300, 200}; }

void DrawTile(benchmark::State& state, int bits, imaging::RowKernel kernel) {
  if (!imaging::RowKernelSupported(kernel)) {
    state.SkipWithError("this processor does not run the kernel");
    return;
  }
  const imaging::Bitmap tile = MakeTile(bits);
  imaging::Canvas canvas = MakeCanvas(state.range(0));
  canvas.SetBlitKernel(kernel);
  const imaging::Point at = TilePosition(state.range(0));
  for (auto _ : state) {
    canvas.DrawBitmap(tile, at);
    benchmark::DoNotOptimize(canvas.Pixels());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * kTileOutputBytes);
}

// The 8-bit tile as the cache keeps it: in canvas words.
void BM_DrawTile8(benchmark::State& state) {
  const imaging::Bitmap tile = imaging::ToCanvasWords(MakeTile(8));
  imaging::Canvas canvas = MakeCanvas(state.range(0));
  const imaging::Point at = TilePosition(state.range(0));
  for (auto _ : state) {
    canvas.DrawBitmap(tile, at);
    benchmark::DoNotOptimize(canvas.Pixels());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kTileOutputBytes);
}
// Keeping it: the one conversion of its palette indices into words.
void BM_KeepTile8(benchmark::State& state) {
  const imaging::Bitmap tile = MakeTile(8);
  for (auto _ : state) {
    imaging::Bitmap words = imaging::ToCanvasWords(tile);
    benchmark::DoNotOptimize(words.Pixels().data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kTileOutputBytes);
}
// The 8-bit tile drawn from its indices, as a tile too large to be kept
// in words is drawn.
void BM_DrawTile8Indices(benchmark::State& state) { DrawTile(state, 8, imaging::BestRowKernel()); }
void BM_DrawTile8Portable(benchmark::State& state) { DrawTile(state, 8, imaging::RowKernel::kPortable); }
void BM_DrawTile(benchmark::State& state) { DrawTile(state, static_cast<int>(state.range(1)), imaging::BestRowKernel()); }

// The yardstick: memcpy of the tile's output bytes, row by row, into the
// same place of the same canvas.
void BM_MemcpyTileRows(benchmark::State& state) {
  const std::vector<std::uint32_t> source(static_cast<std::size_t>(kTile) * kTile, 0xFF123456u);
  imaging::Canvas canvas = MakeCanvas(state.range(0));
  const imaging::Point at = TilePosition(state.range(0));
  for (auto _ : state) {
    for (int y = 0; y < kTile; ++y) {
      std::memcpy(canvas.Row(at.y + y) + at.x, source.data() + static_cast<std::size_t>(y) * kTile,
                  kTile * sizeof(std::uint32_t));
    }
    benchmark::DoNotOptimize(canvas.Pixels());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * kTileOutputBytes);
}

// A whole repaint of a 1024 × 768 view scrolled to (100, 50): the 5 × 4
// tiles it touches, clipped at its edges, as the cache keeps them.
void BM_RepaintView(benchmark::State& state) {
  const imaging::Bitmap tile = imaging::ToCanvasWords(MakeTile(8));
  imaging::Canvas canvas(1024, 768);
  canvas.SetViewportOrigin({-100, -50});
  std::int64_t tiles = 0;
  for (auto _ : state) {
    for (int y = 0; y < 50 + 768; y += kTile) {
      for (int x = 0; x < 100 + 1024; x += kTile) {
        canvas.DrawBitmap(tile, {x, y});
        ++tiles;
      }
    }
    benchmark::DoNotOptimize(canvas.Pixels());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(tiles);
  state.SetBytesProcessed(state.iterations() * std::int64_t{1024} * 768 * 4);
}

void BM_MemcpyView(benchmark::State& state) {
  const std::vector<std::uint32_t> source(std::size_t{1024} * 768, 0xFF123456u);
  imaging::Canvas canvas(1024, 768);
  for (auto _ : state) {
    std::memcpy(canvas.Pixels(), source.data(), source.size() * sizeof(std::uint32_t));
    benchmark::DoNotOptimize(canvas.Pixels());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{1024} * 768 * 4);
}

BENCHMARK(BM_DrawTile8)->Arg(240)->Arg(1024);
BENCHMARK(BM_MemcpyTileRows)->Arg(240)->Arg(1024);
BENCHMARK(BM_KeepTile8);
BENCHMARK(BM_DrawTile8Indices)->Arg(240);
BENCHMARK(BM_DrawTile8Portable)->Arg(240);
BENCHMARK(BM_DrawTile)->ArgsProduct({{240, 1024}, {1, 4, 24, 32}})->ArgNames({"canvas", "bits"});
BENCHMARK(BM_RepaintView);
BENCHMARK(BM_MemcpyView);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("kernel: %s\n", imaging::RowKernelName(imaging::BestRowKernel()));
  bool ok = bench::PrintRatio("8-bit tile as kept onto a 240 x 240 canvas / memcpy of its bytes",
                              reporter.Time("BM_DrawTile8/240"), reporter.Time("BM_MemcpyTileRows/240"), 1.5);
  ok &= bench::PrintRatio("8-bit tile as kept onto a 1024 x 768 canvas / memcpy of its bytes",
                          reporter.Time("BM_DrawTile8/1024"), reporter.Time("BM_MemcpyTileRows/1024"), 1.5);
  ok &= bench::PrintRatio("24-bit tile onto a 240 x 240 canvas / memcpy of its bytes",
                          reporter.Time("BM_DrawTile/canvas:240/bits:24"), reporter.Time("BM_MemcpyTileRows/240"), 1.5);
  // For information: keeping a tile, drawing from indices, a whole repaint.
  auto info = [&](const char* label, const char* name, const char* yardstick) {
    const double a = reporter.Time(name);
    const double b = reporter.Time(yardstick);
    if (a > 0 && b > 0) std::printf("%s: %.3f (information)\n", label, a / b);
  };
  info("keeping an 8-bit tile in canvas words (once) / memcpy", "BM_KeepTile8", "BM_MemcpyTileRows/240");
  info("8-bit tile from its indices onto a 240 x 240 canvas / memcpy", "BM_DrawTile8Indices/240", "BM_MemcpyTileRows/240");
  info("portable 8-bit tile from its indices onto a 240 x 240 canvas / memcpy", "BM_DrawTile8Portable/240",
       "BM_MemcpyTileRows/240");
  info("repaint of a 1024 x 768 view / memcpy of the view", "BM_RepaintView", "BM_MemcpyView");
  benchmark::Shutdown();
  return ok ? 0 : 1;
}
