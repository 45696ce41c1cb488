#include "tessel/cli/export_command.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "imaging/image_decoder.h"
#include "tessel/cli/preview.h"
#include "mapdata/colour_table.h"
#include "mapdata/tile_conversion.h"
#include "tests/support/bounded_child.h"
#include "tests/support/cli_call.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace tessel::cli {
namespace {

using namespace testsupport;
namespace fs = std::filesystem;

CliResult Export(const std::vector<std::string>& args) { return CallCli(RunExport, args); }
CliResult Save(const std::vector<std::string>& args) { return CallCli(RunSave, args); }

// One 240 × 240 tile of palette entry 5.
std::vector<std::uint8_t> Tile240() {
  return Bmp8(240, 240, [](int, int) { return std::uint8_t{5}; });
}

// A container of 2 × 1 tiles of 240 pixels; the second tile is damaged
// when asked for.
std::vector<std::uint8_t> TwoTileContainer(bool secondDamaged) {
  const auto tile = Tile240();
  auto file = ContainerHeader(static_cast<std::uint32_t>(tile.size()), "36", "139", "35", "141", 2, 1, 240, 240, 8, 1);
  file.insert(file.end(), tile.begin(), tile.end());
  std::vector<std::uint8_t> second = tile;
  if (secondDamaged) std::fill(second.begin(), second.begin() + 60, 0xEE);
  file.insert(file.end(), second.begin(), second.end());
  return file;
}

class ExportCommand : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(dir_ / "red.bmp", Bmp24(300, 100, 0xFF0000)); }
  std::string Image() const { return (dir_ / "red.bmp").string() + "@36,139,35,140"; }
  TempFolder dir_;
};

TEST_F(ExportCommand, WritesTheLayersFileAndAPreviewDecodedFromIt) {
  const CliResult r = Export({"--image", Image(), "--layer", "3", "--pdb", "--out-dir", dir_.Path().string(),
                           "--preview", (dir_ / "p.png").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find((dir_ / "map3.pdb").string() + " (117706 bytes)"), std::string::npos) << r.out;
  ASSERT_TRUE(fs::exists(dir_ / "map3.pdb"));
  const imaging::Bitmap preview = imaging::ImageDecoder::Shared().DecodeFile(dir_ / "p.png");
  ASSERT_EQ(preview.Width(), 480);
  ASSERT_EQ(preview.Height(), 240);
  EXPECT_EQ(preview.PixelRgb(0, 0), 0xFF0000u);      // red: colour table entry 190
  EXPECT_EQ(preview.PixelRgb(400, 50), 0x808080u);   // beyond the image: the gray fill, entry 248
  EXPECT_EQ(preview.PixelRgb(10, 200), 0x808080u);
}

// --match and --dither reach the tiles, and the preview, decoded from the
// file, shows what they made.
TEST_F(ExportCommand, MatchAndDitherMakeTheTilesAndThePreviewShowsThem) {
  WriteFile(dir_ / "ramp.bmp", Bmp8(300, 100, [](int x, int y) { return static_cast<std::uint8_t>((x + y) & 255); }));
  const std::string image = (dir_ / "ramp.bmp").string() + "@36,139,35,140";
  std::vector<std::uint32_t> canvas(240 * 240, mapdata::kCanvasFill);
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 240; ++x) canvas[static_cast<std::size_t>(y) * 240 + x] = Bmp8Colour(static_cast<std::uint8_t>((x + y) & 255));
  }
  const mapdata::RgbPixels first{canvas.data(), 240, 240, 240};
  const struct {
    std::vector<std::string> args;
    mapdata::TileConversion conversion;
  } cases[] = {
      {{}, {mapdata::ColorMode::kColour}},
      {{"--match", "lab"}, {mapdata::ColorMode::kColour, mapdata::ColourMatch::kLab, mapdata::Dither::kNone}},
      {{"--dither", "edge", "--match", "lab"}, {mapdata::ColorMode::kColour, mapdata::ColourMatch::kLab, mapdata::Dither::kEdge}},
      {{"--colour", "mono", "--dither", "diffuse"}, {mapdata::ColorMode::kMonochrome, mapdata::ColourMatch::kRgb, mapdata::Dither::kDiffuse}},
      {{"--colour", "gray", "--match", "lab", "--dither", "diffuse"},
       {mapdata::ColorMode::kGrayscale, mapdata::ColourMatch::kLab, mapdata::Dither::kDiffuse}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--image", image, "--out-dir", dir_.Path().string(), "--preview", (dir_ / "p.png").string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliResult r = Export(args);
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::uint8_t> expected;
    mapdata::MakeTileFile(first, c.conversion, expected);
    const std::vector<std::uint8_t> file = ReadFile(dir_ / "map1.mbp");
    ASSERT_GE(file.size(), 256 + expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + 256)) << c.args.size();
    const imaging::Bitmap preview = imaging::ImageDecoder::Shared().DecodeFile(dir_ / "p.png");
    const std::vector<std::uint8_t> indexes = mapdata::TileIndexes(first, c.conversion);
    int wrong = 0;
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 240; ++x) {
        const std::uint8_t i = indexes[static_cast<std::size_t>(y) * 240 + x];
        std::uint32_t shown = 0;
        if (c.conversion.mode == mapdata::ColorMode::kColour) {
          const mapdata::Rgb& e = mapdata::kColourTable[i];
          shown = std::uint32_t{e.r} << 16 | std::uint32_t{e.g} << 8 | e.b;
        } else if (c.conversion.mode == mapdata::ColorMode::kGrayscale) {
          shown = std::uint32_t{i} * 0x010101u;
        } else {
          shown = i ? 0 : 0xFFFFFFu;
        }
        wrong += preview.PixelRgb(x, y) != shown;
      }
    }
    EXPECT_EQ(wrong, 0) << c.args.size();
  }
}

