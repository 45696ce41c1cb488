// Every pipeline of the export writes the bytes of the plain one: tile by
// tile from the map's Draw, on one thread, from the images decoded whole.
// Maps of single images in every source format, joined side by side, one
// over another, and regions reaching out into the gray around the map.

#include "tessel/export/map_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "source_images.h"
#include "tessel/map/combined_map.h"
#include "test_files.h"
#include "tests/support/temp_folder.h"

namespace tessel {
namespace {

using namespace tessel::testing;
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
  ExportRegion region;  // all 0: the whole map
  friend std::ostream& operator<<(std::ostream& os, const MapCase& c) { return os << c.name; }
};

GeoCorners CornersOf(const Member& m) {
  return {36.0 - m.y * kDegreesPerPixel, 139.0 + m.x * kDegreesPerPixel, 36.0 - (m.y + m.height) * kDegreesPerPixel,
          139.0 + (m.x + m.width) * kDegreesPerPixel};
}

std::vector<std::uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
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
    {"region_beside_the_map", {{SourceFormat::kTiffTiles, 200, 200}}, {150, 190, 700, 260}},
};

class ExportIdentity : public ::testing::TestWithParam<MapCase> {
 protected:
  void SetUp() override {
    int k = 0;
    for (const Member& m : GetParam().members) {
      const fs::path path = dir_ / (std::to_string(k) + "." + SourceFormatName(m.format));
      WriteSourceImage(path, m.format, m.width, m.height, static_cast<std::uint32_t>(17 * k + 3));
      ASSERT_EQ(map_.AddImageSource(path, CornersOf(m), 1), kSuccess);
      ++k;
    }
    // The frame is the members' bounding box, which the first member starts.
    int right = 0, bottom = 0;
    for (const Member& m : GetParam().members) {
      right = std::max(right, m.x + m.width);
      bottom = std::max(bottom, m.y + m.height);
    }
    ASSERT_EQ(map_.GetPixelSize(), (PixelSize{right, bottom}));
  }
  std::vector<std::uint8_t> Export(ExportRequest request, const std::string& name) {
    const fs::path path = dir_ / name;
    EXPECT_EQ(ExportToPath(map_, request, path, services_.prompts, silent_), ExportOutcome::kWritten);
    return ReadBytes(path);
  }
  TempFolder dir_;
  TestServices services_;
  CCombinedMap map_{services_.Get()};
  SilentProgress silent_;
};

TEST_P(ExportIdentity, EveryModeAndFormWritesThePlainExportsBytes) {
  const ExportGrid grid = ComputeExportGrid(map_, GetParam().region);
  for (ColorMode mode : {ColorMode::kMonochrome, ColorMode::kColour, ColorMode::kGrayscale}) {
    for (OutputForm form : {OutputForm::kMapContainer, OutputForm::kPalmDatabase}) {
      ExportRequest request{GetParam().region, 2, mode, form};
      request.pipeline = ExportPipeline::kPlain;
      const std::vector<std::uint8_t> plain = Export(request, "plain");
      ASSERT_EQ(plain.size(), ExportFileSize(grid, mode, form));
      request.pipeline = ExportPipeline::kFastest;
      const std::vector<std::uint8_t> fastest = Export(request, "fastest");
      ASSERT_EQ(fastest.size(), plain.size());
      // The first differing byte, rather than two files in the log.
      std::size_t at = 0;
      while (at < plain.size() && plain[at] == fastest[at]) ++at;
      EXPECT_EQ(at, plain.size()) << "mode " << static_cast<int>(mode) << " form " << static_cast<int>(form)
                                  << ": bytes differ from offset " << at;
    }
  }
  EXPECT_TRUE(services_.prompts.Entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Maps, ExportIdentity, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MapCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel
