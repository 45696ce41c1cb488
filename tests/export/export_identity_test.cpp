// Every pipeline of the export writes the bytes of the plain one: tile by
// tile from the map's Draw, on one thread, from the images decoded whole.
// Maps of single images in every source format, joined side by side, one
// over another, and regions reaching out into the gray around the map.

#include "tessel/export/map_export.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sched.h>

#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/stop_request.h"
#include "imaging/image_decoder.h"
#include "imaging/row_reader.h"
#include "source_images.h"
#include "tessel/map/combined_map.h"
#include "tests/support/recording_prompts.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace tessel {
namespace {

using namespace tessel::testing;
using namespace testsupport;
using mapdata::ColorMode;
using testsupport::TempFolder;
namespace fs = std::filesystem;

// Members are placed in the pixel frame of the first: 1/1024 degree a pixel
// is exact in binary, so the frame puts every image on the pixel it names.
constexpr double kDegreesPerPixel = 1.0 / 1024;

struct Member {
  SourceFormat format;
  int width;
  int height;
  int x = 0;  // of its top-left pixel in the first member's frame
  int y = 0;
};

struct MapCase {
  const char* name;
  std::vector<Member> members;
  imaging::Rect region;  // all 0: the whole map
  friend std::ostream& operator<<(std::ostream& os, const MapCase& c) { return os << c.name; }
};

GeoCorners CornersOf(const Member& m) {
  return {36.0 - m.y * kDegreesPerPixel, 139.0 + m.x * kDegreesPerPixel, 36.0 - (m.y + m.height) * kDegreesPerPixel,
          139.0 + (m.x + m.width) * kDegreesPerPixel};
}

const MapCase kCases[] = {
    {"png", {{SourceFormat::kPng, 310, 250}}, {}},
    {"png_interlaced", {{SourceFormat::kPngInterlaced, 310, 250}}, {}},
    {"png_palette", {{SourceFormat::kPngPalette, 250, 490}}, {}},
    {"jpeg", {{SourceFormat::kJpeg, 310, 250}}, {}},
    {"jpeg_gray", {{SourceFormat::kJpegGray, 250, 310}}, {}},
    {"jpeg_inner_region", {{SourceFormat::kJpeg, 700, 620}}, {250, 260, 510, 520}},
    {"tiff_strips", {{SourceFormat::kTiffStrips, 310, 250}}, {}},
    {"tiff_tiles", {{SourceFormat::kTiffTiles, 310, 250}}, {}},
    {"gif", {{SourceFormat::kGif, 310, 250}}, {}},
    {"gif_interlaced", {{SourceFormat::kGifInterlaced, 310, 250}}, {}},
    {"bmp_bottom_up", {{SourceFormat::kBmpBottomUp, 310, 250}}, {}},
    {"bmp_top_down", {{SourceFormat::kBmpTopDown, 310, 250}}, {}},
    {"bmp_8", {{SourceFormat::kBmp8, 310, 250}}, {}},
    {"joined_side_by_side",
     {{SourceFormat::kPng, 250, 260}, {SourceFormat::kJpeg, 230, 260, 250, 0}, {SourceFormat::kGif, 480, 100, 0, 260}},
     {}},
    // A TIFF laid over a BMP and a PNG reaching below both: the later member wins.
    {"overlapping",
     {{SourceFormat::kBmpBottomUp, 300, 300},
      {SourceFormat::kTiffStrips, 200, 150, 170, 90},
      {SourceFormat::kPng, 120, 260, 40, 200}},
     {}},
    {"region_beyond_the_map",
     {{SourceFormat::kJpeg, 300, 250}, {SourceFormat::kPngInterlaced, 100, 100, 280, 230}},
     {-130, -70, 420, 390}},
    // Every member read row by row, one over another, the region beyond them.
    {"streamed_overlapping",
     {{SourceFormat::kJpeg, 300, 260},
      {SourceFormat::kPngPalette, 200, 200, 150, 100},
      {SourceFormat::kJpegGray, 100, 330, 20, 150}},
     {-50, -30, 520, 500}},
    {"region_beside_the_map", {{SourceFormat::kTiffTiles, 200, 200}}, {150, 190, 700, 260}},
    // Images too large for the map to keep in canvas words: held decoded at
    // their own depth (8 and 24 bits), which the export's workers read.
    {"held_at_8_bits", {{SourceFormat::kPngPalette, 1100, 1000}}, {250, 270, 730, 750}},
    {"held_at_24_bits_under_a_small_one",
     {{SourceFormat::kJpeg, 1100, 1000}, {SourceFormat::kGif, 200, 150, 400, 380}},
     {250, 270, 730, 750}},
};

class ExportIdentity : public ::testing::TestWithParam<MapCase> {
 protected:
  void SetUp() override {
    int k = 0;
    for (const Member& m : GetParam().members) {
      const fs::path path = dir_ / (std::to_string(k) + "." + SourceFormatName(m.format));
      WriteSourceImage(path, m.format, m.width, m.height, static_cast<std::uint32_t>(17 * k + 3));
      ASSERT_EQ(map_.AddImageSource(path, CornersOf(m), 1), kSuccess);
      ASSERT_EQ(streamed_.AddImageSource(path, CornersOf(m), 1, ImageOpening::kForExport), kSuccess);
      ++k;
    }
    // The frame is the members' bounding box, which the first member starts.
    int right = 0, bottom = 0;
    for (const Member& m : GetParam().members) {
      right = std::max(right, m.x + m.width);
      bottom = std::max(bottom, m.y + m.height);
    }
    ASSERT_EQ(map_.GetPixelSize(), (PixelSize{right, bottom}));
    ASSERT_EQ(streamed_.GetPixelSize(), (PixelSize{right, bottom}));
  }
  std::vector<std::uint8_t> Export(CCombinedMap& map, ExportRequest request, const std::string& name) {
    const fs::path path = dir_ / name;
    EXPECT_EQ(ExportToPath(map, request, path, services_.prompts, silent_), ExportOutcome::kWritten);
    return ReadFile(path);
  }
  TempFolder dir_;
  TestServices services_;
  CCombinedMap map_{services_.Get()};
  // The same images opened for an export: the PNG and JPEG ones are read
  // row by row as the export goes.
  CCombinedMap streamed_{services_.Get()};
  SilentProgress silent_;
};

TEST_P(ExportIdentity, EveryModeAndFormWritesThePlainExportsBytes) {
  const ExportGrid grid = ComputeExportGrid(map_, GetParam().region);
  for (ColorMode mode : {ColorMode::kMonochrome, ColorMode::kColour, ColorMode::kGrayscale}) {
    for (OutputForm form : {OutputForm::kMapContainer, OutputForm::kPalmDatabase}) {
      ExportRequest request{GetParam().region, 2, mode, form};
      request.pipeline = ExportPipeline::kPlain;
      const std::vector<std::uint8_t> plain = Export(map_, request, "plain");
      ASSERT_EQ(plain.size(), ExportFileSize(grid, mode, form));
      request.pipeline = ExportPipeline::kFastest;
      for (CCombinedMap* map : {&map_, &streamed_}) {
        const std::vector<std::uint8_t> fastest = Export(*map, request, "fastest");
        ASSERT_EQ(fastest.size(), plain.size());
        // The first differing byte, rather than two files in the log.
        std::size_t at = 0;
        while (at < plain.size() && plain[at] == fastest[at]) ++at;
        EXPECT_EQ(at, plain.size()) << (map == &map_ ? "decoded whole" : "streamed") << ", mode "
                                    << static_cast<int>(mode) << " form " << static_cast<int>(form)
                                    << ": bytes differ from offset " << at;
      }
    }
  }
  EXPECT_TRUE(services_.prompts.Entries().empty());
  // The images read row by row were never decoded whole.
  for (std::size_t k = 0; k < GetParam().members.size(); ++k) {
    const SourceFormat format = GetParam().members[k].format;
    const bool rowByRow = format == SourceFormat::kPng || format == SourceFormat::kPngPalette ||
                          format == SourceFormat::kJpeg || format == SourceFormat::kJpegGray ||
                          format == SourceFormat::kTiffStrips || format == SourceFormat::kTiffTiles ||
                          format == SourceFormat::kGif || format == SourceFormat::kBmpBottomUp ||
                          format == SourceFormat::kBmpTopDown || format == SourceFormat::kBmp8;
    EXPECT_EQ(streamed_.Members()[k]->Cache().Bytes() == 0, rowByRow) << SourceFormatName(format);
  }
}

// The colour matchings and ditherings too: each tile is converted from its
// own pixels only, whichever pipeline made it.
TEST_P(ExportIdentity, EveryConversionWritesThePlainExportsBytes) {
  using mapdata::ColourMatch;
  using mapdata::Dither;
  const mapdata::TileConversion conversions[] = {{ColorMode::kColour, ColourMatch::kLab, Dither::kEdge},
                                                 {ColorMode::kColour, ColourMatch::kRgb, Dither::kDiffuse},
                                                 {ColorMode::kGrayscale, ColourMatch::kLab, Dither::kDiffuse},
                                                 {ColorMode::kMonochrome, ColourMatch::kLab, Dither::kEdge},
                                                 {ColorMode::kMonochrome, ColourMatch::kRgb, Dither::kEdge}};
  for (const mapdata::TileConversion& c : conversions) {
    ExportRequest request{GetParam().region, 2, c.mode, OutputForm::kMapContainer};
    request.match = c.match;
    request.dither = c.dither;
    request.pipeline = ExportPipeline::kPlain;
    const std::vector<std::uint8_t> plain = Export(map_, request, "plain");
    request.pipeline = ExportPipeline::kFastest;
    for (CCombinedMap* map : {&map_, &streamed_}) {
      EXPECT_TRUE(Export(*map, request, "fastest") == plain)
          << (map == &map_ ? "decoded whole" : "streamed") << ", mode " << static_cast<int>(c.mode) << " "
          << mapdata::ColourMatchName(c.match) << "/" << mapdata::DitherName(c.dither);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Maps, ExportIdentity, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MapCase>& info) { return std::string(info.param.name); });

// Runs work with the process held to its first `cores` cores (the workers
// the export starts inherit the mask), then gives it back all it had.
template <typename Work>
void OnCores(int cores, Work work) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  cpu_set_t some;
  CPU_ZERO(&some);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &some);
      ++taken;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
  work();
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

// The same bytes on one core, on two and on all, and a region exported in
// one piece holds the tiles that exporting each of its tiles alone gives.
TEST(ConvertedExport, TheTilesDependOnNeitherTheCoresNorTheRegionsCut) {
  using mapdata::ColourMatch;
  using mapdata::Dither;
  TempFolder dir;
  TestServices services;
  const fs::path image = dir / "map.png";
  WriteSourceImage(image, SourceFormat::kPng, 700, 500, 11);
  SilentProgress silent;
  const imaging::Rect region{10, 20, 700, 500};  // 3 × 2 tiles, the last ones reaching beyond the map
  for (const ImageOpening opening : {ImageOpening::kDecodeWhole, ImageOpening::kForExport}) {
    for (const mapdata::TileConversion c : {mapdata::TileConversion{ColorMode::kColour, ColourMatch::kLab, Dither::kEdge},
                                            mapdata::TileConversion{ColorMode::kMonochrome, ColourMatch::kRgb, Dither::kDiffuse}}) {
      auto exported = [&](const imaging::Rect& r) {
        CCombinedMap map(services.Get());
        EXPECT_EQ(map.AddImageSource(image, GeoCorners{36, 139, 35, 140}, 1, opening), kSuccess);
        ExportRequest request{r, 1, c.mode, OutputForm::kMapContainer};
        request.match = c.match;
        request.dither = c.dither;
        const fs::path path = dir / "map1.mbp";
        EXPECT_EQ(ExportToPath(map, request, path, services.prompts, silent), ExportOutcome::kWritten);
        return ReadFile(path);
      };
      std::vector<std::uint8_t> one, two, all;
      OnCores(1, [&] { one = exported(region); });
      OnCores(2, [&] { two = exported(region); });
      all = exported(region);
      EXPECT_TRUE(one == all) << mapdata::DitherName(c.dither);
      EXPECT_TRUE(two == all) << mapdata::DitherName(c.dither);
      // Tile by tile: each the record of the whole export.
      const std::size_t size = mapdata::TileFileSize(c.mode);
      ASSERT_EQ(all.size(), 256 + 6 * size);
      for (int t = 0; t < 6; ++t) {
        const int x = region.left + 240 * (t % 3), y = region.top + 240 * (t / 3);
        const std::vector<std::uint8_t> alone = exported({x, y, x + 240, y + 240});
        ASSERT_EQ(alone.size(), 256 + size);
        EXPECT_TRUE(std::equal(alone.begin() + 256, alone.end(), all.begin() + 256 + static_cast<std::ptrdiff_t>(t * size)))
            << "tile " << t << " " << mapdata::DitherName(c.dither);
      }
    }
  }
}

struct RowCase {
  SourceFormat format;
  int skip;        // rows passed over first
  int cropFirst;   // the columns asked for
  int cropCount;
  bool rowByRow;   // false: the format is left to the whole decode
  friend std::ostream& operator<<(std::ostream& os, const RowCase& c) {
    return os << SourceFormatName(c.format) << " skip " << c.skip << " crop " << c.cropFirst << "+" << c.cropCount;
  }
};

class RowReading : public ::testing::TestWithParam<RowCase> {};

// Each row read is the row of the whole decode, in the columns the reader
// says it kept, which hold the columns asked for.
TEST_P(RowReading, RowsAreTheRowsOfTheWholeDecode) {
  const RowCase& c = GetParam();
  TempFolder dir;
  const fs::path path = dir / "image";
  WriteSourceImage(path, c.format, 517, 333, 11);
  std::unique_ptr<imaging::RowReader> rows = imaging::OpenRowReader(path);
  ASSERT_EQ(rows != nullptr, c.rowByRow);
  if (!rows) return;
  const imaging::Bitmap whole = imaging::ImageDecoder::Shared().DecodeFile(path);
  ASSERT_EQ(rows->Width(), whole.Width());
  ASSERT_EQ(rows->Height(), whole.Height());
  ASSERT_EQ(rows->BitsPerPixel(), whole.BitsPerPixel());
  if (whole.HasPalette()) {
    EXPECT_EQ(rows->Palette(), whole.Palette());
  }
  rows->CropColumns(c.cropFirst, c.cropCount);
  ASSERT_LE(rows->CropLeft(), c.cropFirst);
  ASSERT_GE(rows->CropLeft() + rows->CropWidth(), std::min(c.cropFirst + c.cropCount, whole.Width()));
  ASSERT_LE(rows->CropLeft() + rows->CropWidth(), whole.Width());
  const int bytesPerPixel = whole.BitsPerPixel() / 8;
  if (rows->CropLeft() != 0) {
    ASSERT_GE(bytesPerPixel, 1);
  }
  rows->SkipRows(c.skip);
  imaging::Bitmap row(rows->CropWidth(), 1, rows->BitsPerPixel());
  for (int y = c.skip; y < whole.Height(); ++y) {
    ASSERT_EQ(rows->NextRow(), y);
    rows->ReadRow(row.Row(0));
    // The columns asked for are exact; the reader's margin around them is
    // not looked at.
    const int first = c.cropFirst - rows->CropLeft();
    const int count = std::min(c.cropCount, whole.Width() - c.cropFirst);
    const std::uint8_t* got = row.Row(0) + static_cast<std::size_t>(first) * bytesPerPixel;
    const std::uint8_t* expected = whole.Row(y) + static_cast<std::size_t>(c.cropFirst) * bytesPerPixel;
    const std::size_t bytes = bytesPerPixel > 0 ? static_cast<std::size_t>(count) * bytesPerPixel : row.Stride();
    std::size_t at = 0;
    while (at < bytes && got[at] == expected[at]) ++at;
    ASSERT_EQ(at, bytes) << "row " << y << " differs at column " << c.cropFirst + static_cast<int>(at) / std::max(bytesPerPixel, 1)
                         << " (the reader kept " << rows->CropLeft() << "+" << rows->CropWidth() << ")";
  }
}

const RowCase kRowCases[] = {
    {SourceFormat::kPng, 0, 0, 517, true},
    {SourceFormat::kPng, 100, 200, 50, true},
    {SourceFormat::kPngPalette, 7, 0, 517, true},
    {SourceFormat::kPngInterlaced, 0, 0, 517, false},
    {SourceFormat::kJpeg, 0, 0, 517, true},
    {SourceFormat::kJpeg, 1, 1, 3, true},
    {SourceFormat::kJpeg, 17, 16, 240, true},
    {SourceFormat::kJpeg, 250, 250, 240, true},
    {SourceFormat::kJpeg, 332, 500, 100, true},
    {SourceFormat::kJpegGray, 123, 77, 100, true},
    {SourceFormat::kTiffStrips, 0, 0, 517, true},
    {SourceFormat::kTiffStrips, 40, 0, 517, true},
    {SourceFormat::kTiffTiles, 0, 0, 517, true},
    {SourceFormat::kTiffTiles, 70, 0, 517, true},
    {SourceFormat::kGif, 0, 0, 517, true},
    {SourceFormat::kGif, 90, 0, 517, true},
    {SourceFormat::kGifInterlaced, 0, 0, 517, false},
    {SourceFormat::kBmpBottomUp, 0, 0, 517, true},
    {SourceFormat::kBmpBottomUp, 200, 0, 517, true},
    {SourceFormat::kBmpTopDown, 33, 0, 517, true},
    {SourceFormat::kBmp8, 0, 0, 517, true},
};
INSTANTIATE_TEST_SUITE_P(Formats, RowReading, ::testing::ValuesIn(kRowCases));

// The decoder's own fixtures: every depth, palette and colour space they
// hold comes out of the row readers as the whole decode has it.
TEST(RowReadingFixtures, RowsAreTheRowsOfTheWholeDecode) {
  int read = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(TESSEL_TEST_DATA) / "images")) {
    imaging::Bitmap whole;
    try {
      whole = imaging::ImageDecoder::Shared().DecodeFile(entry.path());
    } catch (const imaging::DecodeError&) {
      continue;  // not an image the decoder reads
    }
    std::unique_ptr<imaging::RowReader> rows = imaging::OpenRowReader(entry.path());
    if (!rows) continue;
    ++read;
    SCOPED_TRACE(entry.path().filename().string());
    ASSERT_EQ(rows->Width(), whole.Width());
    ASSERT_EQ(rows->Height(), whole.Height());
    ASSERT_EQ(rows->BitsPerPixel(), whole.BitsPerPixel());
    if (whole.HasPalette()) {
      EXPECT_EQ(rows->Palette(), whole.Palette());
    }
    // One row, then the rest in bands of a few rows.
    imaging::Bitmap band(whole.Width(), 3, whole.BitsPerPixel());
    for (int y = 0; y < whole.Height();) {
      const int n = y == 0 ? 1 : std::min(3, whole.Height() - y);
      rows->ReadRows(band.Row(0), band.Stride(), n);
      for (int k = 0; k < n; ++k, ++y) {
        ASSERT_TRUE(std::equal(band.Row(k), band.Row(k) + band.Stride(), whole.Row(y))) << "row " << y;
      }
    }
  }
  EXPECT_GE(read, 25);
}

