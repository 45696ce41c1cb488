// Export of a whole 9600 × 9600 photograph-like PNG map (1600 tiles) in each
// colour mode, against a bare libpng decode of the same file. The decode is
// the floor any export of a PNG source pays, so the colour export must stay
// within 2 × of it; and whatever the region, the export must hold no more
// than the decoded source plus 64 MiB.
//
// Each measurement runs in a forked child so that its peak memory, read from
// wait4, is its own and not the largest of the whole run; the parent never
// holds the image, only streams it row by row into the PNG.
//
// Then the streaming export, as tessel-cli runs it (opening included, the
// image read row by row): 9600² and 18720² PNG and JPEG against a bare decode
// with the same library (at most 1.15 ×) and against `vips dzsave … --tile-size
// 240 --overlap 0 --depth one --suffix .bmp` (at most 0.55 × for PNG, whose
// image data the reader inflates and unfilters itself, 0.8 × for JPEG); at
// 18720² a peak of at most 64 MiB plus two rows of tiles and half the
// peer's; a 240 × 240 region at the top left of the 18720² JPEG in at most
// 0.2 × the whole, of the 18720² PNG in at most 0.02 × the whole and 0.6 ×
// `gdal_translate -srcwin` of the same window (the file's top only is read).
// The
// images are made once and kept in the build folder (bench-images). The
// decode, the export and the peer are measured five times in turn and the
// fastest of each counts. Run it under `taskset -c 0,1` too, for the figures
// at two cores.
//
// Last, tessel-cli's whole run as a user starts it, start-up included: a
// 2400² PNG and JPEG at all cores within 1.1 × their bare decode, the 9600²
// JPEG on one core (the run and its decode both pinned) within 1.5 ×; the
// bare decode then runs as a process too (this program, --bare-decode), so
// both pay a start and an exit.
//
// Also, for bench/export_vs_imagemagick.sh:
//   bench_export --make-image FILE.png SIZE   the same kind of image, SIZE × SIZE
//   bench_export --make-palette FILE.bmp      the fixed colour table as a 16 × 16 BMP
//   bench_export --streaming [png|jpeg]        only the streaming export against the decoders and vips
//   bench_export --command-line                 only tessel-cli's whole run against the decoders

#include <png.h>
// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "bench_ratio.h"
#include "common/parallel.h"
#include "common/prompts.h"
#include "mapdata/colour_table.h"
#include "mapdata/tile_bitmap.h"
#include "tessel/export/map_export.h"
#include "tessel/map/combined_map.h"
#include "tests/support/bounded_child.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kImageSize = 9600;
constexpr double kColourTimeLimit = 2.0;
constexpr std::uint64_t kMemorySlack = std::uint64_t{64} << 20;

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Smooth gradients in each channel plus noise, as in an aerial photograph:
// many distinct colours, nothing a palette or the deflate stage gets for free.
// Sines come from per-column and per-row tables because the image is larger
// than anything else in the run and its making is not what is measured.
class PhotoRows {
 public:
  explicit PhotoRows(int size) : size_(size), sx_(size), cx_(size), sy_(size), cy_(size), slow_(size) {
    for (int i = 0; i < size; ++i) {
      sx_[i] = std::sin(i * 0.0021);
      cx_[i] = std::cos(i * 0.0013);
      sy_[i] = std::sin(i * 0.0017);
      cy_[i] = std::cos(i * 0.0029);
      slow_[i] = std::sin(i * 0.00041);
    }
  }

  void Row(int y, std::vector<std::uint8_t>& row) {
    row.resize(static_cast<std::size_t>(size_) * 3);
    for (int x = 0; x < size_; ++x) {
      const double r = 128 + 70 * sx_[x] * cy_[y] + 30 * slow_[y] + Noise();
      const double g = 120 + 60 * (cx_[x] + sy_[y]) * 0.5 + 40 * slow_[x] + Noise();
      const double b = 110 + 80 * sx_[(x + y) % size_] * cx_[y] + Noise();
      std::uint8_t* p = row.data() + static_cast<std::size_t>(x) * 3;
      p[0] = Clamp(r);
      p[1] = Clamp(g);
      p[2] = Clamp(b);
    }
  }

