// The warp of a 4800 x 4800 RGB GeoTIFF in UTM zone 54N (5 m pixels) to
// latitude/longitude, against `gdalwarp -t_srs EPSG:4326` of the same file,
// both writing a GeoTIFF into the same temporary folder. The image is made
// once at start with GDAL. Target: our warp (bilinear, at the resolution of
// the image's centre) costs at most 1.5 times gdalwarp.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include "bench/bench_ratio.h"
#include "tessel/georef/georeference.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSize = 4800;

fs::path g_folder;
fs::path g_image;

// Smooth colour with fine grain, as a scanned map: neither flat nor noise.
void MakeImage() {
  g_image = g_folder / "utm.tif";
  GDALAllRegister();
  GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
  const char* const options[] = {"INTERLEAVE=PIXEL", nullptr};
  std::unique_ptr<GDALDataset> ds(gtiff->Create(g_image.c_str(), kSize, kSize, 3, GDT_Byte, const_cast<char**>(options)));
  double transform[6] = {480000.0, 5.0, 0.0, 3960000.0, 0.0, -5.0};
  ds->SetGeoTransform(transform);
  OGRSpatialReference utm;
  utm.importFromEPSG(32654);
  ds->SetSpatialRef(&utm);
  std::vector<std::uint8_t> row(std::size_t{kSize} * 3);
  std::uint32_t seed = 12345;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const double fx = x / 4800.0;
      const double fy = y / 4800.0;
      const double base = 0.5 + 0.3 * std::sin(9.0 * fx + 4.0 * std::sin(5.0 * fy)) * std::cos(7.0 * fy);
      for (int k = 0; k < 3; ++k) {
        seed = seed * 1664525u + 1013904223u;
        const int v = static_cast<int>((base + 0.1 * k * std::sin(11.0 * fy)) * 255.0) + static_cast<int>(seed >> 28) - 8;
        row[static_cast<std::size_t>(x) * 3 + k] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
    if (ds->RasterIO(GF_Write, 0, y, kSize, 1, row.data(), kSize, 1, GDT_Byte, 3, nullptr, 3, 0, 1, nullptr) !=
        CE_None) {
      throw std::runtime_error("write");
    }
  }
}

void BM_TesselWarp(benchmark::State& state) {
  for (auto _ : state) {
    const std::unique_ptr<tessel::georef::WarpedImage> warped = tessel::georef::WarpToGeographic(g_image, g_folder);
    benchmark::DoNotOptimize(warped->Width());
  }
}

void BM_Gdalwarp(benchmark::State& state) {
  const fs::path out = g_folder / "gdalwarp.tif";
  const std::string command = "gdalwarp -q -overwrite -t_srs EPSG:4326 '" + g_image.string() + "' '" + out.string() + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("gdalwarp failed");
      break;
    }
    std::error_code ec;
    fs::remove(out, ec);
  }
}

BENCHMARK(BM_Gdalwarp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TesselWarp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const testsupport::TempFolder folder;
  g_folder = folder.Path();
  MakeImage();  // not part of any measurement
  bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const bool ok = bench::PrintRatio("warp of 4800 x 4800 UTM RGB: tessel / gdalwarp -t_srs EPSG:4326",
                                    reporter.Time("BM_TesselWarp/iterations:3/real_time"),
                                    reporter.Time("BM_Gdalwarp/iterations:3/real_time"), 1.5);
  benchmark::Shutdown();
  return ok ? 0 : 1;
}