// A file cut short fails row by row where the whole decode fails: never
// rows made up from nothing.
TEST(RowReadingFixtures, ACutFileFailsAsTheWholeDecodeFails) {
  TempFolder dir;
  int cut = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(TESSEL_TEST_DATA) / "images")) {
    if (!imaging::OpenRowReader(entry.path())) continue;
    const std::vector<std::uint8_t> bytes = ReadFile(entry.path());
    const fs::path half = dir / entry.path().filename();
    WriteFile(half, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() * 2 / 3)));
    bool wholeFails = false;
    try {
      imaging::ImageDecoder::Shared().DecodeFile(half);
    } catch (const imaging::DecodeError&) {
      wholeFails = true;
    }
    bool rowsFail = false;
    try {
      std::unique_ptr<imaging::RowReader> rows = imaging::OpenRowReader(half);
      // No reader: the whole decode decides, as for any file so left.
      if (!rows) {
        ++cut;
        continue;
      }
      imaging::Bitmap row(rows->Width(), 1, rows->BitsPerPixel());
      for (int y = 0; y < rows->Height(); ++y) rows->ReadRow(row.Row(0));
    } catch (const imaging::DecodeError&) {
      rowsFail = true;
    }
    EXPECT_EQ(rowsFail, wholeFails) << entry.path().filename();
    ++cut;
  }
  EXPECT_GE(cut, 25);
}