 private:
  static std::uint8_t Clamp(double v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5); }
  // Two uniform draws summed: a cheap bell shape, ±12 levels, from a fixed seed.
  double Noise() {
    const std::uint32_t a = Next() & 0xFF;
    const std::uint32_t b = Next() & 0xFF;
    return (static_cast<double>(a + b) - 255.0) * (12.0 / 255.0);
  }
  std::uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }

  int size_;
  std::uint32_t state_ = 2463534242u;
  std::vector<double> sx_, cx_, sy_, cy_, slow_;
};

bool WritePhotoPng(const fs::path& path, int size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  // The decode cost does not depend on the deflate level, only the making of
  // the file does.
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  PhotoRows rows(size);
  std::vector<std::uint8_t> row;
  for (int y = 0; y < size; ++y) {
    rows.Row(y, row);
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// 24-bit, so that ImageMagick's -remap sees exactly the 256 table colours and
// no palette order of its own.
bool WritePaletteBmp(const fs::path& path) {
  constexpr int kSide = 16;
  constexpr std::uint32_t kStride = kSide * 3;  // already a multiple of 4
  constexpr std::uint32_t kPixelBytes = kStride * kSide;
  std::vector<std::uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  Put32(out, 54 + kPixelBytes);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, kSide);
  Put32(out, kSide);
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);
  Put32(out, kPixelBytes);
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  for (const mapdata::Rgb& c : mapdata::kColourTable) {
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  return std::fclose(file) == 0 && ok;
}

// What a child sends back through its pipe.
struct ChildResult {
  bool ok = false;
  double seconds = 0;       // the measured step
  double openSeconds = 0;   // opening the map, for the exports
  std::uint64_t bytes = 0;  // the decoded buffer or the file written
  char message[160] = {};
};

struct Measured {
  ChildResult result;
  std::uint64_t peakBytes = 0;
};

// Runs the step in a child and reads its peak resident size as the kernel
// counted it for that process alone.
template <typename Step>
Measured InChild(Step step) {
  const testsupport::ChildReply<ChildResult> child = testsupport::RunChildFor<ChildResult>([&] {
    ChildResult r;
    try {
      r = step();
    } catch (const std::exception& e) {
      r.ok = false;
      std::snprintf(r.message, sizeof r.message, "%s", e.what());
    }
    return r;
  });
  Measured m;
  if (child.value && WIFEXITED(child.exit.status)) {
    m.result = *child.value;
    m.peakBytes = static_cast<std::uint64_t>(child.exit.peakKiB) * 1024;
  } else if (!child.value) {
    std::snprintf(m.result.message, sizeof m.result.message, "the child ended without a result");
  }
  return m;
}

// The floor: libpng alone into one RGB buffer, as an image viewer would.
ChildResult BareDecode(const fs::path& path) {
  ChildResult r;
  const double start = Now();
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return r;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<std::uint8_t> pixels;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    std::snprintf(r.message, sizeof r.message, "libpng could not read the file");
    return r;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  const std::size_t width = png_get_image_width(png, info);
  const std::size_t height = png_get_image_height(png, info);
  const std::size_t stride = png_get_rowbytes(png, info);
  pixels.resize(stride * height);
  for (std::size_t y = 0; y < height; ++y) png_read_row(png, pixels.data() + y * stride, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  r.seconds = Now() - start;
  // Touch the result so the decode cannot be thought unused.
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < pixels.size(); i += 4099) sum += pixels[i];
  r.ok = sum != 0 && width > 0;
  r.bytes = pixels.size();
  return r;
}

// The export as the command line runs it: a fresh map over the PNG, whose
// opening decodes the image that every tile is then drawn from.
ChildResult Export(const fs::path& image, const fs::path& folder, mapdata::ColorMode mode) {
  ChildResult r;
  // As the command line does: whatever the export has to say goes to
  // standard error, and a question is answered No.
  common::StreamPrompts prompts(std::cerr);
  const double start = Now();
  tessel::CCombinedMap map(tessel::MapServices{&prompts, nullptr});
  map.AddImageSource(image, tessel::GeoCorners{1, 0, 0, 1}, 1);
  const double opened = Now();
  tessel::ExportRequest request;
  request.layer = 1;
  request.mode = mode;
  request.form = tessel::OutputForm::kMapContainer;
  tessel::SilentProgress progress;
  const fs::path out = tessel::ExportFilePath(folder, request.layer, request.form);
  const tessel::ExportOutcome outcome = tessel::ExportToPath(map, request, out, prompts, progress);
  const double done = Now();
  r.openSeconds = opened - start;
  r.seconds = done - opened;
  std::error_code ec;
  r.bytes = fs::file_size(out, ec);
  r.ok = outcome == tessel::ExportOutcome::kWritten && !ec;
  if (!r.ok) std::snprintf(r.message, sizeof r.message, "outcome %d", static_cast<int>(outcome));
  fs::remove(out, ec);
  return r;
}

bool WritePhotoJpeg(const fs::path& path, int size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = static_cast<JDIMENSION>(size);
  cinfo.image_height = static_cast<JDIMENSION>(size);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  PhotoRows rows(size);
  std::vector<std::uint8_t> row;
  for (int y = 0; y < size; ++y) {
    rows.Row(y, row);
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&cinfo, &p, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fclose(file) == 0;
}

// The floor for a JPEG: libjpeg-turbo's scanlines into one reused row, the
// colour as the export asks for it (B, G, R).
ChildResult BareJpegDecode(const fs::path& path) {
  ChildResult r;
  const double start = Now();
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return r;
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&cinfo);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(cinfo.output_width) * 3);
  std::uint64_t sum = 0;
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW p = row.data();
    jpeg_read_scanlines(&cinfo, &p, 1);
    sum += row[cinfo.output_scanline % row.size()];
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  r.seconds = Now() - start;
  r.ok = sum != 0;
  return r;
}

