/*
 * Checks what the info command prints for the kinds of file it describes, and how it refuses the
 * rest. The tests build small files in a temporary folder, mostly byte by byte, pass their paths
 * through Info(), and compare exit code, output and error text. Inputs that could block or exhaust
 * the process are described in a child with a time limit, which answers with an exit code. The
 * tests share helpers but no files, so they can run in any order.
 */
#include "tessel/cli/info_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "tests/support/bounded_child.h"
#include "tests/support/cli_call.h"
#include "tests/support/handheld_track_log.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace tessel::cli {
namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// Calls the command inside the test process; output and error text come back separately, so a test
// can require one of them to be empty.
CliResult Info(const std::vector<std::string>& args) { return CallCli(RunInfo, args); }

// An 8-bit BMP of 4 by 3 pixels. It takes 1090 bytes: 54 of headers, 256 × 4 of palette and 3 rows
// of 4, which need no padding. This is the tile_record_size the tests expect.
std::vector<std::uint8_t> Tile() {
  return Bmp8(4, 3, [](int, int) { return std::uint8_t{5}; });
}

// Writes the highest byte first, as Palm databases store their numbers: 342 is 0x156 and becomes
// 00 00 01 56. The vector must already hold the four bytes from at on, since nothing here makes it
// grow.
void Be32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
}

class InfoCommand : public ::testing::Test {
 protected:
  TempFolder dir_;
};

// A text the file holds (a registration's image name) is written with its
// controls as escapes: what info prints never moves the terminal.
TEST_F(InfoCommand, ControlsOfTheFilesTextsAreWrittenAsEscapes) {
  // The image name holds two terminal sequences: ESC ]0; up to the BEL sets the window title, and
  // ESC [2J clears the screen. Printed raw, they would act on the terminal of whoever ran info.
  WriteText(dir_ / "a.tab", "Definition Table\n File \"\x1b]0;owned\a\x1b[2J.bmp\"\n Type \"RASTER\"\n"
                            " (139,36) (0,0) Label \"Pt 1\",\n (140,36) (8,0) Label \"Pt 2\",\n"
                            " (140,35) (8,6) Label \"Pt 3\",\n (139,35) (0,6) Label \"Pt 4\"\n");
  const CliResult r = Info({(dir_ / "a.tab").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  // Joining with an empty name gives the folder with its trailing slash, so the escaped file name
  // can follow directly. The name in the .tab is shown relative to the folder of the .tab.
  EXPECT_NE(r.out.find("image: " + (dir_ / "").string() + "\\x1B]0;owned\\x07\\x1B[2J.bmp\n"), std::string::npos)
      << r.out;
  // The escaped form could be printed beside the raw one, so the raw ESC byte is ruled out
  // separately.
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  const CliResult json = Info({(dir_ / "a.tab").string(), "--json"});
  EXPECT_NE(json.out.find("\\u001b]0;owned\\u0007\\u001b[2J.bmp"), std::string::npos) << json.out;
}

TEST_F(InfoCommand, ContainerCompleteAndCut) {
  const auto tile = Tile();
  // After the tile size come north, west, south and east as text, then 2 by 1 tiles of 4 by 3
  // pixels, depth 8 and layer 3. The expected pixel size of 8 by 3 follows from the tile counts.
  auto file = ContainerHeader(static_cast<std::uint32_t>(tile.size()), "36.5", "139.25", "35", "140", 2, 1, 4, 3, 8, 3);
  file.insert(file.end(), tile.begin(), tile.end());
  file.insert(file.end(), tile.begin(), tile.end());
  WriteFile(dir_ / "map.mbp", file);
  CliResult r = Info({(dir_ / "map.mbp").string(), "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* part : {"\"kind\": \"container\"", "\"north\": 36.5", "\"west\": 139.25", "\"south\": 35",
                           "\"east\": 140", "\"tiles_across\": 2", "\"tiles_down\": 1", "\"tile_width\": 4",
                           "\"tile_height\": 3", "\"pixel_width\": 8", "\"pixel_height\": 3", "\"depth\": 8",
                           "\"layer\": 3", "\"tile_record_size\": 1090", "\"complete\": true"}) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part << " in " << r.out;
  }
  // One byte less cuts the second tile. Info still succeeds and reports what is there: one whole
  // tile, and a map that is not complete.
  file.resize(file.size() - 1);
  WriteFile(dir_ / "map.mbp", file);
  r = Info({(dir_ / "map.mbp").string()});
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("complete: no"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("tiles_present: 1"), std::string::npos) << r.out;
}

TEST_F(InfoCommand, PalmMapDatabase) {
  const auto tile = Tile();
  const auto header = ContainerHeader(static_cast<std::uint32_t>(tile.size()), "36", "139", "35", "140", 1, 1, 4, 3, 8, 2);
  // A Palm database starts with a 78-byte header, followed by 8 bytes for each record. With one
  // record the list ends at 86, where the map header begins.
  std::vector<std::uint8_t> file(78 + 8, 0);
  const std::string name = "map2";
  std::copy(name.begin(), name.end(), file.begin());
  // Bytes 52 to 55 hold the offset of the application info block, which in this kind of file is
  // the map header.
  Be32(file, 52, 86);
  std::copy_n("dataorv2", 8, file.begin() + 60);
  // The low byte of the two-byte record count at 76: one tile, one record.
  file[77] = 1;
  // The record starts behind the map header: 86 + 256 = 342. A change in the size of either part
  // has to be followed here.
  Be32(file, 78, 342);
  file[82] = 0x40;
  file.insert(file.end(), header.begin(), header.end());
  file.insert(file.end(), tile.begin(), tile.end());
  WriteFile(dir_ / "map2.pdb", file);
  const CliResult r = Info({(dir_ / "map2.pdb").string(), "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* part : {"\"kind\": \"palm-database\"", "\"database_name\": \"map2\"", "\"layer\": 2",
                           "\"tile_record_size\": 1090", "\"complete\": true"}) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part << " in " << r.out;
  }
}