// A PNG written by libpng with one filter on every row (or its own choice
// per row), its image data cut into chunks of a few bytes.
void WriteFilteredPng(const fs::path& path, int colourType, int filters, int width, int height) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    FAIL() << "libpng could not write " << path;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> colours(256);
  for (int i = 0; i < 256; ++i) {
    colours[static_cast<std::size_t>(i)] = {static_cast<png_byte>(i), static_cast<png_byte>(255 - i),
                                            static_cast<png_byte>(i * 7)};
  }
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, colours.data(), 256);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
  png_set_compression_buffer_size(png, 37);
  png_write_info(png, info);
  const int channels = colourType == PNG_COLOR_TYPE_RGB ? 3 : 1;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width * channels));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t c = PhotoPixel(x, y, 5);
      for (int k = 0; k < channels; ++k) {
        row[static_cast<std::size_t>(x * channels + k)] = static_cast<std::uint8_t>(c >> (8 * (2 - k)));
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// Every filter, on colour, gray and palette rows, in image data cut into
// chunks of a few bytes (each with its CRC checked as it is read): each row
// read is the whole decode's.
TEST(RowReadingPng, EveryFilterGivesTheWholeDecodesRows) {
  TempFolder dir;
  const int kFilters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH,
                          PNG_ALL_FILTERS};
  for (const int colourType : {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_PALETTE}) {
    for (const int filters : kFilters) {
      const fs::path path = dir / "filtered.png";
      WriteFilteredPng(path, colourType, filters, 61, 23);
      const imaging::Bitmap whole = imaging::ImageDecoder::Shared().DecodeFile(path);
      std::unique_ptr<imaging::RowReader> rows = imaging::OpenRowReader(path);
      ASSERT_NE(rows, nullptr);
      imaging::Bitmap row(rows->Width(), 1, rows->BitsPerPixel());
      const std::size_t bytes = static_cast<std::size_t>(whole.Width() * whole.BitsPerPixel() / 8);
      for (int y = 0; y < whole.Height(); ++y) {
        rows->ReadRow(row.Row(0));
        ASSERT_TRUE(std::equal(row.Row(0), row.Row(0) + bytes, whole.Row(y)))
            << "colour type " << colourType << ", filters " << filters << ", row " << y;
      }
    }
  }
}

// Image data whose stored CRC is wrong fails row by row as the whole decode
// fails it, for the same reason.
TEST(RowReadingFixtures, AWrongImageDataCrcFailsAsTheWholeDecodeFails) {
  TempFolder dir;
  std::vector<std::uint8_t> bytes = ReadFile(fs::path(TESSEL_TEST_DATA) / "images" / "png_rgb.png");
  std::size_t at = 8;
  for (;;) {
    ASSERT_LE(at + 8, bytes.size());
    const std::size_t length =
        (std::size_t{bytes[at]} << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
    if (std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4), bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
                   "IDAT")) {
      bytes[at + 8 + length] ^= 0x80;
      break;
    }
    at += 12 + length;
  }
  const fs::path path = dir / "crc.png";
  WriteFile(path, bytes);
  std::string whole;
  try {
    imaging::ImageDecoder::Shared().DecodeFile(path);
  } catch (const imaging::DecodeError& e) {
    whole = e.what();
  }
  std::string rowsMessage;
  try {
    std::unique_ptr<imaging::RowReader> rows = imaging::OpenRowReader(path);
    ASSERT_NE(rows, nullptr);
    imaging::Bitmap row(rows->Width(), 1, rows->BitsPerPixel());
    for (int y = 0; y < rows->Height(); ++y) rows->ReadRow(row.Row(0));
  } catch (const imaging::DecodeError& e) {
    rowsMessage = e.what();
  }
  EXPECT_NE(rowsMessage.find("IDAT: CRC error"), std::string::npos) << rowsMessage;
  // The whole decode names the file first.
  EXPECT_TRUE(whole.ends_with(rowsMessage)) << whole;
}