// The floor for a PNG, as the export reads it: libpng's rows into one
// reused row.
ChildResult BarePngRows(const fs::path& path) {
  ChildResult r;
  const double start = Now();
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return r;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return r;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  png_set_bgr(png);
  png_read_update_info(png, info);
  const std::size_t height = png_get_image_height(png, info);
  std::vector<std::uint8_t> row(png_get_rowbytes(png, info));
  std::uint64_t sum = 0;
  for (std::size_t y = 0; y < height; ++y) {
    png_read_row(png, row.data(), nullptr);
    sum += row[y % row.size()];
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  r.seconds = Now() - start;
  r.ok = sum != 0;
  return r;
}

// The export as tessel-cli runs it, opening included: the image opened for
// the export and read row by row.
ChildResult StreamedExport(const fs::path& image, const fs::path& folder, const imaging::Rect& region) {
  ChildResult r;
  common::StreamPrompts prompts(std::cerr);
  const double start = Now();
  tessel::CCombinedMap map(tessel::MapServices{&prompts, nullptr});
  map.AddImageSource(image, tessel::GeoCorners{1, 0, 0, 1}, 1, tessel::ImageOpening::kForExport);
  tessel::ExportRequest request;
  request.region = region;
  request.mode = mapdata::ColorMode::kColour;
  tessel::SilentProgress progress;
  const fs::path out = tessel::ExportFilePath(folder, request.layer, request.form);
  const tessel::ExportOutcome outcome = tessel::ExportToPath(map, request, out, prompts, progress);
  r.seconds = Now() - start;
  std::error_code ec;
  r.bytes = fs::file_size(out, ec);
  r.ok = outcome == tessel::ExportOutcome::kWritten && !ec;
  if (!r.ok) std::snprintf(r.message, sizeof r.message, "outcome %d", static_cast<int>(outcome));
  fs::remove(out, ec);
  return r;
}

// Pins the calling process to the first processor it may run on.
bool PinToOneCore() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return false;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &set)) continue;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
  }
  return false;
}

// A program run as a user runs it: the whole process timed, from its start
// to its exit, its peak resident size from wait4. A program named without a
// folder is found on the PATH; a quiet one's error output goes nowhere.
Measured WholeProcess(const fs::path& program, const std::vector<std::string>& args, bool oneCore, bool quiet = false) {
  Measured m;
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const testsupport::ChildExit run = testsupport::RunChild([&] {
    if (oneCore && !PinToOneCore()) return 126;
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      if (quiet) dup2(null, STDERR_FILENO);
    }
    execvp(program.c_str(), argv.data());
    return 127;
  });
  if (run.Exited(0)) {
    m.result.ok = true;
    m.result.seconds = run.seconds;
    m.peakBytes = static_cast<std::uint64_t>(run.peakKiB) * 1024;
  } else {
    std::snprintf(m.result.message, sizeof m.result.message, "%s failed (status %d)", program.filename().c_str(),
                  run.status);
  }
  return m;
}

