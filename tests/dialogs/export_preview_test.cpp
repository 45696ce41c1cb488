// The export dialog's preview shows, tile by tile, the pixels of the tiles
// the export writes, or the map over the same tiles; and keeps what it made.

#include "tessel/dialogs/export_preview.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "common/prompts.h"
#include "common/safe_output_file.h"
#include "imaging/image_decoder.h"
#include "tessel/export/export_progress.h"
#include "tests/support/recording_prompts.h"
#include "tests/support/temp_folder.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using mapdata::ColorMode;
using mapdata::ColourMatch;
using mapdata::Dither;
using mapdata::TileConversion;

// A map of 600 × 300 pixels that paints a smooth pattern of its own
// pixels, noting each drawing.
class PatternMap : public CMapSource {
 public:
  PatternMap() : CMapSource(MapServices{}) {
    open_ = true;
    tileWidth_ = 600;
    tileHeight_ = 300;
    tilesAcross_ = 1;
    tilesDown_ = 1;
    SetCorners({36, 139, 35, 140});
  }
  static std::uint32_t Colour(int x, int y) {
    return static_cast<std::uint32_t>((x * 255 / 600) << 16 | (y * 255 / 300) << 8 | ((x + y) % 200 + 30));
  }
  bool Draw(imaging::Canvas& canvas, const imaging::Rect& area, imaging::Point device, DrawReport&,
            const imaging::Rgb*) override {
    ++draws;
    for (int y = std::max(area.top, 0); y < std::min(area.bottom, 300); ++y) {
      for (int x = std::max(area.left, 0); x < std::min(area.right, 600); ++x) {
        const std::uint32_t c = Colour(x, y);
        const int dx = x - area.left + device.x, dy = y - area.top + device.y;
        canvas.FillRect({dx, dy, dx + 1, dy + 1},
                        imaging::Rgb{static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                     static_cast<std::uint8_t>(c)});
      }
    }
    return true;
  }
  int draws = 0;
};

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint32_t> PixelsOf(const imaging::Canvas& canvas) {
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) pixels.push_back(canvas.Pixel(x, y) & 0xFFFFFF);
  }
  return pixels;
}

TEST(ExportPreview, CoversTheTilesTheExportCuts) {
  PatternMap map;
  const CExportPreview preview(map, {10, 20, 500, 260});
  EXPECT_EQ(preview.TilesAcross(), 3);
  EXPECT_EQ(preview.TilesDown(), 1);
  EXPECT_EQ(preview.Width(), 720);
  EXPECT_EQ(preview.Height(), 240);
}

// Each tile of the preview is the tile of the file the export writes with
// the same choices, as an image reader decodes it; beside it, the map.
TEST(ExportPreview, ShowsTheExportedTilesOrTheMap) {
  PatternMap map;
  const imaging::Rect selection{10, 20, 500, 260};
  testsupport::TempFolder dir;
  testsupport::RecordingPrompts prompts;
  SilentProgress progress;
  for (const TileConversion c : {TileConversion{ColorMode::kColour}, TileConversion{ColorMode::kColour, ColourMatch::kLab, Dither::kEdge},
                                 TileConversion{ColorMode::kMonochrome, ColourMatch::kLab, Dither::kDiffuse},
                                 TileConversion{ColorMode::kGrayscale, ColourMatch::kRgb, Dither::kEdge}}) {
    ExportRequest request{selection, 1, c.mode, OutputForm::kMapContainer, ExportPipeline::kPlain, c.match, c.dither};
    const fs::path path = dir / "map1.mbp";
    ASSERT_EQ(ExportToPath(map, request, path, prompts, progress), ExportOutcome::kWritten);
    const std::vector<std::uint8_t> file = ReadBytes(path);
    const std::size_t size = mapdata::TileFileSize(c.mode);
    CExportPreview preview(map, selection);
    preview.SetConversion(c);
    for (int t = 0; t < 3; ++t) {
      const std::span<const std::uint8_t> record(file.data() + 256 + t * size, size);
      imaging::Canvas expected(240, 240);
      expected.DrawBitmap(imaging::ImageDecoder::Shared().Decode(record), {0, 0});
      EXPECT_EQ(PixelsOf(preview.Tile(t, 0, CExportPreview::Shown::kTiles)), PixelsOf(expected))
          << "tile " << t << " " << mapdata::DitherName(c.dither);
    }
    // The map: its pixels where it has them, the gray fill beyond.
    const imaging::Canvas& third = preview.Tile(2, 0, CExportPreview::Shown::kMap);
    EXPECT_EQ(third.Pixel(0, 0) & 0xFFFFFF, PatternMap::Colour(490, 20));
    EXPECT_EQ(third.Pixel(109, 239) & 0xFFFFFF, PatternMap::Colour(599, 259));
    EXPECT_EQ(third.Pixel(110, 0) & 0xFFFFFF, mapdata::kCanvasFill);
  }
  EXPECT_TRUE(prompts.Entries().empty());
}

