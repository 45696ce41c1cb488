// A projected GeoTIFF of 20 000 × 20 000 RGB pixels (UTM zone 54N, 5 m,
// tiled; made once with GDAL and kept in the build folder, bench-images)
// read through GDAL, warped to latitude/longitude on demand:
//   - opening it (the module already loaded) in at most 0.05 s;
//   - a 240 × 240 region exported by tessel-cli, start-up included, in at
//     most 0.05 × `gdalwarp -t_srs EPSG:4326` of the whole image;
//   - the whole raster exported by tessel-cli in at most 1.2 × gdalwarp of
//     the whole image followed by tessel-cli's export of gdalwarp's result
//     (also shown against `gdalwarp -r bilinear`, which makes the picture
//     ours is: gdalwarp's default takes the nearest pixel);
//   - the peak memory of that export at most 64 MiB + two rows of tiles +
//     GDAL's block cache (64 MiB).
// Each process is measured by wait4: its wall time and its peak.
//
//   bench_raster [SIZE]   another size than 20 000 (a quick look)

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include "tessel/georef/raster_dataset.h"

namespace {

namespace fs = std::filesystem;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Smooth colour with fine grain, as a scanned map: neither flat nor noise.
void MakeImage(const fs::path& path, int size) {
  GDALAllRegister();
  GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
  const char* const options[] = {"INTERLEAVE=PIXEL", "TILED=YES", "BIGTIFF=IF_SAFER", nullptr};
  const fs::path partial = path.string() + ".partial";
  std::unique_ptr<GDALDataset> ds(gtiff->Create(partial.c_str(), size, size, 3, GDT_Byte, const_cast<char**>(options)));
  if (!ds) throw std::runtime_error("cannot create " + partial.string());
  double transform[6] = {450000.0, 5.0, 0.0, 4000000.0, 0.0, -5.0};
  ds->SetGeoTransform(transform);
  OGRSpatialReference utm;
  utm.importFromEPSG(32654);
  ds->SetSpatialRef(&utm);
  constexpr int kBand = 256;
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(size) * 3 * kBand);
  std::uint32_t seed = 12345;
  for (int top = 0; top < size; top += kBand) {
    const int h = std::min(kBand, size - top);
    for (int r = 0; r < h; ++r) {
      const double fy = (top + r) / static_cast<double>(size);
      for (int x = 0; x < size; ++x) {
        const double fx = x / static_cast<double>(size);
        const double base = 0.5 + 0.3 * std::sin(29.0 * fx + 4.0 * std::sin(17.0 * fy)) * std::cos(23.0 * fy);
        for (int k = 0; k < 3; ++k) {
          seed = seed * 1664525u + 1013904223u;
          const int v = static_cast<int>((base + 0.1 * k * std::sin(31.0 * fy)) * 255.0) + static_cast<int>(seed >> 28) - 8;
          rows[(static_cast<std::size_t>(r) * size + x) * 3 + k] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
        }
      }
    }
    if (ds->RasterIO(GF_Write, 0, top, size, h, rows.data(), size, h, GDT_Byte, 3, nullptr, 3,
                     static_cast<GSpacing>(size) * 3, 1, nullptr) != CE_None) {
      throw std::runtime_error("write");
    }
  }
  ds.reset();
  fs::rename(partial, path);
}

struct Cost {
  double seconds = 0;
  long peakKiB = 0;
  int status = -1;
};