TEST_F(ExportCommand, DefaultsAreColourContainerOfTheMapsLayer) {
  const auto tile = Bmp8(10, 10, [](int, int) { return std::uint8_t{5}; });
  auto file = ContainerHeader(static_cast<std::uint32_t>(tile.size()), "36", "139", "35", "140", 1, 1, 10, 10, 8, 4);
  file.insert(file.end(), tile.begin(), tile.end());
  WriteFile(dir_ / "map.mbp", file);
  const CliResult r = Export({(dir_ / "map.mbp").string(), "--region", "0,0,5,5", "--out-dir", dir_.Path().string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("map4.mbp (58934 bytes)"), std::string::npos) << r.out;
}

TEST_F(ExportCommand, OverwritingTheMapsOwnFileNeedsYes) {
  ASSERT_EQ(Export({"--image", Image(), "--out-dir", dir_.Path().string()}).code, 0);
  const std::string map1 = (dir_ / "map1.mbp").string();
  CliResult r = Export({map1, "--layer", "1", "--out-dir", dir_.Path().string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("現在開いている地図データを上書き保存します。よろしいですか？"), std::string::npos) << r.err;
  r = Export({map1, "--layer", "1", "--out-dir", dir_.Path().string(), "--yes"});
  EXPECT_EQ(r.code, 0) << r.err;
}

TEST_F(ExportCommand, SaveWritesTheWholeMap) {
  const CliResult r = Save({"--image", Image(), "--output", (dir_ / "whole.mbp").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(fs::file_size(dir_ / "whole.mbp"), 256u + 2u * 58678u);
}

TEST_F(ExportCommand, UsageAndRefusals) {
  const std::string out = dir_.Path().string();
  const struct {
    std::vector<std::string> args;
    int code;
    const char* err;
  } cases[] = {
      {{"--image", Image(), "--colour", "sepia", "--out-dir", out}, 2, "--colour"},
      {{"--image", Image(), "--layer", "5", "--out-dir", out}, 2, "--layer"},
      {{"--image", Image(), "--match", "oklab", "--out-dir", out}, 2, "--match is rgb or lab"},
      {{"--image", Image(), "--dither", "fs", "--out-dir", out}, 2, "--dither is none, diffuse or edge"},
      {{"--image", Image(), "--out-dir", out, "--dither"}, 2, "--dither needs a value"},
      {{"--image", Image(), "--region", "5,5,5,9", "--out-dir", out}, 2, "--region"},
      {{"--image", Image(), "--region", "1,2,3", "--out-dir", out}, 2, "4 numbers"},
      // Without corners the image must place itself; a missing one cannot.
      {{"--image", "red.bmp", "--out-dir", out}, 1, "FILE@NORTH,WEST,SOUTH,EAST"},
      {{"--image", "@1,2,3,4", "--out-dir", out}, 2, "FILE@"},
      {{"--bogus"}, 2, "unknown option"},
      {{"--out-dir", out}, 1, "no map"},
      {{(dir_ / "notes.txt").string(), "--out-dir", out}, 1, "not a map"},
      {{(dir_ / "photo.png").string(), "--out-dir", out}, 1, "photo.png: cannot open: No such file or directory"},
      {{dir_.Path().string(), "--out-dir", out}, 1, "a folder, not a file"},
      {{"--image", (dir_ / "none.bmp").string() + "@1,0,0,1", "--out-dir", out}, 1, "cannot be decoded"},
      {{"--image", Image(), "--region", "0,0,40000,10", "--out-dir", out}, 1, "32767"},
      {{"--image", Image(), "--out-dir", (dir_ / "no" / "such").string()}, 1, "map1.mbp"},
  };
  WriteText(dir_ / "notes.txt", "not a map");
  for (const auto& c : cases) {
    const CliResult r = Export(c.args);
    EXPECT_EQ(r.code, c.code) << c.err << "\n" << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.err << "\n" << r.err;
  }
  EXPECT_EQ(Save({"--image", Image()}).code, 2);  // --output is needed
  EXPECT_EQ(Export({"--help"}).code, 0);
  EXPECT_FALSE(fs::exists(dir_ / "map1.mbp"));
}

TEST_F(ExportCommand, ValuesThatAreNoNumbersOrDoNotFitAreUsageErrors) {
  const std::string out = dir_.Path().string();
  const std::string red = (dir_ / "red.bmp").string();
  const struct {
    std::vector<std::string> args;
    int code;
    const char* err;
  } cases[] = {
      {{"--image", Image(), "--region", "nan,0,10,10"}, 2, "'nan' in --region"},
      {{"--image", Image(), "--region", "0,0,inf,10"}, 2, "'inf' in --region"},
      {{"--image", Image(), "--region", "0,-infinity,10,10"}, 2, "'-infinity' in --region"},
      {{"--image", Image(), "--region", "0,0,3000000000,10"}, 2, "'3000000000' in --region"},
      {{"--image", Image(), "--region", "-2147483649,0,10,10"}, 2, "'-2147483649' in --region"},
      {{"--image", Image(), "--region", "0,0,1e300,10"}, 2, "'1e300' in --region"},
      {{"--image", red + "@nan,139,35,140"}, 2, "'nan' in --image"},
      {{"--image", red + "@36,139,35,INF"}, 2, "'INF' in --image"},
      {{"--image", red + "@36,139,35,1e300"}, 2, "'1e300' in --image"},
      // values at the ends of the int range are regions; too large, not empty
      {{"--image", Image(), "--region", "0,0,2147483647,2147483647", "--out-dir", out}, 1, "32767"},
      {{"--image", Image(), "--region", "-2147483648,-2147483648,2147483647,2147483647", "--out-dir", out}, 1,
       "32767"},
  };
  for (const auto& c : cases) {
    const CliResult r = Export(c.args);
    EXPECT_EQ(r.code, c.code) << c.err << "\n" << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.err << "\n" << r.err;
    EXPECT_EQ(r.err.find("書き出す地図の範囲がありません"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir_ / "map1.mbp"));
}

TEST_F(ExportCommand, PreviewOfAContainerReadsItsWholeHeaderBlock) {
  const CliResult r = Export({"--image", Image(), "--layer", "2", "--out-dir", dir_.Path().string(), "--preview",
                           (dir_ / "p.png").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  const imaging::Bitmap preview = imaging::ImageDecoder::Shared().DecodeFile(dir_ / "p.png");
  ASSERT_EQ(preview.Width(), 480);
  ASSERT_EQ(preview.Height(), 240);
  EXPECT_EQ(preview.PixelRgb(0, 0), 0xFF0000u);
  EXPECT_EQ(preview.PixelRgb(400, 50), 0x808080u);
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"map2.mbp", "p.png", "red.bmp"}));  // nothing left behind
}

TEST_F(ExportCommand, PreviewIsCheckedLikeEveryOutput) {
  const std::string out = dir_.Path().string();
  WriteFile(dir_ / "map.mbp", TwoTileContainer(false));
  const auto red = ReadFile(dir_ / "red.bmp");
  const auto map = ReadFile(dir_ / "map.mbp");
  fs::create_symlink("red.bmp", dir_ / "red-link.png");
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {"TheMapJustWrittenBeforeItExists", {"--image", Image(), "--out-dir", out, "--preview", out + "/map1.mbp"},
       "would replace the map file it shows"},
      {"TheMapJustWrittenSpelledOtherwise",
       {"--image", Image(), "--out-dir", out, "--preview", out + "/./map1.mbp", "--yes"},
       "would replace the map file it shows"},
      {"TheSourceImage", {"--image", Image(), "--out-dir", out, "--preview", out + "/red.bmp", "--yes"},
       "never overwritten"},
      {"TheSourceImageUnderAnotherName",
       {"--image", Image(), "--out-dir", out, "--preview", out + "/red-link.png", "--yes"}, "never overwritten"},
      {"TheMapsOwnContainerWithoutYes", {out + "/map.mbp", "--out-dir", out, "--preview", out + "/map.mbp"},
       "現在開いている地図データを上書き保存します。よろしいですか？ -> no"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult r = Export(c.args);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "map1.mbp"));  // refused before the export
    EXPECT_EQ(ReadFile(dir_ / "red.bmp"), red);
    EXPECT_EQ(ReadFile(dir_ / "map.mbp"), map);
  }
  // with --yes the map's own container may be replaced by its picture
  const CliResult r = Export({out + "/map.mbp", "--out-dir", out, "--preview", out + "/map.mbp", "--yes"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(imaging::ImageDecoder::Shared().DecodeFile(dir_ / "map.mbp").Width(), 480);
}

TEST_F(ExportCommand, PreviewFailureNamesTheFileAndLeavesNothing) {
  const CliResult r = Export({"--image", Image(), "--out-dir", dir_.Path().string(), "--preview",
                           (dir_ / "no" / "p.png").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find((dir_ / "no" / "p.png").string()), std::string::npos) << r.err;
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"map1.mbp", "red.bmp"}));
}

TEST_F(ExportCommand, SaveWritesOnlyAMapContainerAndNeverOverASource) {
  WriteText(dir_ / "a.tab", "Definition Table\n File \"red.bmp\"\n Type \"RASTER\"\n"
                            " (139,36) (0,0) Label \"Pt 1\",\n (140,36) (300,0) Label \"Pt 2\",\n"
                            " (140,35) (300,100) Label \"Pt 3\",\n (139,35) (0,100) Label \"Pt 4\"\n");
  fs::create_symlink("red.bmp", dir_ / "red.mbp");
  fs::create_hard_link(dir_ / "a.tab", dir_ / "tab.mbp");
  const auto red = ReadFile(dir_ / "red.bmp");
  const auto tab = ReadFile(dir_ / "a.tab");
  const std::string tabMap = (dir_ / "a.tab").string();
  const struct {
    std::vector<std::string> args;
    int code;
    const char* err;
  } cases[] = {
      {{"--image", Image(), "--output", (dir_ / "whole.png").string()}, 2, "must name a .mbp file"},
      {{"--image", Image(), "--output", (dir_ / "whole").string()}, 2, "must name a .mbp file"},
      {{"--image", Image(), "--output", (dir_ / "red.bmp").string(), "--yes"}, 2, "must name a .mbp file"},
      {{"--image", Image(), "--output", (dir_ / "red.mbp").string(), "--yes"}, 1, "red.bmp); it is never overwritten"},
      {{tabMap, "--output", (dir_ / "tab.mbp").string(), "--yes"}, 1, "a.tab); it is never overwritten"},
  };
  for (const auto& c : cases) {
    const CliResult r = Save(c.args);
    EXPECT_EQ(r.code, c.code) << c.err << "\n" << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.err << "\n" << r.err;
  }
  EXPECT_EQ(ReadFile(dir_ / "red.bmp"), red);
  EXPECT_EQ(ReadFile(dir_ / "a.tab"), tab);
  EXPECT_NE(std::string(kSaveUsage).find("must end in .mbp"), std::string::npos);

  // any letter case of the ending, and the map's own container with --yes
  ASSERT_EQ(Save({"--image", Image(), "--output", (dir_ / "Whole.MBP").string()}).code, 0);
  const CliResult again = Save({(dir_ / "Whole.MBP").string(), "--output", (dir_ / "Whole.MBP").string(), "--yes"});
  EXPECT_EQ(again.code, 0) << again.err;
}

TEST_F(ExportCommand, AnImageThatCannotBeDecodedSaysWhy) {
  WriteText(dir_ / "damaged.bmp", "BM this is no bitmap");
  const struct {
    const char* file;
    const char* err;
  } cases[] = {
      {"none.bmp", "none.bmp: the image cannot be decoded: "},
      {"none.bmp", "No such file or directory"},
      {"damaged.bmp", "damaged.bmp: the image cannot be decoded: "},
  };
  for (const auto& c : cases) {
    const CliResult r = Export({"--image", (dir_ / c.file).string() + "@36,139,35,140", "--out-dir", dir_.Path().string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("GDIエラー\n"), std::string::npos) << r.err;  // never the bare message
  }
}

TEST_F(ExportCommand, TilesThatCannotBeDrawnAreNamedAndTheExportExitsOneAfterWriting) {
  WriteFile(dir_ / "map.mbp", TwoTileContainer(true));
  const std::string map = (dir_ / "map.mbp").string();
  fs::create_directory(dir_ / "out");
  const CliResult written = Export({map, "--out-dir", (dir_ / "out").string()});
  EXPECT_EQ(written.code, 1) << written.err;
  EXPECT_NE(written.err.find("GDIエラー: tile 1 of " + map), std::string::npos) << written.err;
  EXPECT_EQ(written.err.find("GDIエラー\n"), std::string::npos) << written.err;
  EXPECT_NE(written.err.find("map1.mbp: 1 tile is gray where the map could not be drawn"), std::string::npos)
      << written.err;
  EXPECT_EQ(fs::file_size(dir_ / "out" / "map1.mbp"), 256u + 2u * 58678u);  // written all the same
  EXPECT_NE(written.out.find("map1.mbp (117612 bytes)"), std::string::npos) << written.out;
}

// The program itself, held by the kernel in the open of a tile of a Garmap
// folder on which the test holds a lease, while the test renames the output
// folder: the file goes into the folder it was begun in, and the program
// says where that is now instead of the size of a file that is not there.
TEST_F(ExportCommand, AnOutputFolderMovedDuringTheExportIsSaidSo) {
  fs::create_directory(dir_ / "area");
  WriteText(dir_ / "area" / "mapinfo.dat", "Garmap CE\n\nbmp\n3\n1\n36\n139\n35\n142\n240\n240\n8\n");
  for (int i = 0; i < 3; ++i) WriteFile(dir_ / "area" / (std::to_string(i) + ".bmp"), Tile240());
  fs::create_directory(dir_ / "out");
  const fs::path held = dir_ / "area" / "2.bmp";
  const int lease = ::open(held.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(lease, 0);
  sigset_t wanted;
  sigemptyset(&wanted);
  sigaddset(&wanted, SIGIO);
  sigset_t previous;
  ::sigprocmask(SIG_BLOCK, &wanted, &previous);
  if (::fcntl(lease, F_SETLEASE, F_WRLCK) != 0) {
    ::close(lease);
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    GTEST_SKIP() << "this file system takes no leases";
  }
  int output[2];
  ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    ::dup2(output[1], STDOUT_FILENO);
    ::dup2(output[1], STDERR_FILENO);
    const std::string map = (dir_ / "area" / "mapinfo.dat").string();
    const std::string out = (dir_ / "out").string();
    ::execl(TESSEL_CLI_PROGRAM, TESSEL_CLI_PROGRAM, "export", map.c_str(), "--out-dir", out.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(output[1]);
  const timespec limit{60, 0};
  const bool reached = ::sigtimedwait(&wanted, nullptr, &limit) == SIGIO;
  fs::rename(dir_ / "out", dir_ / "moved");
  ::fcntl(lease, F_SETLEASE, F_UNLCK);
  ::close(lease);
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  std::string said;
  char buffer[4096];
  for (ssize_t n; (n = ::read(output[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
  ::close(output[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(reached) << said;
  ASSERT_TRUE(WIFEXITED(status)) << said;
  EXPECT_EQ(WEXITSTATUS(status), 1) << said;
  const std::uintmax_t size = fs::file_size(dir_ / "moved" / "map1.mbp");
  EXPECT_EQ(said, "tessel-cli: " + (dir_ / "out" / "map1.mbp").string() +
                      ": the output folder was moved during the export; the file is " +
                      (dir_ / "moved" / "map1.mbp").string() + " (" + std::to_string(size) + " bytes)\n");
}

TEST_F(ExportCommand, AWriteErrorInTheTileLoopShowsTheSystemsReason) {
  const fs::path out = dir_ / "out";
  fs::create_directory(out);
  const std::string image = Image();
  const testsupport::ChildCost cost = testsupport::RunInChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100 << 10, 100 << 10};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 20;
    const CliResult r = Export({"--image", image, "--region", "0,0,4800,240", "--out-dir", out.string()});
    if (r.code != 1) return 21;
    const std::string expected = "地図データ出力エラー: " + (out / "map1.mbp").string() + ": ";
    if (r.err.find(expected) == std::string::npos) return 22;
    if (r.err.find("File too large") == std::string::npos) return 23;
    return fs::exists(out / "map1.mbp") ? 24 : 0;
  }, 30.0);
  EXPECT_TRUE(cost.finished) << cost.Describe();
}

// Map files made to cost much, each previewed in a child that is killed when
// it takes too long.
struct HostilePreview {
  const char* name;
  std::function<std::vector<std::uint8_t>()> bytes;  // nothing: a FIFO
  const char* problem;
  friend std::ostream& operator<<(std::ostream& os, const HostilePreview& c) { return os << c.name; }
};

void Be32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
}

std::vector<std::uint8_t> MapDatabase(std::uint32_t appInfo, std::uint16_t records, std::size_t size) {
  std::vector<std::uint8_t> b(size, 0);
  std::copy_n("map1", 4, b.begin());
  Be32(b, 52, appInfo);
  std::copy_n("dataorv2", 8, b.begin() + 60);
  b[76] = static_cast<std::uint8_t>(records >> 8);
  b[77] = static_cast<std::uint8_t>(records);
  return b;
}

class HostilePreviews : public ::testing::TestWithParam<HostilePreview> {};

TEST_P(HostilePreviews, AreRefusedWithinBounds) {
  TempFolder dir;
  const fs::path map = dir / "map1.pdb";
  if (GetParam().bytes) {
    WriteFile(map, GetParam().bytes());
  } else {
    ASSERT_EQ(::mkfifo(map.c_str(), 0600), 0);
  }
  const std::string expected = GetParam().problem;
  const fs::path png = dir / "p.png";
  const testsupport::ChildCost cost = testsupport::RunInChild([&] {
    const std::string problem = WritePreview(map, png);
    return problem.find(expected) != std::string::npos ? 0 : 10;
  }, 10.0);
  EXPECT_TRUE(cost.finished) << cost.Describe();
  if (testsupport::MemoryIsMeasurable()) {
    EXPECT_LT(cost.peakExtraKiB, 8 * 1024) << cost.Describe();
  }
  EXPECT_FALSE(fs::exists(png));
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostilePreviews,
    ::testing::Values(
        HostilePreview{"Fifo", nullptr, "a pipe, not a file"},
        HostilePreview{"AppInfoBeyondTheFile", [] { return MapDatabase(0xFFFFFF00u, 1, 4096); }, "not a map file"},
        HostilePreview{"AppInfoCutByTheEnd", [] { return MapDatabase(4000, 1, 4096); }, "not a map file"},
        HostilePreview{"RecordListBeyondTheFile",
                       [] {
                         auto b = MapDatabase(86, 65535, 4096);
                         const auto h = ContainerHeader(100, "1", "0", "0", "1", 1, 1, 4, 4, 8, 1);
                         std::copy(h.begin(), h.end(), b.begin() + 86);
                         return b;
                       },
                       "the record list is cut short"},
        HostilePreview{"ContainerClaimingAHugeGrid",
                       [] {
                         auto b = ContainerHeader(16, "1", "0", "0", "1", 32, 32, 255, 255, 8, 1);
                         b.resize(4096, 0);
                         return b;
                       },
                       "too large for a preview"},
        HostilePreview{"ContainerOfTilesBeyondItsEnd",
                       [] {
                         auto b = ContainerHeader(58678, "1", "0", "0", "1", 2, 2, 240, 240, 8, 1);
                         b.resize(4096, 0);
                         return b;
                       },
                       "lies beyond the end of the file"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel::cli
