// The view's first paint after opening a container map: opening the file,
// the view taking the map and drawing its 1920 × 1080 frame, must cost at
// most 1.2 × reading the records of the tiles that frame shows and decoding
// them, with nothing else. The map is written during the setup: 24 × 16
// tiles of 240 × 240 pixels at 8 bits, the export's colour tiles.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "bench/bench_ratio.h"
#include "bench/view_bench_map.h"
#include "common/input_file.h"
#include "common/profile.h"
#include "imaging/image_decoder.h"
#include "mapdata/container.h"
#include "mapdata/mapheader.h"
#include "mapdata/tile_bitmap.h"
#include "tessel/map/container_file_source.h"
#include "tessel/settings/settings_store.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kTile = mapdata::kTileSize;
constexpr int kAcross = 24;
constexpr int kDown = 16;

class ContainerMap {
 public:
  ContainerMap() : path_(folder_ / "map.mbp") {
    mapdata::MapHeader header;
    header.tileRecordSize = mapdata::TileFileSize(mapdata::ColorMode::kColour);
    header.title = "bench";
    header.north = 46.0;
    header.west = 128.0;
    header.south = 30.0;
    header.east = 146.0;
    header.tilesAcross = kAcross;
    header.tilesDown = kDown;
    header.tileWidth = kTile;
    header.tileHeight = kTile;
    header.depth = 8;
    header.layer = 1;
    recordSize_ = header.tileRecordSize;
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    const mapdata::MapHeaderBlock block = mapdata::EncodeMapHeader(header);
    out.write(reinterpret_cast<const char*>(block.data()), block.size());
    // Smooth colour ramps with some noise, as a scanned map has.
    std::mt19937 rng(5);
    std::vector<std::uint32_t> pixels(std::size_t(kTile) * kTile);
    std::vector<std::uint8_t> tile;
    for (int t = 0; t < kAcross * kDown; ++t) {
      for (int y = 0; y < kTile; ++y) {
        for (int x = 0; x < kTile; ++x) {
          const std::uint32_t r = (x + t * 7) & 0xFF, g = (y + t * 3) & 0xFF, b = (x + y + rng() % 16) & 0xFF;
          pixels[std::size_t(y) * kTile + x] = (r << 16) | (g << 8) | b;
        }
      }
      mapdata::MakeTileFile({pixels.data(), kTile, kTile, kTile}, mapdata::ColorMode::kColour, tile);
      if (tile.size() != recordSize_) std::abort();
      out.write(reinterpret_cast<const char*>(tile.data()), static_cast<std::streamsize>(tile.size()));
    }
    if (!out) std::abort();
  }
  const std::filesystem::path& Path() const { return path_; }
  std::uint32_t RecordSize() const { return recordSize_; }

 private:
  testsupport::TempFolder folder_;
  std::filesystem::path path_;
  std::uint32_t recordSize_ = 0;
};

const ContainerMap& Map() {
  static const ContainerMap map;
  return map;
}

// A 1920 × 1080 view with its document and settings, no map yet.
struct BenchView {
  const tessel::MapServices services{nullptr, &imaging::ImageDecoder::Shared()};
  bench::MemoryDocument document;
  common::MemoryProfile profile;
  tessel::SettingsStore settings{profile};
  tessel::TesselViewModel view{document, settings};
  BenchView() { view.SetClientSize(kWidth, kHeight); }
};

// The tiles that the first paint shows, from where the view opens the map
// (asked of the view once): off tile edges, the frame shows parts of more
// tiles than its size holds whole, and each of them is read whole.
struct TileRange {
  int left = 0, top = 0, right = 0, bottom = 0;  // tile columns and rows, inclusive
};

const TileRange& VisibleTiles() {
  static const TileRange range = [] {
    BenchView b;
    tessel::CContainerFileSource source(b.services);
    if (source.Open(Map().Path()) != 0) std::abort();
    b.document.source = &source;
    b.view.OnUpdate(tessel::UpdateHint::kMapLoaded);
    const imaging::Point at = b.view.ScrollPosition();
    TileRange r;
    r.left = at.x / kTile;
    r.top = at.y / kTile;
    r.right = (std::min(kAcross * kTile, at.x + kWidth) - 1) / kTile;
    r.bottom = (std::min(kDown * kTile, at.y + kHeight) - 1) / kTile;
    b.document.source = nullptr;
    b.view.OnUpdate(tessel::UpdateHint::kMapClosed);
    return r;
  }();
  return range;
}

void BM_OpenAndFirstPaint(benchmark::State& state) {
  BenchView b;
  for (auto _ : state) {
    tessel::CContainerFileSource source(b.services);
    if (source.Open(Map().Path()) != 0) {
      state.SkipWithError("the map does not open");
      break;
    }
    b.document.source = &source;
    b.view.OnUpdate(tessel::UpdateHint::kMapLoaded);
    benchmark::DoNotOptimize(b.view.PreparedFrame().Pixels());
    benchmark::ClobberMemory();
    state.PauseTiming();
    if (b.view.Failures().HasPending()) state.SkipWithError("a tile failed");
    b.document.source = nullptr;
    b.view.OnUpdate(tessel::UpdateHint::kMapClosed);
    state.ResumeTiming();
  }
}

void BM_ReadAndDecodeVisibleTiles(benchmark::State& state) {
  const imaging::ImageDecoder& decoder = imaging::ImageDecoder::Shared();
  const TileRange& tiles = VisibleTiles();
  for (auto _ : state) {
    for (int ty = tiles.top; ty <= tiles.bottom; ++ty) {
      for (int tx = tiles.left; tx <= tiles.right; ++tx) {
        const auto index = static_cast<std::uint32_t>(ty * kAcross + tx);
        const std::vector<std::uint8_t> record = common::InputFile::Open(Map().Path())
                                                     .ReadRange(mapdata::ContainerTileOffset(index, Map().RecordSize()),
                                                                Map().RecordSize());
        imaging::Bitmap bitmap = decoder.Decode(record);
        benchmark::DoNotOptimize(bitmap.Pixels().data());
      }
    }
    benchmark::ClobberMemory();
  }
  state.counters["tiles"] = (tiles.right - tiles.left + 1) * (tiles.bottom - tiles.top + 1);
}

BENCHMARK(BM_OpenAndFirstPaint)->Unit(benchmark::kMillisecond)->Repetitions(7);
BENCHMARK(BM_ReadAndDecodeVisibleTiles)->Unit(benchmark::kMillisecond)->Repetitions(7);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Map();
  VisibleTiles();
  bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const bool ok = bench::PrintRatio("first paint of a 1920 x 1080 view after opening a container map / reading and decoding its visible tiles",
                                    reporter.Time("BM_OpenAndFirstPaint"), reporter.Time("BM_ReadAndDecodeVisibleTiles"), 1.2);
  return ok ? 0 : 1;
}
