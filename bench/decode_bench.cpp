// ImageDecoder against the bare libraries on the same bytes, in the same run:
// a 4096 x 4096 photograph-like RGB image, made once at start and encoded in
// memory as PNG (libpng, default settings) and as JPEG (libjpeg-turbo,
// quality 90, 4:2:0). The minimal direct decodes read into a plain buffer
// with the libraries' default output (RGB); ImageDecoder delivers its 24-bit
// B, G, R bitmap. Target: ImageDecoder costs at most 1.1 times the direct
// decode.
//
// Then PNG, whose image data ImageDecoder inflates (ISA-L) and unfilters
// itself, against libpng with zlib on a 9600 x 9600 photograph-like image
// written by libpng at compression levels 6 and 9: at most 0.6 times.

#include <benchmark/benchmark.h>
#include <png.h>

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bench/bench_ratio.h"
#include "imaging/image_decoder.h"

namespace {

// Side of the square image behind the PNG and JPEG comparisons. Its raw RGB is 4096 * 4096 * 3 =
// 50331648 bytes, the figure the throughput counters use. The labels printed in main spell out
// 4096, so they must change with it.
constexpr int kSize = 4096;
constexpr int kLargeSize = 9600;

// Smooth shapes of light and colour with fine grain, as a scanned or
// photographed map: neither flat (which would flatter the codecs) nor noise.
std::vector<std::uint8_t> MakePhotoLike(int size = kSize) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 3);
  // The fixed seed gives the same grain in every run, so encoded sizes and timings can be compared
  // between runs.
  std::uint32_t seed = 12345;
  auto grain = [&seed] {
    // The unsigned product wraps modulo 2^32, which the generator relies on. The top four bits are
    // used, 0 to 15, and shifted down by 8.
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>(seed >> 28) - 8;  // -8 .. 7
  };
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Coordinates are fractions of the side, so a larger image shows the same shapes stretched
      // over more pixels, while the grain stays one pixel wide.
      const double fx = x / static_cast<double>(size);
      const double fy = y / static_cast<double>(size);
      // The base lies within 0.2 to 0.8 and the channel terms add at most 0.15 either way, so a
      // channel stays within 0.05 to 0.95. After scaling and grain that is 4 to 249: the clamp
      // below takes effect only if these amplitudes are raised.
      const double base = 0.5 + 0.3 * std::sin(9.0 * fx + 4.0 * std::sin(5.0 * fy)) * std::cos(7.0 * fy);
      const double hue = std::sin(3.0 * fx * fy * 10.0);
      const double c[3] = {base + 0.15 * hue, base + 0.1 * std::cos(11.0 * fy), base - 0.15 * hue};
      for (int k = 0; k < 3; ++k) {
        const int v = static_cast<int>(c[k] * 255.0) + grain();
        rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)) * 3 + k] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
  }
  return rgb;
}

// ---- encoding, once ---------------------------------------------------------

void PngWrite(png_structp png, png_bytep data, png_size_t size) {
  // The pointer is the vector that EncodePng registered with png_set_write_fn. libpng hands over
  // the stream in pieces, in order, so appending them rebuilds the file.
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
// PngWrite stores each piece at once, so there is nothing to flush. The function still has to be
// given: with a null one, libpng's stdio default would treat the vector as a FILE.
void PngFlush(png_structp) {}

std::vector<std::uint8_t> EncodePng(const std::vector<std::uint8_t>& rgb, int size = kSize, int level = 6) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here with a nonzero value, so this must come before
  // the writing calls. The first pass returns 0 and goes on.
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("png encode");
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_compression_level(png, level);
  png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < size; ++y) {
    png_write_row(png, rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(size) * 3);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<std::uint8_t> EncodeJpeg(const std::vector<std::uint8_t>& rgb) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer and size 0 the library allocates the output itself and enlarges it as
  // needed. Ownership passes to this function.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = kSize;
  cinfo.image_height = kSize;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set first. They also install their own
  // quantization tables, so the quality has to be set after them.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // The library's row type is not const, but compression only reads the row. next_scanline is
    // advanced by each write, which ends the loop.
    JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + static_cast<std::size_t>(cinfo.next_scanline) * kSize * 3);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  // Finishing writes out the last data and sets buffer and size to their final values, so the copy
  // must come after it.
  jpeg_finish_compress(&cinfo);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  // Destroying the compressor does not release the memory destination's buffer; it came from
  // malloc and is freed here, after the copy.
  std::free(buffer);
  return out;
}

