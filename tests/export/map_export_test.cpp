/*
 * Tests the export of a map to a tile file by checking the outcome returned, the bytes written,
 * the prompts recorded and the files left on disk. A fixture places one half red bitmap in a
 * temporary folder and a map; a test exports regions of it and compares the result with numbers
 * worked out by hand. Those numbers rest on one rule: a region keeps its left and top edge and
 * grows right and down to whole tiles of 240 pixels, and what no image covers becomes gray. Map
 * classes that override Draw, and progress objects that act inside Report, bring failures,
 * cancelling and folder moves into the middle of the tile loop. Recorded prompts pile up within a
 * test, so they are cleared between steps whose texts are compared.
 */
#include "tessel/res/strings.h"
#include "tessel/export/map_export.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <limits>
#include <ostream>

#include "common/file_error.h"
#include "tessel/map/combined_map.h"
#include "tests/support/bounded_child.h"
#include "tests/support/recording_prompts.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace tessel {
namespace {

using namespace testsupport;
using testsupport::TempFolder;
namespace fs = std::filesystem;
using mapdata::ColorMode;

// The map: 500 × 300 pixels between 36 N, 139 E and 35 N, 140 E; red left
// of column 250, black from there on.
std::vector<std::uint8_t> HalfRedImage() {
  // The size is chosen so that neither side is a multiple of 240 and one degree divides evenly: a
  // column is 1/500 = 0.002 degrees of longitude, a row 1/300 degree of latitude. The coordinate
  // texts expected further down follow from this.
  const int w = 500;
  const int h = 300;
  // BMP rows are padded to a multiple of 4 bytes. Here 500 * 3 = 1500 already is one, so the row
  // stays 1500 and the file has 54 + 1500 * 300 = 450054 bytes.
  const std::uint32_t row = (w * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> b(54 + row * h, 0);
  // Little-endian BMP header: pixel data at 54, an info header of 40 bytes, width 0x01F4 = 500,
  // height 0x012C = 300, one plane, 24 bits. The bytes after these stay zero from the vector's
  // fill, which means no compression.
  const std::uint8_t head[] = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                               0xF4, 0x01, 0, 0, 0x2C, 0x01, 0, 0, 1, 0, 24, 0};
  std::copy(std::begin(head), std::end(head), b.begin());
  for (int y = 0; y < h; ++y) {
    // Pixels are stored blue, green, red, hence the + 2. The positive height makes the rows run
    // bottom-up, but y needs no flipping because the rows are alike.
    for (int x = 0; x < 250; ++x) b[54 + row * y + 3 * x + 2] = 255;  // red; the rest stays black
  }
  return b;
}

// What each colour of the map and the gray fill become in each mode.
struct ModeCase {
  ColorMode mode;
  // Bytes of one tile, a complete BMP with its own headers and palette: 62 + 32 * 240 = 7742 for
  // monochrome, 1078 + 240 * 240 = 58678 for 8 bits.
  std::uint32_t tileSize;
  std::uint8_t red, black, gray;  // 8-bit indices; for monochrome the bit
  // GoogleTest prints the parameter through this operator when a case fails, so the message names
  // the mode by its number instead of dumping bytes.
  friend std::ostream& operator<<(std::ostream& os, const ModeCase& c) { return os << static_cast<int>(c.mode); }
};
// Monochrome turns both red and gray into 0, so that mode can tell only black from the rest; the
// two 8-bit modes have a distinct value for each of the three.
const ModeCase kModes[] = {
    {ColorMode::kMonochrome, 7742, 0, 1, 0},
    {ColorMode::kColour, 58678, 190, 0, 248},
    {ColorMode::kGrayscale, 58678, 54, 0, 128},
};

// Palm databases store numbers high byte first. The caller must make sure that four bytes exist at
// the offset, as nothing is checked here.
std::uint32_t Be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// Pixel (x, y) of a tile file: rows bottom-up after the palette.
int TilePixel(const std::vector<std::uint8_t>& file, std::size_t tileAt, ColorMode mode, int x, int y) {
  // The pixels start after 14 + 40 bytes of headers and the palette: 8 bytes for two colours give
  // 62, 1024 bytes for 256 colours give 1078. Row 0 is the top one and is stored last, hence 239 -
  // y.
  if (mode == ColorMode::kMonochrome) {
    // A row of 240 bits takes 30 bytes and is padded to 32. The leftmost pixel is the highest bit:
    // x = 10 is read from byte 1, shifted right by 5.
    const std::uint8_t byte = file[tileAt + 62 + static_cast<std::size_t>(239 - y) * 32 + x / 8];
    return (byte >> (7 - x % 8)) & 1;
  }
  return file[tileAt + 1078 + static_cast<std::size_t>(239 - y) * 240 + x];
}

// Reads a text up to its zero byte. The file must hold such a byte after the offset, or the read
// runs past the end of the vector.
std::string Field(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::string(reinterpret_cast<const char*>(b.data() + at));
}

// Members are built in the order of their declaration and destroyed in reverse, so services_ has
// to stand before map_, which takes its services from it.
class Export : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_ / "world.bmp", HalfRedImage());
    map_.AddImageSource(dir_ / "world.bmp", {36, 139, 35, 140}, 1);
  }
  // Prompts go to services_.prompts, the recorder the tests inspect, and no report is asked for.
  // Tests that need a report, another map or their own progress call ExportToPath directly.
  ExportOutcome Run(const ExportRequest& request, const fs::path& path) {
    return ExportToPath(map_, request, path, services_.prompts, silent_);
  }
  TempFolder dir_;
  TestServices services_;
  CCombinedMap map_{services_.Get()};
  SilentProgress silent_;
};