TEST_F(InfoCommand, TrackLogPoints) {
  // One point of 38 bytes follows the header and the single list entry, so it begins at 86: 4
  // bytes of time, 8 each for latitude and longitude, the letters N and E, then 8 each for
  // altitude and speed.
  std::vector<std::uint8_t> file(78 + 8 + 38, 0);
  std::copy_n("TrackLogDB", 10, file.begin());
  file[77] = 1;
  Be32(file, 78, 86);
  // The count starts with 1904, so one day, one hour and 62 seconds give 01:01:02 on 2 January
  // 1904.
  Be32(file, 86, 86400 + 3600 + 62);                                      // 01:01:02
  // The coordinates are doubles with the highest byte first, written out by hand so that the test
  // does not depend on the byte order of the machine it runs on.
  const std::uint8_t lat[] = {0x40, 0x41, 0xC0, 0, 0, 0, 0, 0};           // 35.5
  const std::uint8_t lon[] = {0x40, 0x61, 0x68, 0, 0, 0, 0, 0};           // 139.25
  std::copy(std::begin(lat), std::end(lat), file.begin() + 90);
  std::copy(std::begin(lon), std::end(lon), file.begin() + 98);
  file[106] = 'N';
  file[107] = 'E';
  const std::uint8_t alt[] = {0x40, 0x59, 0, 0, 0, 0, 0, 0};             // 100
  std::copy(std::begin(alt), std::end(alt), file.begin() + 108);
  // A speed of −1 has to come out as null in the JSON, not as a number.
  const std::uint8_t speed[] = {0xBF, 0xF0, 0, 0, 0, 0, 0, 0};           // −1: not available
  std::copy(std::begin(speed), std::end(speed), file.begin() + 116);
  WriteFile(dir_ / "track.pdb", file);
  const CliResult r = Info({(dir_ / "track.pdb").string(), "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\"kind\": \"track-log\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"time\": \"01:01:02\", \"date_time\": \"1904-01-02T01:01:02\", \"latitude\": 35.5, "
                       "\"longitude\": 139.25, \"altitude\": 100, \"speed\": null}"),
            std::string::npos)
      << r.out;
}