TEST(ExportPreview, KeepsWhatItMadeUntilTheChoicesChange) {
  PatternMap map;
  CExportPreview preview(map, {0, 0, 600, 300});
  const TileConversion lab{ColorMode::kColour, ColourMatch::kLab, Dither::kEdge};
  preview.SetConversion(lab);
  const std::vector<std::uint32_t> first = PixelsOf(preview.Tile(1, 1, CExportPreview::Shown::kTiles));
  PixelsOf(preview.Tile(1, 1, CExportPreview::Shown::kMap));
  EXPECT_EQ(map.draws, 2);
  PixelsOf(preview.Tile(1, 1, CExportPreview::Shown::kTiles));
  PixelsOf(preview.Tile(1, 1, CExportPreview::Shown::kMap));
  EXPECT_EQ(map.draws, 2);
  // The same choices again change nothing; others make the tiles anew but
  // keep the map.
  preview.SetConversion(lab);
  PixelsOf(preview.Tile(1, 1, CExportPreview::Shown::kTiles));
  EXPECT_EQ(map.draws, 2);
  preview.SetConversion(TileConversion{ColorMode::kColour});
  EXPECT_NE(PixelsOf(preview.Tile(1, 1, CExportPreview::Shown::kTiles)), first);
  PixelsOf(preview.Tile(1, 1, CExportPreview::Shown::kMap));
  EXPECT_EQ(map.draws, 3);
  // Without a colour the tiles are the map.
  preview.SetConversion(std::nullopt);
  EXPECT_EQ(PixelsOf(preview.Tile(1, 1, CExportPreview::Shown::kTiles)),
            PixelsOf(preview.Tile(1, 1, CExportPreview::Shown::kMap)));
  EXPECT_EQ(map.draws, 3);
}

TEST(ExportPreview, KeepsOnlyTheTilesLookedAtLast) {
  PatternMap map;
  CExportPreview preview(map, {0, 0, 240 * 10, 240 * 10});  // beyond the map: gray tiles, drawn all the same
  preview.SetConversion(TileConversion{ColorMode::kGrayscale});
  for (std::size_t k = 0; k < CExportPreview::kKeptTiles; ++k) preview.Tile(static_cast<int>(k % 10), static_cast<int>(k / 10), CExportPreview::Shown::kTiles);
  const int made = map.draws;
  preview.Tile(0, 0, CExportPreview::Shown::kTiles);  // the oldest, still kept, now the newest
  EXPECT_EQ(map.draws, made);
  preview.Tile(9, 9, CExportPreview::Shown::kTiles);  // one more: the oldest but one goes
  EXPECT_EQ(map.draws, made + 1);
  preview.Tile(0, 0, CExportPreview::Shown::kTiles);
  EXPECT_EQ(map.draws, made + 1);
  preview.Tile(1, 0, CExportPreview::Shown::kTiles);
  EXPECT_EQ(map.draws, made + 2);
}

}  // namespace
}  // namespace tessel