// GDAL's cut of a window out of the image, as a user runs it.
Measured GdalWindow(const fs::path& image, const fs::path& folder, int width, int height) {
  const fs::path out = folder / "gdal-window.bmp";
  Measured m = WholeProcess("gdal_translate",
                            {"gdal_translate", "-q", "-of", "BMP", "-srcwin", "0", "0", std::to_string(width),
                             std::to_string(height), image.string(), out.string()},
                            false, true);
  if (!m.result.ok) {
    std::snprintf(m.result.message, sizeof m.result.message, "gdal_translate failed (is gdal-bin installed?)");
  }
  std::error_code ec;
  fs::remove(out, ec);
  fs::remove(folder / "gdal-window.bmp.aux.xml", ec);
  return m;
}

// The peer tiler, as a user runs it.
Measured PeerTiler(const fs::path& image, const fs::path& folder) {
  Measured m = WholeProcess("vips",
                            {"vips", "dzsave", image.string(), (folder / "vips-tiles").string(), "--tile-size", "240",
                             "--overlap", "0", "--depth", "one", "--suffix", ".bmp"},
                            false, true);
  if (!m.result.ok) {
    std::snprintf(m.result.message, sizeof m.result.message, "vips dzsave failed (is libvips-tools installed?)");
  }
  std::error_code ec;
  fs::remove_all(folder / "vips-tiles_files", ec);
  fs::remove(folder / "vips-tiles.dzi", ec);
  return m;
}

double MiB(std::uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

int RunBenchmark() {
  const testsupport::TempFolder temp;
  const fs::path image = temp / "photo.png";
  const double makeStart = Now();
  if (!WritePhotoPng(image, kImageSize)) {
    std::fprintf(stderr, "bench_export: cannot write %s\n", image.c_str());
    return 1;
  }
  std::error_code ec;
  std::printf("source: %d x %d RGB PNG, %.1f MiB, made in %.2f s\n", kImageSize, kImageSize,
              MiB(fs::file_size(image, ec)), Now() - makeStart);

  // The best of two, so that a cold page cache for the fresh file does not
  // lower the floor the exports are held to.
  Measured decode;
  for (int i = 0; i < 2; ++i) {
    Measured d = InChild([&] { return BareDecode(image); });
    if (!d.result.ok) {
      std::fprintf(stderr, "bench_export: bare decode failed: %s\n", d.result.message);
      return 1;
    }
    if (i == 0 || d.result.seconds < decode.result.seconds) decode = d;
  }
  const std::uint64_t decodedBytes = std::uint64_t{kImageSize} * kImageSize * 3;
  std::printf("bare libpng decode: %.3f s, peak %.1f MiB\n", decode.result.seconds, MiB(decode.peakBytes));

  const int tiles = (kImageSize / mapdata::kTileSize) * (kImageSize / mapdata::kTileSize);
  struct Mode {
    const char* name;
    mapdata::ColorMode mode;
  };
  const Mode modes[] = {{"monochrome", mapdata::ColorMode::kMonochrome},
                        {"colour", mapdata::ColorMode::kColour},
                        {"grayscale", mapdata::ColorMode::kGrayscale}};
  bool ok = true;
  double colourSeconds = 0;
  const double memoryLimit = static_cast<double>(decodedBytes + kMemorySlack);
  std::printf("%-10s %9s %9s %11s %10s %10s\n", "mode", "open s", "export s", "tiles/s", "file MiB", "peak MiB");
  for (const Mode& m : modes) {
    Measured e = InChild([&] { return Export(image, temp.Path(), m.mode); });
    if (!e.result.ok) {
      std::printf("%-10s export failed: %s\n", m.name, e.result.message);
      ok = false;
      continue;
    }
    std::printf("%-10s %9.3f %9.3f %11.1f %10.2f %10.1f\n", m.name, e.result.openSeconds, e.result.seconds,
                tiles / e.result.seconds, MiB(e.result.bytes), MiB(e.peakBytes));
    // End to end: the decode that opens the map is the one the tiles are drawn from.
    if (m.mode == mapdata::ColorMode::kColour) colourSeconds = e.result.openSeconds + e.result.seconds;
    char label[96];
    std::snprintf(label, sizeof label, "%s export peak memory / (decoded image + 64 MiB)", m.name);
    ok = bench::PrintRatio(label, static_cast<double>(e.peakBytes), memoryLimit, 1.0) && ok;
    if (m.mode == mapdata::ColorMode::kColour) {
      std::printf("  (colour, opening the map included: %.3f s, %.1f tiles/s, %.3f x the decode)\n",
                  e.result.openSeconds + e.result.seconds, tiles / (e.result.openSeconds + e.result.seconds),
                  (e.result.openSeconds + e.result.seconds) / decode.result.seconds);
    }
  }
  ok = bench::PrintRatio("colour export time, opening the map included / bare libpng decode time", colourSeconds, decode.result.seconds,
                         kColourTimeLimit) &&
       ok;
  return ok ? 0 : 1;
}

// The images of the streaming benchmark are kept in the build folder: the
// largest takes longer to make than to export.
fs::path ImageCache() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return (ec ? fs::temp_directory_path() : exe.parent_path().parent_path()) / "bench-images";
}