// Joins the fixture with a ModeCase parameter, so the same test body runs once for each row of
// kModes.
class ExportModes : public Export, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ExportModes, WidenedRegionInBothForms) {
  const ModeCase& m = GetParam();
  for (OutputForm form : {OutputForm::kMapContainer, OutputForm::kPalmDatabase}) {
    // 490 columns need 3 tiles, so the region is widened from 10..500 to 10..730; 260 - 20 = 240
    // rows are exactly one tile. The map ends at column 500, so the last tile reaches beyond it.
    ExportRequest request{{10, 20, 500, 260}, 3, m.mode, form};
    const fs::path path = ExportFilePath(dir_.Path(), 3, form);
    ASSERT_EQ(Run(request, path), ExportOutcome::kWritten);
    const auto file = ReadFile(path);
    const bool pdb = form == OutputForm::kPalmDatabase;
    // Where the first tile starts. The database form has 78 bytes of header and 8 bytes for each
    // of 3 records, then the same block of 256 bytes that opens the container: 78 + 24 + 256 =
    // 358.
    const std::size_t head = pdb ? 334 + 8 * 3 : 256;
    // Has to stop the test on failure, since the reads below index into the file without checking
    // its length.
    ASSERT_EQ(file.size(), head + 3 * m.tileSize);
    const std::size_t block = pdb ? 78 + 8 * 3 : 0;
    if (pdb) {
      EXPECT_EQ(Field(file, 0), "map3");
      // Bytes 60 to 67 of a Palm database are its type and creator, four characters each.
      EXPECT_EQ(std::string(file.begin() + 60, file.begin() + 68), "dataorv2");
      // The application info offset points at the map's block, right after the record list: 78 + 8
      // * 3 = 102.
      EXPECT_EQ(Be32(file, 52), 102u);
      // Each record entry begins with the file offset of its data, here one tile per record: 358,
      // then 358 + tileSize, then 358 + 2 * tileSize.
      for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(Be32(file, 78 + 8 * i), 358 + i * m.tileSize);
    }
    EXPECT_EQ(Be32(file, block), 0x19640512u);
    EXPECT_EQ(Be32(file, block + 4), m.tileSize);
    // 36 - 20 / 300 = 35.9333, and for the column 139 + 10 * 0.002 = 139.02. The lower right
    // corner is that of the widened region: 139 + 730 * 0.002 = 140.46.
    EXPECT_EQ(Field(file, block + 40), "35.933333333333");   // row 20
    EXPECT_EQ(Field(file, block + 72), "139.020000000000");  // column 10
    EXPECT_EQ(Field(file, block + 104), "35.133333333333");  // row 260
    EXPECT_EQ(Field(file, block + 136), "140.460000000000"); // column 730 of the widened region
    const std::vector<std::uint8_t> bytes(file.begin() + block + 168, file.begin() + block + 174);
    // The first two bytes are the tiles across and down, the next two the tile's width and height.
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{3, 1, 240, 240, 8, 3}));
    for (int t = 0; t < 3; ++t) {
      const std::size_t at = head + t * m.tileSize;
      // A step of 7 shares no factor with 8, so the samples reach every bit position of a
      // monochrome byte without testing each pixel.
      for (int x = 0; x < 240; x += 7) {
        const int mx = 10 + 240 * t + x;
        // Tile 0 covers columns 10 to 249 and is red, tile 1 covers 250 to 489 and is black. Tile
        // 2 starts at 490: x = 7 is column 497, still black, and x = 14 is column 504, past the
        // map and gray.
        const int expected = mx < 250 ? m.red : mx < 500 ? m.black : m.gray;
        ASSERT_EQ(TilePixel(file, at, m.mode, x, 0), expected) << "tile " << t << " x " << x;
        ASSERT_EQ(TilePixel(file, at, m.mode, x, 239), expected) << "tile " << t << " x " << x;
      }
    }
  }
  EXPECT_EQ(map_.GetLayer(), 3);  // the map keeps the layer of its latest export
  EXPECT_TRUE(services_.prompts.Entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, ExportModes, ::testing::ValuesIn(kModes));