Cost Run(const std::vector<std::string>& args) {
  const double start = Now();
  const pid_t child = ::fork();
  if (child == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  Cost cost;
  cost.seconds = Now() - start;
  cost.peakKiB = usage.ru_maxrss;
  cost.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return cost;
}

bool Ratio(const char* label, double value, double limit, const char* unit = "") {
  const bool ok = value <= limit;
  std::printf("%s: %.3f%s (target <= %.3f%s) %s\n", label, value, unit, limit, unit, ok ? "PASS" : "FAIL");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const int size = argc > 1 ? std::atoi(argv[1]) : 20000;
  const fs::path images = fs::path(TESSEL_CLI_PROGRAM).parent_path().parent_path() / "bench-images";
  fs::create_directories(images);
  const fs::path image = images / ("utm-" + std::to_string(size) + ".tif");
  if (!fs::exists(image)) {
    std::printf("making %s ...\n", image.c_str());
    MakeImage(image, size);
  }
  const fs::path work = images / "raster-work";
  fs::remove_all(work);
  fs::create_directories(work);
  const std::string cli = TESSEL_CLI_PROGRAM;
  bool ok = true;

  // Opening, the module loaded and GDAL set up by a first open.
  tessel::georef::DatasetRequest request;
  request.file = image;
  tessel::georef::OpenedDataset first = tessel::georef::OpenDataset(request);
  if (!first.dataset) {
    std::printf("cannot open %s: %s\n", image.c_str(), first.info.detail.c_str());
    return 1;
  }
  double open = 1e9;
  for (int i = 0; i < 5; ++i) {
    const double start = Now();
    const tessel::georef::OpenedDataset again = tessel::georef::OpenDataset(request);
    open = std::min(open, Now() - start);
  }
  const int w = first.info.width;
  const int h = first.info.height;
  std::printf("frame %d x %d, warped: %s\n", w, h, first.info.warped ? "yes" : "no");
  ok &= Ratio("opening the raster", open, 0.05, " s");

  const Cost gdalwarp = Run({"gdalwarp", "-q", "-overwrite", "-t_srs", "EPSG:4326", image.string(),
                             (work / "gdalwarp.tif").string()});
  std::printf("gdalwarp -t_srs EPSG:4326 of the whole image: %.2f s, peak %ld KiB\n", gdalwarp.seconds, gdalwarp.peakKiB);
  // gdalwarp's own default is the nearest pixel; the same picture as ours,
  // bilinear, costs it this:
  const Cost bilinear = Run({"gdalwarp", "-q", "-overwrite", "-t_srs", "EPSG:4326", "-r", "bilinear", image.string(),
                             (work / "gdalwarp-bilinear.tif").string()});
  std::printf("gdalwarp -t_srs EPSG:4326 -r bilinear of the whole image: %.2f s\n", bilinear.seconds);
  fs::remove(work / "gdalwarp-bilinear.tif");
  fs::create_directories(work / "region");
  const std::string region = std::to_string(w / 2) + "," + std::to_string(h / 2) + "," + std::to_string(w / 2 + 240) +
                             "," + std::to_string(h / 2 + 240);
  Cost small{1e9, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const Cost c = Run({cli, "export", image.string(), "--region", region, "--out-dir", (work / "region").string()});
    if (c.seconds < small.seconds) small = c;
  }
  std::printf("240 x 240 region export: %.3f s (status %d)\n", small.seconds, small.status);
  ok &= small.status == 0 && Ratio("region export / gdalwarp of the whole image", small.seconds / gdalwarp.seconds, 0.05);

  // What a run that opens the raster and exports nothing holds: the program,
  // GDAL's libraries and the raster's description.
  const Cost idle = Run({cli, "info", image.string()});
  fs::create_directories(work / "whole");
  const Cost whole = Run({cli, "export", image.string(), "--out-dir", (work / "whole").string()});
  fs::create_directories(work / "after");
  // gdalwarp's result, north up in latitude/longitude, read as the map it
  // is (through GDAL, nothing warped: the decoder holds no image of its
  // 1 GiB whole).
  const Cost after = Run({cli, "export", (work / "gdalwarp.tif").string(), "--out-dir", (work / "after").string()});
  std::printf("whole export: %.2f s, peak %ld KiB (status %d); export of gdalwarp's result: %.2f s (status %d)\n",
              whole.seconds, whole.peakKiB, whole.status, after.seconds, after.status);
  ok &= whole.status == 0 && after.status == 0 &&
        Ratio("whole export / (gdalwarp + export of its result)", whole.seconds / (gdalwarp.seconds + after.seconds), 1.2);
  Ratio("whole export / (gdalwarp -r bilinear + export of its result)", whole.seconds / (bilinear.seconds + after.seconds),
        1.2);
  const double rowsOfTiles = 2.0 * std::ceil(w / 240.0) * 240 * 240 * 4 / 1024;
  const double allowedKiB = 64 * 1024 + rowsOfTiles + 64 * 1024;
  std::printf("peak of tessel-cli info of the raster (the program and GDAL's libraries): %ld KiB\n", idle.peakKiB);
  ok &= Ratio("peak of the whole export beyond info's / (64 MiB + two rows of tiles + the block cache)",
              (whole.peakKiB - idle.peakKiB) / allowedKiB, 1.0);
  fs::remove_all(work);
  return ok ? 0 : 1;
}
