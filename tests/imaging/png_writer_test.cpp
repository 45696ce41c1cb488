// The PNG writer: its files read back by libpng itself give the canvas's
// every pixel, as 8-bit RGB that is not interlaced; a file that cannot be
// written fails naming it and leaves nothing.

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/file_error.h"
#include "imaging/canvas.h"
#include "imaging/png_writer.h"

namespace imaging {
namespace {

namespace fs = std::filesystem;

// Checks WritePng by a round trip: a canvas of computed colours is written into a folder made for
// each test, and libpng decodes the file independently. The decoded header and rows are then
// compared with the canvas still in memory. The failure test uses the same folder, which must stay
// empty when the write throws.
class PngWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folders.
    folder_ = fs::path(::testing::TempDir()) / ("png_writer_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

// A file as libpng reads it, with no transform: its header and its rows.
struct Read {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colourType = 0;
  int interlace = 0;
  std::vector<std::vector<std::uint8_t>> rows;
};

// On failure it records a test failure and returns an empty Read, whose zero width stops a caller
// that asserts the size before touching rows.
Read ReadWithLibpng(const fs::path& path) {
  Read r;
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) {
    ADD_FAILURE() << "cannot open " << path;
    return r;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here with a non-zero value, so this must be set before
  // the first read call.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    ADD_FAILURE() << "libpng cannot read " << path;
    return Read{};
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  png_get_IHDR(png, info, &r.width, &r.height, &r.bitDepth, &r.colourType, &r.interlace, nullptr, nullptr);
  // Without transforms a 37-pixel RGB row takes 37 * 3 = 111 bytes. The rows must not be resized
  // after this, as libpng writes through pointers to them.
  r.rows.assign(r.height, std::vector<std::uint8_t>(png_get_rowbytes(png, info)));
  std::vector<png_bytep> pointers;
  for (auto& row : r.rows) pointers.push_back(row.data());
  png_read_image(png, pointers.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return r;
}

// Every pixel its own colour, the top byte 0xFF as on any canvas.
Canvas Pattern(int width, int height) {
  Canvas canvas(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // At x = 299, x * 7 is 0x82D: 0x2D lands in red and the excess 8 vanishes in the top byte,
      // already 0xFF.
      canvas.Row(y)[x] = 0xFF000000u | (static_cast<std::uint32_t>(x * 7) << 16) |
                         (static_cast<std::uint32_t>(y * 11) << 8) | static_cast<std::uint32_t>((x * y) & 0xFF);
    }
  }
  return canvas;
}

TEST_F(PngWriterTest, LibpngReadsBackEveryPixelAsRgb) {
  for (const auto& [width, height] : {std::pair{37, 23}, std::pair{1, 1}, std::pair{300, 2}}) {
    const Canvas canvas = Pattern(width, height);
    const fs::path path = folder_ / "out.png";
    WritePng(canvas, path);
    const Read r = ReadWithLibpng(path);
    ASSERT_EQ(r.width, static_cast<png_uint_32>(width));
    ASSERT_EQ(r.height, static_cast<png_uint_32>(height));
    EXPECT_EQ(r.bitDepth, 8);
    EXPECT_EQ(r.colourType, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(r.interlace, PNG_INTERLACE_NONE);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = r.rows[static_cast<std::size_t>(y)].data() + 3 * x;
        const std::uint32_t rgb = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
        // The mask drops the canvas's top byte, which an RGB file does not hold.
        ASSERT_EQ(rgb, canvas.Pixel(x, y) & 0xFFFFFFu) << x << "," << y;
      }
    }
  }
}

TEST_F(PngWriterTest, ReplacesAnExistingFileWhole) {
  const fs::path path = folder_ / "out.png";
  // The temporary stream closes at the end of this statement, so the old content is on disk before
  // WritePng runs.
  std::ofstream(path) << std::string(100000, 'x');
  WritePng(Pattern(5, 4), path);
  const Read r = ReadWithLibpng(path);
  EXPECT_EQ(r.width, 5u);
  EXPECT_EQ(r.height, 4u);
}

TEST_F(PngWriterTest, AFileThatCannotBeWrittenFailsNamingItAndLeavesNothing) {
  const fs::path path = folder_ / "no such folder" / "out.png";
  try {
    WritePng(Pattern(5, 4), path);
    ADD_FAILURE() << "written";
  } catch (const common::FileError& e) {
    EXPECT_EQ(e.Path(), path);
    EXPECT_EQ(e.Kind(), common::FileErrorKind::kWrite);
  }
  // Holds only if the missing parent folder was not created either.
  EXPECT_TRUE(fs::is_empty(folder_));
}

}  // namespace
}  // namespace imaging