TEST_F(Export, OnePixelSelectionStartsTheTileThere) {
  // Right and bottom are exclusive, so this selects the single pixel (249, 299): the last red
  // column in the map's bottom row. The tile then covers columns 249 to 488 and rows 299 to 538.
  ASSERT_EQ(Run({{249, 299, 250, 300}, 1, ColorMode::kColour, OutputForm::kMapContainer}, dir_ / "map1.mbp"),
            ExportOutcome::kWritten);
  const auto file = ReadFile(dir_ / "map1.mbp");
  ASSERT_EQ(file.size(), 256u + 58678u);
  EXPECT_EQ(TilePixel(file, 256, ColorMode::kColour, 0, 0), 190);  // the selected red pixel
  EXPECT_EQ(TilePixel(file, 256, ColorMode::kColour, 1, 0), 0);    // black right of it
  EXPECT_EQ(TilePixel(file, 256, ColorMode::kColour, 0, 1), 248);  // gray below the map
}

TEST_F(Export, SaveWritesColourTilesOfTheWholeMapKeepingItsScale) {
  ASSERT_EQ(SaveWholeMap(map_, dir_ / "saved.mbp", services_.prompts, silent_), ExportOutcome::kWritten);
  const auto file = ReadFile(dir_ / "saved.mbp");
  // The whole map of 500 x 300 is widened to 720 x 480, which is 3 x 2 tiles.
  ASSERT_EQ(file.size(), 256u + 6u * 58678u);
  // The scale stays 1/300 degree a row, so the bottom edge moves out to 36 - 480 / 300 = 34.4
  // instead of the picture being stretched to the old corners; likewise 139 + 720 * 0.002 =
  // 140.44.
  EXPECT_EQ(Field(file, 104), "34.400000000000");   // row 480, beyond the map's 300
  EXPECT_EQ(Field(file, 136), "140.440000000000");  // column 720
  EXPECT_EQ(file[168], 3);
  EXPECT_EQ(file[169], 2);
  EXPECT_EQ(TilePixel(file, 256 + 5 * 58678, ColorMode::kColour, 239, 239), 248);

  // opened again, the saved map exports to the very same bytes
  CCombinedMap reopened(services_.Get());
  // The reopened map is 720 x 480, already whole tiles, so it is not widened again. Equal bytes
  // also need the colour indices and the coordinate texts to survive being read and written once
  // more.
  ASSERT_EQ(reopened.Open(dir_ / "saved.mbp"), kSuccess);
  ASSERT_EQ(SaveWholeMap(reopened, dir_ / "again.mbp", services_.prompts, silent_), ExportOutcome::kWritten);
  EXPECT_EQ(ReadFile(dir_ / "again.mbp"), file);
}

