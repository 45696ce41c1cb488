#include "imaging/png_writer.h"

#include <png.h>

#include <bit>
#include <exception>
#include <string>
#include <vector>

#include "common/file_error.h"
#include "common/safe_output_file.h"

namespace imaging {
namespace {

// The canvas's words, 0xFFRRGGBB, are the bytes B, G, R, 0xFF in memory.
static_assert(std::endian::native == std::endian::little, "the canvas's bytes are written as B, G, R, filler");

// What libpng's callbacks reach, instead of standard error: the first
// failure is kept for WritePng to raise once libpng has let go.
struct Sink {
  common::SafeOutputFile* out = nullptr;
  std::exception_ptr writeError;  // a failed write of the output file
  std::string libraryError;       // a failure of libpng's own
};

void OnError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<Sink*>(png_get_error_ptr(png));
  if (!sink->writeError && sink->libraryError.empty()) sink->libraryError = message;
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void OnWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  // No C++ exception may cross libpng's C frames: it is kept, and libpng
  // is left through its own error, which returns to Encode's setjmp.
  try {
    sink->out->Write({data, length});
    return;
  } catch (...) {
    sink->writeError = std::current_exception();
  }
  png_error(png, "write failed");
}

void OnFlush(png_structp) {}

// Only plain locals here: libpng leaves by longjmp to the setjmp below,
// which must skip no destructor.
bool Encode(Sink* sink, const Canvas& canvas, png_bytep* rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, OnError, OnWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, sink, OnWrite, OnFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(canvas.Width()), static_cast<png_uint_32>(canvas.Height()), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

void WritePng(const Canvas& canvas, const std::filesystem::path& path) {
  common::SafeOutputFile out(path);
  Sink sink{&out, nullptr, {}};
  std::vector<png_bytep> rows(static_cast<std::size_t>(canvas.Height()));
  for (int y = 0; y < canvas.Height(); ++y) {
    // libpng takes the rows as writable; it only reads them.
    rows[static_cast<std::size_t>(y)] = reinterpret_cast<png_bytep>(const_cast<std::uint32_t*>(canvas.Row(y)));
  }
  if (!Encode(&sink, canvas, rows.data())) {
    if (sink.writeError) std::rethrow_exception(sink.writeError);
    throw common::FileError(path, sink.libraryError.empty() ? "cannot encode the image: out of memory"
                                                            : "cannot encode the image: " + sink.libraryError);
  }
  out.Commit();
}

}  // namespace imaging