bool CachedImage(const fs::path& path, int size, bool jpeg) {
  std::error_code ec;
  if (fs::exists(path, ec)) return true;
  fs::create_directories(path.parent_path(), ec);
  const fs::path partial = path.string() + ".partial";
  const double start = Now();
  if (!(jpeg ? WritePhotoJpeg(partial, size) : WritePhotoPng(partial, size))) return false;
  fs::rename(partial, path, ec);
  std::printf("made %s in %.1f s\n", path.c_str(), Now() - start);
  return !ec;
}

// Of repeated measurements: the fastest time of those that succeeded (or the
// failure, if none did), and the largest peak, or the smallest for the peer
// (the comparison of memory is held against the least it needed).
void Keep(Measured& kept, const Measured& m, bool smallestPeak = false) {
  const bool first = kept.peakBytes == 0;
  const std::uint64_t peak = first ? m.peakBytes
                             : smallestPeak ? std::min(kept.peakBytes, m.peakBytes)
                                            : std::max(kept.peakBytes, m.peakBytes);
  if (m.result.ok && (!kept.result.ok || m.result.seconds < kept.result.seconds)) {
    kept.result = m.result;
  } else if (!kept.result.ok && !m.result.ok) {
    kept.result = m.result;
  }
  kept.peakBytes = peak;
}