TEST_F(Export, ProgressCountsTilesAndCancelKeepsThePreviousFile) {
  struct Script : ExportProgress {
    std::vector<int> seen;
    // The number of the call that answers false and so cancels. Zero never matches, because seen
    // already holds an entry when the two are compared.
    int stopAt = 0;
    bool Report(int percent) override {
      seen.push_back(percent);
      return static_cast<int>(seen.size()) != stopAt;
    }
  } script;
  ASSERT_EQ(ExportToPath(map_, {{0, 0, 720, 240}, 1, ColorMode::kMonochrome, OutputForm::kMapContainer},
                         dir_ / "map1.mbp", services_.prompts, script),
            ExportOutcome::kWritten);
  // Reported after each of the three tiles, rounded down: 100 / 3 = 33, 200 / 3 = 66, 300 / 3 =
  // 100.
  EXPECT_EQ(script.seen, (std::vector<int>{33, 66, 100}));
  const auto before = ReadFile(dir_ / "map1.mbp");
  ASSERT_EQ(before.size(), 256u + 3u * 7742u);

  script.seen.clear();
  script.stopAt = 2;
  // Exports to the same path in another mode, so any tile that reached the existing file would
  // change its bytes and show in the comparison with before.
  EXPECT_EQ(ExportToPath(map_, {{0, 0, 720, 240}, 1, ColorMode::kColour, OutputForm::kMapContainer}, dir_ / "map1.mbp",
                         services_.prompts, script),
            ExportOutcome::kCancelled);
  EXPECT_EQ(script.seen, (std::vector<int>{33, 66}));
  EXPECT_EQ(services_.prompts.Texts(), std::vector<std::string>{"キャンセルされました"});
  EXPECT_EQ(ReadFile(dir_ / "map1.mbp"), before);
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"map1.mbp", "world.bmp"}));  // no temporary file left
}

// The report says where the written file is: where it was asked for, or
// where its folder went while the tiles were written.
TEST_F(Export, TheReportSaysWhereTheFileWasWritten) {
  fs::create_directory(dir_ / "out");
  struct MoveFolder : ExportProgress {
    fs::path from, to;
    bool Report(int percent) override {
      // Two tiles report 50 and 100, so the folder is renamed once, after the first tile and
      // before the file is complete.
      if (percent == 50) fs::rename(from, to);
      return true;
    }
  } progress;
  progress.from = dir_ / "out";
  progress.to = dir_ / "moved";
  ExportReport report;
  ASSERT_EQ(ExportToPath(map_, {{0, 0, 480, 240}, 1, ColorMode::kColour, OutputForm::kMapContainer},
                         dir_ / "out" / "map1.mbp", services_.prompts, progress, &report),
            ExportOutcome::kWritten);
  EXPECT_EQ(report.writtenBytes, 256u + 2u * 58678u);
  EXPECT_EQ(report.writtenTo, dir_ / "moved" / "map1.mbp");
  EXPECT_EQ(fs::file_size(report.writtenTo), report.writtenBytes);

  SilentProgress silent;
  // The same report object is passed again, so this also checks that a later export replaces the
  // path left by the earlier one.
  ASSERT_EQ(ExportToPath(map_, {{0, 0, 480, 240}, 1, ColorMode::kColour, OutputForm::kMapContainer},
                         dir_ / "moved" / "map2.mbp", services_.prompts, silent, &report),
            ExportOutcome::kWritten);
  EXPECT_EQ(report.writtenTo, dir_ / "moved" / "map2.mbp");
}

// A map whose drawing breaks down, as a failing decoder or a full disk would
// break the tile loop.
class BrokenMap : public CCombinedMap {
 public:
  using CCombinedMap::CCombinedMap;
  bool Draw(imaging::Canvas&, const imaging::Rect&, imaging::Point, DrawReport&, const imaging::Rgb*) override {
    throw std::runtime_error("broken");
  }
};

TEST_F(Export, ErrorInTheTileLoopKeepsThePreviousFile) {
  // The old content is plain text, easily told from even a partly written database.
  WriteText(dir_ / "map2.pdb", "the user's previous map");
  BrokenMap broken(services_.Get());
  broken.AddImageSource(dir_ / "world.bmp", {36, 139, 35, 140}, 2);
  // An empty region stands for the whole map. The exception thrown by Draw must not leave
  // ExportToPath: it comes back as kFailed with one prompt, and no temporary file stays in the
  // folder.
  EXPECT_EQ(ExportToPath(broken, {{}, 2, ColorMode::kColour, OutputForm::kPalmDatabase}, dir_ / "map2.pdb",
                         services_.prompts, silent_),
            ExportOutcome::kFailed);
  EXPECT_EQ(services_.prompts.Texts(), std::vector<std::string>{"地図データ出力エラー"});
  const auto kept = ReadFile(dir_ / "map2.pdb");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "the user's previous map");
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"map2.pdb", "world.bmp"}));
}