// A cancel of an export that reads its images row by row, on a thread of
// their own, stops after the tile as the plain export does.
TEST(StreamedExport, CancelAfterAFewTilesKeepsThePreviousFile) {
  TempFolder dir;
  WriteSourceImage(dir / "photo.jpg", SourceFormat::kJpeg, 700, 500, 4);
  for (int cancelAfter : {1, 3, 4, 8}) {
    std::vector<int> seen[2];
    for (ExportPipeline pipeline : {ExportPipeline::kPlain, ExportPipeline::kFastest}) {
      TestServices services;
      CCombinedMap map(services.Get());
      ASSERT_EQ(map.AddImageSource(dir / "photo.jpg", {36, 139, 35, 140}, 1, ImageOpening::kForExport), kSuccess);
      WriteFile(dir / "map1.mbp", {'o', 'l', 'd'});
      struct Script : ExportProgress {
        std::vector<int>* seen = nullptr;
        int cancelAfter = 0;
        bool Report(int percent) override {
          seen->push_back(percent);
          return static_cast<int>(seen->size()) != cancelAfter;
        }
      } script;
      script.seen = &seen[pipeline == ExportPipeline::kPlain ? 0 : 1];
      script.cancelAfter = cancelAfter;
      ExportRequest request{{}, 1, ColorMode::kGrayscale, OutputForm::kPalmDatabase};
      request.pipeline = pipeline;
      EXPECT_EQ(ExportToPath(map, request, dir / "map1.mbp", services.prompts, script), ExportOutcome::kCancelled);
      EXPECT_EQ(services.prompts.Texts(), std::vector<std::string>{"キャンセルされました"});
      EXPECT_EQ(ReadFile(dir / "map1.mbp"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
      EXPECT_EQ(TempFolder::Entries(dir.Path()), (std::vector<std::string>{"map1.mbp", "photo.jpg"}));
    }
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_EQ(seen[1].size(), static_cast<std::size_t>(cancelAfter));
  }
}

// A stop request (Ctrl-C) that comes while a tile's image is being read ends
// the export inside that tile, as cancelled: the decode it cut short is no
// failure of the map, and the previous file stays.
TEST(StreamedExport, AStopInsideATileCancelsWithoutNotingTheTile) {
  struct ClearedAfter {
    ~ClearedAfter() { common::ClearStopRequest(); }
  } cleared;
  TempFolder dir;
  for (const SourceFormat format : {SourceFormat::kPng, SourceFormat::kPngInterlaced, SourceFormat::kJpeg,
                                    SourceFormat::kTiffStrips, SourceFormat::kGifInterlaced, SourceFormat::kBmpBottomUp}) {
    const fs::path image = dir / "photo";
    WriteSourceImage(image, format, 700, 500, 5);
    for (const ExportPipeline pipeline : {ExportPipeline::kPlain, ExportPipeline::kFastest}) {
      TestServices services;
      CCombinedMap map(services.Get());
      ASSERT_EQ(map.AddImageSource(image, {36, 139, 35, 140}, 1, ImageOpening::kForExport), kSuccess);
      WriteFile(dir / "map1.mbp", {'o', 'l', 'd'});
      // The request comes before the first tile is drawn: the first decode sees it.
      struct StopAtOnce : ExportProgress {
        int reports = 0;
        void Begin() override { common::RequestStop(); }
        bool Report(int) override {
          ++reports;
          return true;
        }
      } progress;
      ExportRequest request{{}, 1, ColorMode::kColour, OutputForm::kMapContainer};
      request.pipeline = pipeline;
      ExportReport report;
      EXPECT_EQ(ExportToPath(map, request, dir / "map1.mbp", services.prompts, progress, &report),
                ExportOutcome::kCancelled)
          << SourceFormatName(format);
      EXPECT_LE(progress.reports, 1) << SourceFormatName(format);
      EXPECT_TRUE(report.drawFailures.empty()) << SourceFormatName(format) << ": " << report.drawFailures.front().reason;
      EXPECT_EQ(report.grayTiles, 0);
      EXPECT_EQ(services.prompts.Texts(), std::vector<std::string>{"キャンセルされました"});
      EXPECT_EQ(ReadFile(dir / "map1.mbp"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
      common::ClearStopRequest();
    }
  }
}

// An image opened for an export whose file is cut short before the export
// reads it. Rows that stop coming fail the export with the decoder's words
// and the file's name (a progressive JPEG, which reads every scan before
// its first row, as well) and the previous file stays; a file whose header
// went too (a TIFF keeps its directory last) is drawn by the map, which
// notes every tile gray.
TEST(StreamedExport, AnImageCutShortFailsTheExportOrIsNotedAndKeepsThePreviousFile) {
  TempFolder dir;
  const std::pair<SourceFormat, ExportOutcome> cases[] = {{SourceFormat::kPng, ExportOutcome::kFailed},
                                                          {SourceFormat::kJpeg, ExportOutcome::kFailed},
                                                          {SourceFormat::kJpegProgressive, ExportOutcome::kFailed},
                                                          {SourceFormat::kTiffStrips, ExportOutcome::kWritten}};
  for (const auto& [format, outcome] : cases) {
    const fs::path image = dir / "photo";
    WriteSourceImage(image, format, 700, 500, 9);
    TestServices services;
    CCombinedMap map(services.Get());
    ASSERT_EQ(map.AddImageSource(image, {36, 139, 35, 140}, 1, ImageOpening::kForExport), kSuccess);
    const std::vector<std::uint8_t> bytes = ReadFile(image);
    WriteFile(image, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2)));
    WriteFile(dir / "map1.mbp", {'o', 'l', 'd'});
    ExportReport report;
    SilentProgress silent;
    ASSERT_EQ(ExportToPath(map, {{}, 1, ColorMode::kColour, OutputForm::kMapContainer}, dir / "map1.mbp",
                           services.prompts, silent, &report),
              outcome)
        << SourceFormatName(format);
    if (outcome == ExportOutcome::kFailed) {
      EXPECT_EQ(report.failedFile, image);
      EXPECT_FALSE(report.failureReason.empty());
      EXPECT_EQ(ReadFile(dir / "map1.mbp"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    } else {
      EXPECT_EQ(report.grayTiles, 9);
    }
    EXPECT_TRUE(services.prompts.Entries().empty());
  }
}

// A map of 3 × 3 tiles that cannot draw the tiles whose column and row add
// up to an odd number, and whose drawing breaks down at one row of tiles.
class FlakyMap : public CCombinedMap {
 public:
  FlakyMap(MapServices services, int breakAtRow) : CCombinedMap(services), breakAtRow_(breakAtRow) {}
  bool Draw(imaging::Canvas& canvas, const imaging::Rect& area, imaging::Point device, DrawReport& report,
            const imaging::Rgb* background) override {
    if (area.top / 240 == breakAtRow_) throw std::runtime_error("broken");
    if ((area.left / 240 + area.top / 240) % 2 == 0) {
      return CCombinedMap::Draw(canvas, area, device, report, background);
    }
    report.failures.push_back({"/maps/flaky.png", area.left / 240, "damaged"});
    return false;
  }

 private:
  int breakAtRow_;
};

struct StopCase {
  int cancelAfter;  // tiles; 0: never
  int breakAtRow;   // −1: never
  ExportOutcome outcome;
  friend std::ostream& operator<<(std::ostream& os, const StopCase& c) {
    return os << "cancel after " << c.cancelAfter << ", break at row " << c.breakAtRow;
  }
};

class ExportStops : public ::testing::TestWithParam<StopCase> {};

// What the user sees, in order: the progress and the messages shown
// between the reports, whatever the pipeline; and the previous file stays.
TEST_P(ExportStops, EveryPipelineShowsTheSameAndKeepsThePreviousFile) {
  const StopCase& stop = GetParam();
  TempFolder dir;
  WriteSourceImage(dir / "photo.png", SourceFormat::kPng, 700, 500, 5);
  const std::vector<std::uint8_t> previous{'o', 'l', 'd'};
  std::vector<std::string> seen[2];
  std::vector<std::uint8_t> written[2];
  for (ExportPipeline pipeline : {ExportPipeline::kPlain, ExportPipeline::kFastest}) {
    const int k = pipeline == ExportPipeline::kPlain ? 0 : 1;
    TestServices services;
    FlakyMap map(services.Get(), stop.breakAtRow);
    ASSERT_EQ(map.AddImageSource(dir / "photo.png", {36, 139, 35, 140}, 1), kSuccess);
    WriteFile(dir / "map1.mbp", previous);
    struct Script : ExportProgress {
      testsupport::RecordingPrompts* prompts = nullptr;
      std::vector<std::string>* log = nullptr;
      int cancelAfter = 0;
      int reports = 0;
      std::size_t shown = 0;
      bool Report(int percent) override {
        const std::vector<std::string> texts = prompts->Texts();
        for (; shown < texts.size(); ++shown) log->push_back(texts[shown]);
        log->push_back(std::to_string(percent) + "%");
        return ++reports != cancelAfter;
      }
    } script;
    script.prompts = &services.prompts;
    script.log = &seen[k];
    script.cancelAfter = stop.cancelAfter;
    ExportRequest request{{}, 1, ColorMode::kColour, OutputForm::kMapContainer};
    request.pipeline = pipeline;
    EXPECT_EQ(ExportToPath(map, request, dir / "map1.mbp", services.prompts, script), stop.outcome);
    for (const std::string& text : services.prompts.Texts()) seen[k].push_back(text);
    written[k] = ReadFile(dir / "map1.mbp");
    if (stop.outcome != ExportOutcome::kWritten) {
      EXPECT_EQ(written[k], previous);
    }
    EXPECT_EQ(TempFolder::Entries(dir.Path()), (std::vector<std::string>{"map1.mbp", "photo.png"}));
  }
  EXPECT_EQ(seen[1], seen[0]);
  EXPECT_EQ(written[1], written[0]);
}

const StopCase kStops[] = {
    {0, -1, ExportOutcome::kWritten},   {1, -1, ExportOutcome::kCancelled}, {3, -1, ExportOutcome::kCancelled},
    {4, -1, ExportOutcome::kCancelled}, {9, -1, ExportOutcome::kCancelled}, {0, 1, ExportOutcome::kFailed},
    {0, 2, ExportOutcome::kFailed},     {2, 1, ExportOutcome::kCancelled},
};
INSTANTIATE_TEST_SUITE_P(Stops, ExportStops, ::testing::ValuesIn(kStops));

}  // namespace
}  // namespace tessel
