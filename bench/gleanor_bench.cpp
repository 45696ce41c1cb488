// Packing a tile folder: converting 2000 tiles of 58678 bytes (an 8-bit
// 240 × 240 tile each) must cost at most 1.5 × copying the same bytes into
// one file with cat, so the converter adds little to the disk's own work.
// The tiles are made at start in a temporary folder and removed at the end.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "gleanor/conversion.h"
#include "tests/support/temp_folder.h"

// Builds one synthetic tile folder and times three ways of joining its files: cat in a child
// process, and gleanor::Convert to a map container and to a Palm database. All three benchmarks
// reach the folder through one global pointer, which main sets before the run. Each deletes its
// output untimed before every iteration and compares the size of the last output with a computed
// total afterwards. main then looks up the recorded times by benchmark name and turns the two
// ratios to cat into the exit code.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kTilesAcross = 50;
constexpr int kTilesDown = 40;
constexpr int kTiles = kTilesAcross * kTilesDown;
constexpr std::size_t kTileSize = 58678;

class BenchFolder {
 public:
  BenchFolder() {
    fs::create_directory(Tiles());
    std::ofstream(Tiles() / "mapinfo.dat") << "Garmap CE\nbenchmark\nbmp\n" << kTilesAcross << "\n" << kTilesDown
                                           << "\n36\n139\n35\n140\n240\n240\n8\n";
    // One random buffer serves all tiles, and the fixed seed gives the same bytes on every run.
    std::vector<char> bytes(kTileSize);
    std::mt19937 rng(2024);
    for (char& b : bytes) b = static_cast<char>(rng());
    for (int i = 0; i < kTiles; ++i) {
      // The index goes in low byte first, so no two tiles are identical: tile 1999 (0x07CF) gets
      // 0xCF at 100 and 0x07 at 101.
      bytes[100] = static_cast<char>(i);
      bytes[101] = static_cast<char>(i >> 8);
      std::ofstream(Tiles() / (std::to_string(i) + ".bmp"), std::ios::binary).write(bytes.data(), kTileSize);
    }
  }
  fs::path Tiles() const { return root_ / "area"; }
  fs::path Output(const char* name) const { return root_ / name; }

 private:
  testsupport::TempFolder root_;
};

// Benchmark functions receive only the State, so the folder reaches them through this pointer. It
// does not own the folder, which lives in main.
BenchFolder* folder = nullptr;

// Deletes the previous output with the clock stopped, so each iteration creates its file anew. On
// the first iteration there is nothing to delete, which fs::remove does not treat as an error.
void Remove(benchmark::State& state, const fs::path& path) {
  state.PauseTiming();
  fs::remove(path);
  state.ResumeTiming();
}

void Check(benchmark::State& state, const fs::path& path, std::uint64_t size) {
  if (fs::file_size(path) != size) state.SkipWithError("the output has the wrong size");
}

void BM_GleanorContainer(benchmark::State& state) {
  const fs::path out = folder->Output("area.mbp");
  for (auto _ : state) {
    Remove(state, out);
    const auto result = gleanor::Convert(folder->Tiles().string(), out.string(), gleanor::OutputForm::kMapContainer);
    if (!result.written) state.SkipWithError(result.message.c_str());
  }
  // 256 bytes plus the tiles: 256 + 2000 × 58678 = 117356256.
  Check(state, out, 256 + std::uint64_t{kTiles} * kTileSize);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kTiles * kTileSize));
}

void BM_GleanorDatabase(benchmark::State& state) {
  const fs::path out = folder->Output("map1.pdb");
  for (auto _ : state) {
    Remove(state, out);
    const auto result = gleanor::Convert(folder->Tiles().string(), out.string(), gleanor::OutputForm::kPalmDatabase);
    if (!result.written) state.SkipWithError(result.message.c_str());
  }
  // Here each tile adds 8 bytes beyond its own: 334 + 2000 × 58686 = 117372334.
  Check(state, out, 334 + std::uint64_t{kTiles} * (kTileSize + 8));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kTiles * kTileSize));
}

// cat 0.bmp 1.bmp … 1999.bmp > out, started the way a shell starts it.
void BM_CatTiles(benchmark::State& state) {
  const fs::path out = folder->Output("cat.mbp");
  std::vector<std::string> args = {"cat"};
  for (int i = 0; i < kTiles; ++i) args.push_back((folder->Tiles() / (std::to_string(i) + ".bmp")).string());
  std::vector<char*> argv;
  // Pointers are taken only once args is complete, since a growing vector may move its strings and
  // leave earlier pointers dangling.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    Remove(state, out);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child opens the output as its own stdout, so the tile bytes never pass through this
    // process.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cat", &actions, nullptr, argv.data(), environ) != 0) state.SkipWithError("cannot run cat");
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // Waiting inside the loop puts cat's whole run into the measured time.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("cat failed");
  }
  Check(state, out, std::uint64_t{kTiles} * kTileSize);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kTiles * kTileSize));
}

// Wall time is needed because cat's work happens in another process. MinTime and UseRealTime also
// add the suffixes to the names that main looks up, so change both places together.
BENCHMARK(BM_CatTiles)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_GleanorContainer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_GleanorDatabase)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  BenchFolder tiles;
  folder = &tiles;
  bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double cat = reporter.Time("BM_CatTiles/min_time:1.000/real_time");
  const double container = reporter.Time("BM_GleanorContainer/min_time:1.000/real_time");
  const double database = reporter.Time("BM_GleanorDatabase/min_time:1.000/real_time");
  std::printf("cat: %.1f ms, container: %.1f ms, database: %.1f ms\n", cat, container, database);
  bool ok = bench::PrintRatio("container conversion / cat", container, cat, 1.5);
  // PrintRatio stands before && so that the database ratio is printed even when the container has
  // already failed.
  ok = bench::PrintRatio("database conversion / cat", database, cat, 1.5) && ok;
  benchmark::Shutdown();
  folder = nullptr;
  return ok ? 0 : 1;
}