TEST_F(Export, OverwritingTheFileTheMapReadsFromAsksFirst) {
  ASSERT_EQ(SaveWholeMap(map_, dir_ / "map1.mbp", services_.prompts, silent_), ExportOutcome::kWritten);
  const auto saved = ReadFile(dir_ / "map1.mbp");
  CCombinedMap opened(services_.Get());
  ASSERT_EQ(opened.Open(dir_ / "map1.mbp"), kSuccess);

  // another name of the same file on disk
  fs::create_symlink("map1.mbp", dir_ / "alias.mbp");
  services_.prompts.QueueAnswer(common::PromptAnswer::kNo);
  EXPECT_EQ(SaveWholeMap(opened, dir_ / "alias.mbp", services_.prompts, silent_), ExportOutcome::kDeclined);
  EXPECT_EQ(services_.prompts.Texts(),
            std::vector<std::string>{"現在開いている地図データを上書き保存します。よろしいですか？"});
  EXPECT_EQ(ReadFile(dir_ / "map1.mbp"), saved);
  fs::remove(dir_ / "alias.mbp");

  // on Linux another letter case names another file: written without a question
  services_.prompts.Clear();
  EXPECT_EQ(SaveWholeMap(opened, dir_ / "MAP1.MBP", services_.prompts, silent_), ExportOutcome::kWritten);
  EXPECT_TRUE(services_.prompts.Texts().empty());
  EXPECT_EQ(ReadFile(dir_ / "map1.mbp"), saved);
  EXPECT_EQ(ReadFile(dir_ / "MAP1.MBP"), saved);

  // Yes: the tiles are still read from the old file while the new one is written
  services_.prompts.QueueAnswer(common::PromptAnswer::kYes);
  EXPECT_EQ(ExportToPath(opened, {{0, 0, 480, 240}, 1, ColorMode::kColour, OutputForm::kMapContainer},
                         dir_ / "map1.mbp", services_.prompts, silent_),
            ExportOutcome::kWritten);
  const auto replaced = ReadFile(dir_ / "map1.mbp");
  ASSERT_EQ(replaced.size(), 256u + 2u * 58678u);
  // The first tile shows the same part of the map in both files, so its bytes must match. They
  // would not if the target were emptied before its tiles had been read.
  EXPECT_TRUE(std::equal(saved.begin() + 256, saved.begin() + 256 + 58678, replaced.begin() + 256));
}

TEST_F(Export, RegionsTheHeaderCannotDescribeAreRefusedBeforeWriting) {
  map_.SetCorners({36, 139, 35, 140});
  const struct {
    imaging::Rect region;
    bool refused;
  } cases[] = {
      {{0, 0, 32640, 240}, false},  // 136 tiles: 32640 pixels
      {{0, 0, 32641, 240}, true},   // 137 tiles: 32880 pixels
      {{0, 0, 240, 32641}, true},
      {{2147483000, 0, 2147483600, 240}, true},  // the widened region would leave the pixel range
  };
  for (const auto& c : cases) {
    services_.prompts.Clear();
    if (!c.refused) continue;  // the accepted one would take a while to write; its size is the boundary
    EXPECT_EQ(Run({c.region, 1, ColorMode::kMonochrome, OutputForm::kMapContainer}, dir_ / "map1.mbp"),
              ExportOutcome::kRefused);
    ASSERT_EQ(services_.prompts.Texts().size(), 1u);
    EXPECT_EQ(services_.prompts.Texts()[0], std::string(res::text::kRegionTooLarge));
    EXPECT_FALSE(fs::exists(dir_ / "map1.mbp"));
  }
  EXPECT_EQ(ComputeExportGrid(map_, {0, 0, 32640, 240}).tilesAcross, 136);
  // 334 bytes, then for each of the two tiles its 58678 bytes and 8 for its record entry: 334 + 2
  // * 58686 = 117706.
  EXPECT_EQ(ExportFileSize(ComputeExportGrid(map_, {0, 0, 480, 240}), ColorMode::kColour, OutputForm::kPalmDatabase),
            117706u);

  // A request with 0 as its second value raises an exception instead of returning an outcome, and
  // this too happens before a file appears.
  EXPECT_THROW(Run({{0, 0, 10, 10}, 0, ColorMode::kColour, OutputForm::kPalmDatabase}, dir_ / "map0.pdb"),
               std::invalid_argument);
  EXPECT_FALSE(fs::exists(dir_ / "map0.pdb"));

  CCombinedMap empty(services_.Get());
  EXPECT_EQ(ExportToPath(empty, {}, dir_ / "map1.mbp", services_.prompts, silent_), ExportOutcome::kRefused);
  EXPECT_FALSE(fs::exists(dir_ / "map1.mbp"));
}

TEST_F(Export, MapReadsFromComparesFilesOnDisk) {
  ASSERT_EQ(SaveWholeMap(map_, dir_ / "map1.mbp", services_.prompts, silent_), ExportOutcome::kWritten);
  CCombinedMap opened(services_.Get());
  ASSERT_EQ(opened.Open(dir_ / "map1.mbp"), kSuccess);
  // Needs a file system that tells letter case apart; elsewhere this would overwrite map1.mbp,
  // which opened is reading.
  WriteText(dir_ / "MAP1.mbp", "another file");
  fs::create_hard_link(dir_ / "map1.mbp", dir_ / "hard.mbp");
  fs::create_symlink(dir_ / "map1.mbp", dir_ / "soft.mbp");
  fs::create_directory(dir_ / "sub");
  const struct {
    fs::path path;
    bool reads;
  } cases[] = {
      {dir_ / "map1.mbp", true},
      {dir_ / "sub" / ".." / "map1.mbp", true},
      {dir_ / "hard.mbp", true},
      {dir_ / "soft.mbp", true},
      {dir_ / "MAP1.mbp", false},   // another file, however Windows would see it
      {dir_ / "MAP1.MBP", false},   // does not exist
      {dir_ / "world.bmp", false},  // the opened map reads only its container
  };
  for (const auto& c : cases) EXPECT_EQ(MapReadsFrom(opened, c.path), c.reads) << c.path;
  EXPECT_TRUE(MapReadsFrom(map_, dir_ / "world.bmp"));

  // a source that has gone is still the map's own, by its very path
  fs::remove(dir_ / "world.bmp");
  // With the file gone there is nothing on disk to compare, so the path itself decides, and letter
  // case counts.
  EXPECT_TRUE(MapReadsFrom(map_, dir_ / "world.bmp"));
  EXPECT_FALSE(MapReadsFrom(map_, dir_ / "WORLD.BMP"));
}

// A map frame of the given size in pixels, as joined images far apart give,
// with nothing to draw.
class FrameMap : public CMapSource {
 public:
  // Claims to be open with a single tile as large as the whole frame, so huge pixel sizes can be
  // tested without an image of that size in memory.
  FrameMap(MapServices services, int width, int height) : CMapSource(services) {
    open_ = true;
    tilesAcross_ = 1;
    tilesDown_ = 1;
    tileWidth_ = width;
    tileHeight_ = height;
    SetCorners({36, 139, 35, 140});
  }
  bool Draw(imaging::Canvas&, const imaging::Rect&, imaging::Point, DrawReport&, const imaging::Rgb*) override {
    return true;
  }
};

TEST_F(Export, GridsNearTheRangeOfIntAreTooLargeNotEmpty) {
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  const struct {
    const char* name;
    int frameWidth, frameHeight;
    imaging::Rect region;
  } cases[] = {
      {"WholeFrameOfIntSize", kMax, kMax, {}},
      {"FrameWideAndHigh", 1 << 30, 1 << 28, {}},
      {"RegionOverTheWholeIntRange", 500, 300, {kMin, kMin, kMax, kMax}},
      {"RegionOfTwoBillionSquare", 500, 300, {0, 0, 2000000000, 2000000000}},
      {"RegionEndingAtIntMax", 500, 300, {kMax - 100, 0, kMax, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrameMap frame(services_.Get(), c.frameWidth, c.frameHeight);
    services_.prompts.Clear();
    EXPECT_EQ(ExportToPath(frame, {c.region, 1, ColorMode::kColour, OutputForm::kPalmDatabase}, dir_ / "map1.pdb",
                           services_.prompts, silent_),
              ExportOutcome::kRefused);
    EXPECT_EQ(services_.prompts.Texts(), std::vector<std::string>{std::string(res::text::kRegionTooLarge)});
    EXPECT_FALSE(fs::exists(dir_ / "map1.pdb"));
    // Tells the refusal for size from that for an empty map: the grid must still count its tiles
    // as a positive number.
    EXPECT_GT(ComputeExportGrid(frame, c.region).TileCount(), 0);
    // the writer refuses the grid by itself too, before writing
    common::SafeOutputFile out(dir_ / "map1.pdb");
    // ExportToFile is called directly to show that it does not rely on ExportToPath having checked
    // the grid; not one byte may reach the output.
    EXPECT_EQ(ExportToFile(frame, {c.region, 1, ColorMode::kColour, OutputForm::kPalmDatabase}, out, services_.prompts,
                           silent_),
              ExportOutcome::kRefused);
    EXPECT_EQ(out.Size(), 0u);
  }
  // counted in 64 bits: 8947849 tiles a side
  FrameMap frame(services_.Get(), kMax, kMax);
  const ExportGrid grid = ComputeExportGrid(frame, {});
  // 2147483647 / 240 is a little over 8947848, rounded up to 8947849. The right edge is then
  // 2147483760, which no longer fits an int.
  EXPECT_EQ(grid.tilesAcross, 8947849);
  EXPECT_EQ(grid.right, std::int64_t{8947849} * 240);
  EXPECT_EQ(grid.TileCount(), std::int64_t{8947849} * 8947849);
  EXPECT_EQ(ExportFileSize(grid, ColorMode::kColour, OutputForm::kPalmDatabase),
            334u + std::uint64_t{8947849} * 8947849 * (58678 + 8));
  EXPECT_EQ(ExportFileSize(grid, ColorMode::kMonochrome, OutputForm::kMapContainer),
            256u + std::uint64_t{8947849} * 8947849 * 7742);
  const ExportGrid wide = ComputeExportGrid(frame, {kMin, 0, kMax, 1});
  EXPECT_EQ(wide.tilesAcross, 17895698);  // (2^32 - 1 + 239) div 240
  EXPECT_EQ(wide.left, kMin);
}

// A map that cannot draw its pixels right of column 240: each tile there is
// noted as a failed tile of its own file.
class HalfBrokenMap : public CCombinedMap {
 public:
  using CCombinedMap::CCombinedMap;
  bool Draw(imaging::Canvas& canvas, const imaging::Rect& area, imaging::Point device, DrawReport& report,
            const imaging::Rgb* background) override {
    if (area.left < 240) return CCombinedMap::Draw(canvas, area, device, report, background);
    // Assumes one Draw call per tile and a region starting at column 0, so that left is 240 or 480
    // and the tile numbers come out as 1 and 2. Returning false marks the tile as not drawn.
    report.failures.push_back({"/maps/broken.mbp", area.left / 240, "damaged"});
    return false;
  }
};

TEST_F(Export, TilesThatCannotBeDrawnStayGrayAndAreReported) {
  HalfBrokenMap broken(services_.Get());
  broken.AddImageSource(dir_ / "world.bmp", {36, 139, 35, 140}, 1);
  const ExportRequest request{{0, 0, 720, 240}, 1, ColorMode::kColour, OutputForm::kMapContainer};

  ExportReport report;
  // Tiles that fail to draw do not fail the export: the outcome is still kWritten, and the report
  // carries the count and the reasons.
  ASSERT_EQ(ExportToPath(broken, request, dir_ / "map1.mbp", services_.prompts, silent_, &report),
            ExportOutcome::kWritten);
  EXPECT_TRUE(services_.prompts.Texts().empty());  // the caller words them
  EXPECT_EQ(report.grayTiles, 2);
  ASSERT_EQ(report.drawFailures.size(), 2u);
  EXPECT_EQ(report.drawFailures[0].file, "/maps/broken.mbp");
  EXPECT_EQ(report.drawFailures[0].tile, 1);
  EXPECT_EQ(report.drawFailures[1].tile, 2);
  EXPECT_EQ(report.drawFailures[1].reason, "damaged");
  const auto file = ReadFile(dir_ / "map1.mbp");
  ASSERT_EQ(file.size(), 256u + 3u * 58678u);
  EXPECT_EQ(TilePixel(file, 256, ColorMode::kColour, 0, 0), 190);               // drawn
  EXPECT_EQ(TilePixel(file, 256 + 58678, ColorMode::kColour, 10, 0), 248);      // gray
  EXPECT_EQ(TilePixel(file, 256 + 2 * 58678, ColorMode::kColour, 10, 0), 248);  // gray

  // without a report: the plain message once per failed tile
  EXPECT_EQ(ExportToPath(broken, request, dir_ / "map1.mbp", services_.prompts, silent_), ExportOutcome::kWritten);
  EXPECT_EQ(services_.prompts.Texts(), (std::vector<std::string>{"GDIエラー", "GDIエラー"}));
  EXPECT_EQ(ReadFile(dir_ / "map1.mbp"), file);
}

TEST_F(Export, AWriteErrorInTheTileLoopIsReportedWithTheSystemsReason) {
  // The file may not grow beyond 100 KB: a write of the tiles fails with the
  // system's EFBIG instead of the signal.
  const fs::path target = dir_ / "map1.mbp";
  // The signal setting and the size limit hold for a whole process, so they are set in a child and
  // cannot disturb the other tests. Each check returns its own number, which tells where the child
  // stopped.
  const testsupport::ChildCost cost = testsupport::RunInChild([&] {
    // By default SIGXFSZ ends the process at the limit; ignored, it lets the write return an error
    // that the export can report.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100 << 10, 100 << 10};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 20;
    ExportReport report;
    SilentProgress progress;
    testsupport::RecordingPrompts prompts;
    // The 20 tiles would take 256 + 20 * 58678 = 1173816 bytes against a limit of 102400, which
    // the second tile already crosses, so the failure falls inside the loop.
    const ExportOutcome outcome = ExportToPath(
        map_, {{0, 0, 240 * 20, 240}, 1, ColorMode::kColour, OutputForm::kMapContainer}, target, prompts, progress, &report);
    if (outcome != ExportOutcome::kFailed) return 21;
    // With a report given, the failure is told there, by file and reason, and no prompt appears.
    if (!prompts.Texts().empty()) return 22;
    if (report.failedFile != target) return 23;
    // This is the C library's English text for EFBIG, so the check depends on the messages not
    // being translated.
    if (report.failureReason.find("File too large") == std::string::npos) return 24;
    return fs::exists(target) ? 25 : 0;
  }, 20.0);
  EXPECT_TRUE(cost.finished) << cost.Describe();
}

TEST_F(Export, JoinedImagesAreExportedTogether) {
  std::vector<std::uint8_t> blue = Bmp24(100, 100, 0x0000FF);
  WriteFile(dir_ / "blue.bmp", blue);
  // 100 pixels right of the map, in its scale
  map_.AddImageSource(dir_ / "blue.bmp", {36, 140.2, 35.6666666666, 140.4}, 1);
  ASSERT_EQ(map_.GetPixelSize().width, 700);
  // The single tile starts at column 480, so x in the tile is the map column minus 480: 499
  // becomes 19, 500 becomes 20 and 600 becomes 120.
  ASSERT_EQ(Run({{480, 0, 720, 240}, 1, ColorMode::kColour, OutputForm::kMapContainer}, dir_ / "map1.mbp"),
            ExportOutcome::kWritten);
  const auto file = ReadFile(dir_ / "map1.mbp");
  EXPECT_EQ(TilePixel(file, 256, ColorMode::kColour, 19, 0), 0);     // column 499: the first map, black
  EXPECT_EQ(TilePixel(file, 256, ColorMode::kColour, 20, 0), 248);   // between the two: gray
  EXPECT_EQ(TilePixel(file, 256, ColorMode::kColour, 120, 0), 249);  // column 600: blue
}

}  // namespace
}  // namespace tessel