// Each point's full date and time on the handheld's clock, from the count
// of seconds since 1904: no time, a leap day, the clock's last second.
TEST_F(InfoCommand, TrackLogPointsWithTheirDates) {
  // A count of 0 stands for no time and must not become midnight of 1 January 1904. The largest
  // count, 4294967295, is 49710 days and 23295 seconds, which gives 06:28:15 on 6 February 2040; a
  // signed 32-bit count would go wrong well before that.
  testsupport::WriteHandheldTrackLog(dir_ / "walk.pdb",
                                     {{0, 35.5, 139.25, 12.5, 3.6},
                                      {testsupport::HandheldClock(2024, 2, 29, 23, 59, 59), -1, -2, {}, {}},
                                      {0xFFFFFFFFu, 1, 2, {}, {}}});
  CliResult r = Info({(dir_ / "walk.pdb").string(), "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* part : {"{\"time\": null, \"date_time\": null, \"latitude\": 35.5,",
                           "{\"time\": \"23:59:59\", \"date_time\": \"2024-02-29T23:59:59\", \"latitude\": -1,",
                           "{\"time\": \"06:28:15\", \"date_time\": \"2040-02-06T06:28:15\", \"latitude\": 1,"}) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part << " in " << r.out;
  }
  r = Info({(dir_ / "walk.pdb").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  // In the plain listing, an altitude or speed the point does not have is shown as a dash, and
  // coordinates have eight decimals.
  EXPECT_NE(r.out.find("  2024-02-29T23:59:59    -1.00000000    -2.00000000          -        -\n"), std::string::npos)
      << r.out;
}

TEST_F(InfoCommand, GarmapFolderTabAndImage) {
  // The lines after the extension are tiles across and down, then north, west, south and east,
  // then tile width, height and depth. Two tiles are declared and one is written, so one is
  // missing.
  WriteText(dir_ / "mapinfo.dat", "Garmap CE\nx\nBMP\n2\n1\n36\n139\n35\n140\n4\n3\n8\n");
  // The folder declares BMP while the file ends in .bmp. It has to count as present, or two tiles
  // would be missing.
  WriteFile(dir_ / "0.bmp", Tile());
  CliResult r = Info({(dir_ / "mapinfo.dat").string(), "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\"kind\": \"garmap-folder\""), std::string::npos);
  EXPECT_NE(r.out.find("\"tile_extension\": \"BMP\""), std::string::npos);
  EXPECT_NE(r.out.find("\"tiles_missing\": 1"), std::string::npos) << r.out;

  // The name differs in case from the file on disk, and the answer must give the path of the file
  // that really exists.
  WriteText(dir_ / "a.tab", "Definition Table\n File \"0.BMP\"\n Type \"RASTER\"\n"
                            " (139,36) (0,0) Label \"Pt 1\",\n (140,36) (8,0) Label \"Pt 2\",\n"
                            " (140,35) (8,6) Label \"Pt 3\",\n (139,35) (0,6) Label \"Pt 4\"\n");
  r = Info({(dir_ / "a.tab").string(), "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\"kind\": \"tab-raster\""), std::string::npos);
  EXPECT_NE(r.out.find("\"image\": \"" + (dir_ / "0.bmp").string() + "\""), std::string::npos) << r.out;
  // The width of 8 comes from the points of the .tab, which run from pixel 0 to 8; the image
  // itself is 4 pixels wide, as the last check shows.
  EXPECT_NE(r.out.find("\"pixel_width\": 8"), std::string::npos) << r.out;

  r = Info({(dir_ / "0.bmp").string(), "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\"kind\": \"image\", \"format\": \"bmp\", \"width\": 4, \"height\": 3, \"bits_per_pixel\": 8"),
            std::string::npos)
      << r.out;
}

TEST_F(InfoCommand, RefusalsAndUsage) {
  auto interrupted = ContainerHeader(100, "1", "0", "0", "1", 1, 1, 4, 3, 8, 1);
  // Zeroes the first four bytes of an otherwise complete header. The refusal has to quote the
  // bytes that belong there.
  std::fill(interrupted.begin(), interrupted.begin() + 4, 0);
  WriteFile(dir_ / "map.mbp", interrupted);
  WriteText(dir_ / "notes.txt", "hello");
  // A track log with a record count of 0 is a readable file, but it is refused with a message of
  // its own because there are no points to show.
  std::vector<std::uint8_t> track(78, 0);
  std::copy_n("TrackLogDB", 10, track.begin());
  WriteFile(dir_ / "empty.pdb", track);
  // Exit code 1 means that the file could not be described, 2 that the command line was wrong. In
  // both cases nothing may reach the normal output, so a script does not take half an answer for a
  // result.
  const struct {
    std::vector<std::string> args;
    int code;
    const char* err;
  } cases[] = {
      {{(dir_ / "map.mbp").string()}, 1, "19 64 05 12"},
      {{(dir_ / "notes.txt").string()}, 1, "not a map"},
      {{(dir_ / "none.mbp").string()}, 1, "none.mbp"},
      {{(dir_ / "empty.pdb").string()}, 1, "トラックログデータはありません"},
      {{}, 2, "Usage"},
      {{"--bogus", "x"}, 2, "unknown option"},
      {{"a", "b"}, 2, "one file"},
  };
  for (const auto& c : cases) {
    const CliResult r = Info(c.args);
    EXPECT_EQ(r.code, c.code) << c.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
  EXPECT_EQ(Info({"--help"}).code, 0);
}

// What info is given instead of a regular file, or a file whose headers
// claim far more than it holds: each described in a child that is killed
// when it takes too long, refused with a message that names the file and
// says why.
struct HostileInfo {
  // Also serves as the test's name in gtest, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  std::function<std::string(const TempFolder&)> make;  // returns the path to describe
  // The text that follows the path and a colon in the error message.
  const char* err;
  // gtest prints the parameter of a failing test; without this it would show the bytes of the
  // struct.
  friend std::ostream& operator<<(std::ostream& os, const HostileInfo& c) { return os << c.name; }
};

// Nobody opens the writing end, so a plain open for reading would wait without end. The name
// decides which reader is tempted to open it.
std::string Fifo(const TempFolder& dir, const char* name) {
  const std::string p = (dir / name).string();
  ::mkfifo(p.c_str(), 0600);
  return p;
}

class HostileInfos : public ::testing::TestWithParam<HostileInfo> {};

// The child's code 10 means a wrong exit code or stray output, and 11 means that the message did
// not name the file with the expected reason.
TEST_P(HostileInfos, AreRefusedWithinBoundsNamingTheFile) {
  TempFolder dir;
  const std::string path = GetParam().make(dir);
  const std::string expected = path + ": " + GetParam().err;
  const testsupport::ChildCost cost = testsupport::RunInChild([&] {
    const CliResult r = Info({path});
    if (r.code != 1 || !r.out.empty()) return 10;
    return r.err.find(expected) != std::string::npos ? 0 : 11;
  }, 10.0);
  EXPECT_TRUE(cost.finished) << cost.Describe() << " expecting " << expected;
  // A file of 4 KiB that claims far more must not make info reserve memory by the claim: 8 MiB
  // above the starting point is the limit, tested where the platform can measure it.
  if (testsupport::MemoryIsMeasurable()) {
    EXPECT_LT(cost.peakExtraKiB, 8 * 1024) << cost.Describe();
  }
}

// The head of a map database with one record, otherwise zeros, whose map header is said to lie at
// appInfo. The size must be at least 78 so that the fields written here fit.
std::vector<std::uint8_t> MapDatabaseHead(std::uint32_t appInfo, std::size_t size) {
  std::vector<std::uint8_t> file(size, 0);
  std::copy_n("map1", 4, file.begin());
  Be32(file, 52, appInfo);
  std::copy_n("dataorv2", 8, file.begin() + 60);
  file[77] = 1;
  return file;
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileInfos,
    ::testing::Values(
        HostileInfo{"FifoNamedAsAMap", [](const TempFolder& d) { return Fifo(d, "map.mbp"); }, "a pipe, not a file"},
        HostileInfo{"FifoNamedAsATrackLog", [](const TempFolder& d) { return Fifo(d, "track.pdb"); },
                    "a pipe, not a file"},
        HostileInfo{"FifoNamedAsAnImage", [](const TempFolder& d) { return Fifo(d, "photo.png"); },
                    "a pipe, not a file"},
        HostileInfo{"Device", [](const TempFolder&) { return std::string("/dev/zero"); }, "a device, not a file"},
        HostileInfo{"Missing", [](const TempFolder& d) { return (d / "none.pdb").string(); },
                    "cannot open: No such file or directory"},
        HostileInfo{"AppInfoFarBeyondAFourKilobyteFile",
                    [](const TempFolder& d) {
                      // Adding the 256 bytes of a map header to 0xFFFFFF00 gives exactly 2^32,
                      // which is 0 in 32 bits. A bounds check that wraps around would accept this
                      // offset.
                      WriteFile(d / "map1.pdb", MapDatabaseHead(0xFFFFFF00u, 4096));
                      return (d / "map1.pdb").string();
                    },
                    "map database map1: no map header block at offset 4294967040 (the file has 4096 bytes)"},
        HostileInfo{"AppInfoCutByTheEnd",
                    [](const TempFolder& d) {
                      // Offset 4000 lies inside the file, but only 96 bytes remain of the 256 a
                      // header needs. A check of the start alone would let it through.
                      WriteFile(d / "map1.pdb", MapDatabaseHead(4000, 4096));
                      return (d / "map1.pdb").string();
                    },
                    "map database map1: no map header block at offset 4000 (the file has 4096 bytes)"},
        HostileInfo{"TrackLogClaimingEveryRecordInFourKilobytes",
                    [](const TempFolder& d) {
                      std::vector<std::uint8_t> file(4096, 0xFF);
                      std::fill(file.begin(), file.begin() + 78, 0);
                      std::copy_n("TrackLogDB", 10, file.begin());
                      // 65535 records would need 524280 bytes for their list alone, in a file of
                      // 4096. The entries that do fit hold 0xFF throughout, so their offsets point
                      // far beyond the end as well.
                      file[76] = file[77] = 0xFF;
                      WriteFile(d / "track.pdb", file);
                      return (d / "track.pdb").string();
                    },
                    "ファイル読み込みエラー"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InfoCommand, FolderClaimingBillionsOfTilesIsListedOnce) {
  // 40000 × 40000 tiles of one pixel: a look-up per tile would never end
  WriteText(dir_ / "mapinfo.dat",
            "Garmap CE\nx\nbmp\n40000\n40000\n36\n139\n35\n140\n1\n1\n8\n");
  // The grid has 1600000000 tiles, numbered from 0. Three of these files count: 0, 1 in capitals,
  // and 1599999999, the last number. The others do not: 007 has leading zeros, 1600000000 is one
  // past the end, x is no number, and 2.png has another extension. That leaves 1599999997 missing.
  for (const char* name : {"0.bmp", "1.BMP", "007.bmp", "1599999999.bmp", "1600000000.bmp", "x.bmp", "2.png"}) {
    WriteText(dir_ / name, "tile");
  }
  fs::create_directory(dir_ / "3.bmp");  // a folder is no tile
  const std::string path = (dir_ / "mapinfo.dat").string();
  // The limit of 10 seconds is what tells one listing of the folder from a search for each tile,
  // as both would arrive at the same number.
  const testsupport::ChildCost cost = testsupport::RunInChild([&] {
    const CliResult r = Info({path, "--json"});
    return r.code == 0 && r.out.find("\"tiles_missing\": 1599999997") != std::string::npos ? 0 : 10;
  }, 10.0);
  EXPECT_TRUE(cost.finished) << cost.Describe();
}

}  // namespace
}  // namespace tessel::cli