struct Inputs {
  std::vector<std::uint8_t> png;
  std::vector<std::uint8_t> jpeg;
  std::vector<std::uint8_t> largePng[2];  // levels 6 and 9
};

// The index ties everything together: largePng[k] is encoded at kLevels[k], the benchmarks take k
// as their argument, and main builds the label and the looked-up name from k.
constexpr int kLevels[2] = {6, 9};

// Builds the inputs on the first call and returns the same object afterwards. The raw images are
// local to the initializer, so only the encoded bytes stay in memory during the measurements.
const Inputs& GetInputs() {
  static const Inputs inputs = [] {
    const std::vector<std::uint8_t> rgb = MakePhotoLike();
    Inputs i{EncodePng(rgb), EncodeJpeg(rgb), {}};
    std::printf("photo-like %d x %d: PNG %zu bytes, JPEG %zu bytes\n", kSize, kSize, i.png.size(), i.jpeg.size());
    const std::vector<std::uint8_t> large = MakePhotoLike(kLargeSize);
    for (int k = 0; k < 2; ++k) {
      i.largePng[k] = EncodePng(large, kLargeSize, kLevels[k]);
      std::printf("photo-like %d x %d: PNG at level %d %zu bytes\n", kLargeSize, kLargeSize, kLevels[k],
                  i.largePng[k].size());
    }
    return i;
  }();
  return inputs;
}

// ---- the minimal direct decodes ---------------------------------------------

struct PngSource {
  // Borrowed from the caller's vector, which must outlive the decode; "at" is the offset of the
  // next unread byte.
  const std::uint8_t* data;
  std::size_t at;
};

void PngRead(png_structp png, png_bytep out, png_size_t count) {
  auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
  std::memcpy(out, s->data + s->at, count);
  s->at += count;
}