// The export of a single image against the decode of its library and
// against the peer tiler, at 9600² and 18720², PNG and JPEG; its memory at
// 18720²; a small region of a huge JPEG against the whole of it.
// formats: "png", "jpeg" or empty for both.
int RunStreamingBenchmark(const std::string& formats = {}) {
  const testsupport::TempFolder temp;
  constexpr double kDecodeLimit = 1.15;
  constexpr double kJpegPeerLimit = 0.8;
  constexpr double kPngPeerLimit = 0.55;
  constexpr double kJpegRegionLimit = 0.2;
  constexpr double kPngRegionLimit = 0.02;
  constexpr double kPngWindowLimit = 0.6;
  constexpr int kRuns = 5;
  constexpr int kSizes[] = {9600, 18720};
  const int usable = common::UsableCores();
  std::printf("\nstreaming export on %d cores\n", usable);
  bool ok = true;
  double whole18720 = 0;
  for (const int size : kSizes) {
    for (const bool jpeg : {false, true}) {
      if (!formats.empty() && formats != (jpeg ? "jpeg" : "png")) continue;
      const fs::path image = ImageCache() / ("photo-" + std::to_string(size) + (jpeg ? ".jpg" : ".png"));
      if (!CachedImage(image, size, jpeg)) {
        std::fprintf(stderr, "bench_export: cannot write %s\n", image.c_str());
        return 1;
      }
      const char* format = jpeg ? "JPEG" : "PNG";
      // Warm the page cache, so that the first measured reads no disk.
      InChild([&] { return jpeg ? BareJpegDecode(image) : BarePngRows(image); });
      // What the previous runs wrote is put on disk first, so that no run
      // pays for another's writeback.
      // The decode, the export and the peer in turn, five times: the
      // fastest of each counts (other load on the machine only ever adds
      // time); see Keep for the peaks.
      Measured decode, ours, peer;
      for (int run = 0; run < kRuns; ++run) {
        ::sync();
        Keep(decode, InChild([&] { return jpeg ? BareJpegDecode(image) : BarePngRows(image); }));
        ::sync();
        Keep(ours, InChild([&] { return StreamedExport(image, temp.Path(), {}); }));
        ::sync();
        Keep(peer, PeerTiler(image, temp.Path()), true);
      }
      if (!decode.result.ok || !ours.result.ok) {
        std::printf("%d %s: failed: %s%s\n", size, format, decode.result.message, ours.result.message);
        ok = false;
        continue;
      }
      std::printf("%5d %-4s decode %.3f s, export %.3f s peak %.1f MiB, vips dzsave %.3f s peak %.1f MiB\n", size,
                  format, decode.result.seconds, ours.result.seconds, MiB(ours.peakBytes), peer.result.seconds,
                  MiB(peer.peakBytes));
      char label[128];
      std::snprintf(label, sizeof label, "%d %s colour export, opening included / bare decode", size, format);
      ok = bench::PrintRatio(label, ours.result.seconds, decode.result.seconds, kDecodeLimit) && ok;
      std::snprintf(label, sizeof label, "%d %s colour export / vips dzsave", size, format);
      if (peer.result.ok) {
        ok = bench::PrintRatio(label, ours.result.seconds, peer.result.seconds, jpeg ? kJpegPeerLimit : kPngPeerLimit) &&
             ok;
      } else {
        std::printf("%s: not measured: %s\n", label, peer.result.message);
        ok = false;
      }
      if (size == 18720) {
        const double rows = 2.0 * mapdata::kTileSize * size * 3;
        std::snprintf(label, sizeof label, "%d %s export peak memory / (64 MiB + two rows of tiles)", size, format);
        ok = bench::PrintRatio(label, static_cast<double>(ours.peakBytes), static_cast<double>(kMemorySlack) + rows, 1.0) && ok;
        if (peer.result.ok) {
          std::snprintf(label, sizeof label, "%d %s export peak memory / vips dzsave's", size, format);
          ok = bench::PrintRatio(label, static_cast<double>(ours.peakBytes), static_cast<double>(peer.peakBytes), 0.5) && ok;
        }
        whole18720 = ours.result.seconds;
      }
      if (size == 18720) {
        // The region and GDAL's window in turn, the fastest of each counting.
        Measured region, window;
        for (int run = 0; run < kRuns; ++run) {
          ::sync();
          Keep(region, InChild([&] { return StreamedExport(image, temp.Path(), {0, 0, 240, 240}); }));
          if (!jpeg) Keep(window, GdalWindow(image, temp.Path(), 240, 240));
        }
        std::printf("18720 %s, 240 x 240 region at the top left: %.4f s", format, region.result.seconds);
        if (!jpeg) std::printf(", gdal_translate -srcwin %.4f s", window.result.seconds);
        std::printf("\n");
        std::snprintf(label, sizeof label, "18720 %s 240 x 240 region / whole export", format);
        ok = region.result.ok &&
             bench::PrintRatio(label, region.result.seconds, whole18720, jpeg ? kJpegRegionLimit : kPngRegionLimit) && ok;
        if (!jpeg) {
          if (window.result.ok) {
            ok = region.result.ok && bench::PrintRatio("18720 PNG 240 x 240 region / gdal_translate -srcwin",
                                                       region.result.seconds, window.result.seconds, kPngWindowLimit) &&
                 ok;
          } else {
            std::printf("18720 PNG 240 x 240 region / gdal_translate -srcwin: not measured: %s\n", window.result.message);
            ok = false;
          }
        }
      }
    }
  }
  return ok ? 0 : 1;
}

fs::path BesideThisProgram(const char* name) {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path() / name;
}

// tessel-cli itself, the program beside this one.
Measured CommandLineExport(const fs::path& image, const fs::path& folder, bool oneCore) {
  Measured m = WholeProcess(BesideThisProgram("tessel-cli"),
                            {"tessel-cli", "export", "--image", image.string() + "@1,0,0,1", "--colour", "colour",
                             "--layer", "1", "--out-dir", folder.string()},
                            oneCore);
  std::error_code ec;
  fs::remove(folder / "map1.mbp", ec);
  return m;
}

// The bare decode as a process of its own (this program with --bare-decode):
// what the same start-up and exit cost around the decode alone.
Measured CommandLineDecode(const fs::path& image, bool oneCore) {
  return WholeProcess(BesideThisProgram("bench_export"), {"bench_export", "--bare-decode", image.string()}, oneCore);
}

// What a user pays for one tessel-cli export, start-up included: a small
// image at all cores (where the program's fixed costs weigh most) within
// 1.1 × its bare decode, and a large JPEG on a single core (where every
// conversion after the decode adds to it) within 1.5 ×. Each measured five
// times in turn with its decode, the fastest counting.
int RunCommandLineBenchmark() {
  const testsupport::TempFolder temp;
  struct Case {
    int size;
    bool jpeg;
    bool oneCore;
    double limit;
  };
  const Case cases[] = {{2400, false, false, 1.1}, {2400, true, false, 1.1}, {9600, true, true, 1.5}};
  constexpr int kRuns = 5;
  std::printf("\ntessel-cli export, the whole process, on %d cores\n", common::UsableCores());
  bool ok = true;
  for (const Case& c : cases) {
    const fs::path image = ImageCache() / ("photo-" + std::to_string(c.size) + (c.jpeg ? ".jpg" : ".png"));
    if (!CachedImage(image, c.size, c.jpeg)) {
      std::fprintf(stderr, "bench_export: cannot write %s\n", image.c_str());
      return 1;
    }
    const char* format = c.jpeg ? "JPEG" : "PNG";
    auto decodeStep = [&] {
      if (c.oneCore) PinToOneCore();
      return c.jpeg ? BareJpegDecode(image) : BarePngRows(image);
    };
    InChild(decodeStep);  // warms the page cache
    Measured decode, decodeProcess, ours;
    for (int run = 0; run < kRuns; ++run) {
      ::sync();
      Keep(decode, InChild(decodeStep));
      Keep(decodeProcess, CommandLineDecode(image, c.oneCore));
      ::sync();
      Keep(ours, CommandLineExport(image, temp.Path(), c.oneCore));
    }
    if (!decode.result.ok || !decodeProcess.result.ok || !ours.result.ok) {
      std::printf("%d %s: failed: %s%s%s\n", c.size, format, decode.result.message, decodeProcess.result.message,
                  ours.result.message);
      ok = false;
      continue;
    }
    std::printf("%5d %-4s%s decode %.4f s (as a process %.4f s), tessel-cli export %.4f s\n", c.size, format,
                c.oneCore ? " one core" : "", decode.result.seconds, decodeProcess.result.seconds, ours.result.seconds);
    char label[128];
    std::snprintf(label, sizeof label, "%d %s colour export by tessel-cli%s / bare decode as a process", c.size, format,
                  c.oneCore ? " on one core" : "");
    ok = bench::PrintRatio(label, ours.result.seconds, decodeProcess.result.seconds, c.limit) && ok;
    std::printf("  (/ the decode alone, without a process's start and exit: %.3f)\n",
                ours.result.seconds / decode.result.seconds);
  }
  return ok ? 0 : 1;
}

int Main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--make-image") == 0) {
    const int size = std::atoi(argv[3]);
    if (size < 1 || size > 30000) {
      std::fprintf(stderr, "bench_export: size must be 1..30000\n");
      return 2;
    }
    return WritePhotoPng(argv[2], size) ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "--make-palette") == 0) return WritePaletteBmp(argv[2]) ? 0 : 1;
  if (argc == 2 && std::strcmp(argv[1], "--streaming") == 0) return RunStreamingBenchmark();
  if (argc == 2 && std::strcmp(argv[1], "--command-line") == 0) return RunCommandLineBenchmark();
  if (argc == 3 && std::strcmp(argv[1], "--bare-decode") == 0) {
    const fs::path image = argv[2];
    const ChildResult r = image.extension() == ".jpg" ? BareJpegDecode(image) : BarePngRows(image);
    return r.ok ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "--streaming") == 0 &&
      (std::strcmp(argv[2], "png") == 0 || std::strcmp(argv[2], "jpeg") == 0)) {
    return RunStreamingBenchmark(argv[2]);
  }
  if (argc > 1) {
    std::fprintf(stderr,
                 "usage: bench_export\n"
                 "       bench_export --make-image FILE.png SIZE\n"
                 "       bench_export --make-palette FILE.bmp\n"
                 "       bench_export --streaming [png|jpeg]\n"
                 "       bench_export --command-line\n");
    return 2;
  }
  const int whole = RunBenchmark();
  const int streaming = RunStreamingBenchmark();
  const int commandLine = RunCommandLineBenchmark();
  return whole != 0 || streaming != 0 || commandLine != 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {  // no temporary folder to be had
    std::fprintf(stderr, "bench_export: %s\n", e.what());
    return 1;
  }
}