// Returns the decoded pixels; the caller frees them.
std::uint8_t* DirectPng(const std::vector<std::uint8_t>& bytes) {
  PngSource source{bytes.data(), 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::uint8_t* pixels = nullptr;
  png_bytep* rows = nullptr;
  // A failed decode ends the program, so no time is ever reported for one.
  if (setjmp(png_jmpbuf(png))) std::abort();
  png_set_read_fn(png, &source, PngRead);
  png_read_info(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  // No transformations are requested, so a row is plain RGB: 4096 * 3 = 12288 bytes for the
  // smaller image.
  const png_size_t stride = png_get_rowbytes(png, info);
  pixels = static_cast<std::uint8_t*>(std::malloc(stride * height));
  rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + stride * y;
  png_read_image(png, rows);
  png_destroy_read_struct(&png, &info, nullptr);
  std::free(rows);
  return pixels;
}

std::uint8_t* DirectJpeg(const std::vector<std::uint8_t>& bytes) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  const std::size_t stride = std::size_t{cinfo.output_width} * cinfo.output_components;
  auto* pixels = static_cast<std::uint8_t*>(std::malloc(stride * cinfo.output_height));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[16];
    // Pointers past the image repeat the last row, so all 16 are valid. At scanline 4088 of 4096,
    // k = 7 gives row 4095 and k = 8 to 15 stay there.
    for (int k = 0; k < 16; ++k) rows[k] = pixels + stride * std::min<JDIMENSION>(cinfo.output_scanline + k, cinfo.output_height - 1);
    // A call may deliver fewer than 16 rows. output_scanline advances by the number delivered, so
    // the pointers are worked out afresh each time round.
    jpeg_read_scanlines(&cinfo, rows, 16);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return pixels;
}

// ---- benchmarks -------------------------------------------------------------

void BM_PngImageDecoder(benchmark::State& state) {
  const auto& bytes = GetInputs().png;
  for (auto _ : state) {
    // The bitmap is created and destroyed inside the loop, so its allocation and release are
    // timed, just as malloc and free are in the direct decode.
    imaging::Bitmap b = imaging::ImageDecoder::Shared().Decode(bytes);
    benchmark::DoNotOptimize(b.Pixels().data());
  }
  // Throughput counts decoded RGB bytes, not compressed input, so the two decoders' rates compare
  // directly.
  state.SetBytesProcessed(state.iterations() * std::int64_t{kSize} * kSize * 3);
}

void BM_PngDirect(benchmark::State& state) {
  const auto& bytes = GetInputs().png;
  for (auto _ : state) {
    std::uint8_t* pixels = DirectPng(bytes);
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{kSize} * kSize * 3);
}

void BM_JpegImageDecoder(benchmark::State& state) {
  const auto& bytes = GetInputs().jpeg;
  for (auto _ : state) {
    imaging::Bitmap b = imaging::ImageDecoder::Shared().Decode(bytes);
    benchmark::DoNotOptimize(b.Pixels().data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{kSize} * kSize * 3);
}

void BM_JpegDirect(benchmark::State& state) {
  const auto& bytes = GetInputs().jpeg;
  for (auto _ : state) {
    std::uint8_t* pixels = DirectJpeg(bytes);
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{kSize} * kSize * 3);
}

// The large PNG at the level of the benchmark's argument (0: 6, 1: 9).
void BM_LargePngImageDecoder(benchmark::State& state) {
  // The argument is an index into largePng, not a compression level.
  const auto& bytes = GetInputs().largePng[state.range(0)];
  for (auto _ : state) {
    imaging::Bitmap b = imaging::ImageDecoder::Shared().Decode(bytes);
    benchmark::DoNotOptimize(b.Pixels().data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{kLargeSize} * kLargeSize * 3);
}

void BM_LargePngDirect(benchmark::State& state) {
  const auto& bytes = GetInputs().largePng[state.range(0)];
  for (auto _ : state) {
    std::uint8_t* pixels = DirectPng(bytes);
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{kLargeSize} * kLargeSize * 3);
}

// Repeated, and compared by their fastest repetitions.
BENCHMARK(BM_PngDirect)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3)->Repetitions(3);
// MinTime and UseRealTime become part of the benchmark's name, and main looks results up by that
// name. Changing either here means changing the strings there.
BENCHMARK(BM_PngImageDecoder)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3)->Repetitions(3);
BENCHMARK(BM_JpegDirect)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3)->Repetitions(3);
BENCHMARK(BM_JpegImageDecoder)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3)->Repetitions(3);
// Direct and ours in turn, at each level.
BENCHMARK(BM_LargePngDirect)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3)->Repetitions(3);
BENCHMARK(BM_LargePngImageDecoder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::PrintProcessor();
  GetInputs();  // the encoding is not part of any measurement
  bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The library names this run "BM_PngImageDecoder/min_time:3.000/repeats:3/real_time"; the
  // reporter drops "/repeats:3" before storing it. A name that was not run, for instance under a
  // filter, gives time 0, so the ratio prints "not measured" and counts as a failure.
  bool ok = bench::PrintRatio("PNG 4096 x 4096 RGB: ImageDecoder / direct libpng", reporter.Time("BM_PngImageDecoder/min_time:3.000/real_time"),
                              reporter.Time("BM_PngDirect/min_time:3.000/real_time"), 1.1);
  // The &= still evaluates its right side after an earlier failure, so every ratio is printed.
  ok &= bench::PrintRatio("JPEG 4096 x 4096 RGB: ImageDecoder / direct libjpeg-turbo",
                          reporter.Time("BM_JpegImageDecoder/min_time:3.000/real_time"), reporter.Time("BM_JpegDirect/min_time:3.000/real_time"), 1.1);
  for (int k = 0; k < 2; ++k) {
    char label[96];
    std::snprintf(label, sizeof label, "PNG %d x %d RGB, level %d: ImageDecoder / libpng with zlib", kLargeSize,
                  kLargeSize, kLevels[k]);
    // For k = 1 this gives "/1/min_time:3.000/real_time", the argument coming before the settings
    // as in the library's names.
    const std::string arg = "/" + std::to_string(k) + "/min_time:3.000/real_time";
    ok &= bench::PrintRatio(label, reporter.Time("BM_LargePngImageDecoder" + arg), reporter.Time("BM_LargePngDirect" + arg),
                            0.6);
  }
  benchmark::Shutdown();
  // The exit status is 0 only when all four ratios were measured and kept within their limits, so
  // a script can rely on it.
  return ok ? 0 : 1;
}
