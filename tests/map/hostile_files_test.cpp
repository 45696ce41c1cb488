// Files made to hurt the reader: each is opened and drawn in a child process
// that is killed when it takes too long, and its memory is measured, so that
// a hang or a blow-up fails the test instead of the test run.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>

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

void Le16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Be32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int k = 3; k >= 0; --k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

// A GIF of one black-and-white pixel on a logical screen of the given size,
// padded with zeros to `size` bytes: the decoder fills the whole screen, and
// its own bound (about 10900 pixels per byte of the file) lets 200 bytes
// stand for a screen of 1400 × 1400.
std::vector<std::uint8_t> TinyGifOnAScreen(std::uint16_t width, std::uint16_t height, std::size_t size) {
  std::vector<std::uint8_t> b = {'G', 'I', 'F', '8', '9', 'a'};
  Le16(b, width);
  Le16(b, height);
  b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF});  // a global table of 2 colours
  b.push_back(0x2C);
  Le16(b, 0);
  Le16(b, 0);
  Le16(b, 1);
  Le16(b, 1);
  b.push_back(0);
  // LZW of minimum code size 2: clear (4), index 0, end (5), in 3-bit codes
  b.insert(b.end(), {2, 2, 0x44, 0x01, 0, 0x3B});
  b.resize(size, 0);
  return b;
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t n) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PngChunk(std::vector<std::uint8_t>& b, const char* type, const std::vector<std::uint8_t>& data) {
  Be32(b, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = b.size();
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), data.begin(), data.end());
  Be32(b, Crc32(b.data() + start, b.size() - start));
}

// A gray PNG whose header claims width × height and whose image data is a
// stored (uncompressed) deflate block of a few bytes.
std::vector<std::uint8_t> PngClaiming(std::uint32_t width, std::uint32_t height, std::size_t size) {
  std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> ihdr;
  Be32(ihdr, width);
  Be32(ihdr, height);
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
  PngChunk(b, "IHDR", ihdr);
  PngChunk(b, "IDAT", {0x78, 0x01, 0x01, 0x02, 0x00, 0xFD, 0xFF, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01});
  PngChunk(b, "IEND", {});
  b.resize(size, 0);
  return b;
}

// A container of across × down tiles of 240 × 240 whose records are all
// the given bytes.
fs::path Container(const TempFolder& dir, std::uint8_t across, std::uint8_t down, const std::vector<std::uint8_t>& tile,
                   const std::string& north = "36") {
  std::vector<std::uint8_t> file =
      ContainerHeader(static_cast<std::uint32_t>(tile.size()), north, "139", "35", "140", across, down, 240, 240, 8, 1);
  for (int i = 0; i < across * down; ++i) file.insert(file.end(), tile.begin(), tile.end());
  WriteFile(dir / "map.mbp", file);
  return dir / "map.mbp";
}

// A container of one tile whose record is claimed recordSize long: the
// image, then a hole to the claimed end, which costs nothing on disk.
fs::path SparseContainer(const TempFolder& dir, std::uint32_t recordSize, const std::vector<std::uint8_t>& tile) {
  std::vector<std::uint8_t> file = ContainerHeader(recordSize, "36", "139", "35", "140", 1, 1, 240, 240, 8, 1);
  file.insert(file.end(), tile.begin(), tile.end());
  WriteFile(dir / "map.mbp", file);
  fs::resize_file(dir / "map.mbp", file.size() - tile.size() + recordSize);
  return dir / "map.mbp";
}

fs::path Fifo(const fs::path& path) {
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path.string());
  return path;
}

fs::path Folder(const fs::path& path) {
  fs::create_directories(path);
  return path;
}

fs::path Mapinfo(const TempFolder& dir, const std::string& counts, const std::string& sizes) {
  WriteText(dir / "mapinfo.dat", "Garmap CE\nx\nbmp\n" + counts + "36\n139\n35\n140\n" + sizes + "8\n");
  return dir / "mapinfo.dat";
}

const std::string kRegistration =
    "Definition Table\n  File \"area.bmp\"\n  Type \"RASTER\"\n"
    "  (139,36) (0,0) Label \"Pt 1\", (140,36) (10,0) Label \"Pt 2\",\n"
    "  (140,35) (10,10) Label \"Pt 3\", (139,35) (0,10) Label \"Pt 4\"\n";

struct HostileCase {
  const char* name;
  std::function<fs::path(const TempFolder&)> make;  // the file to open
  int open;                                         // what Open must give
  std::array<int, 4> draw;                          // left, top, right, bottom drawn with a report
  std::size_t failures;                             // failed tiles the report must count
  long maxKiB = 6 * 1024;                           // a few MB at most
  friend std::ostream& operator<<(std::ostream& os, const HostileCase& c) { return os << c.name; }
};

const HostileCase kCases[] = {
    {"container_is_a_fifo", [](const TempFolder& d) { return Fifo(d / "map.mbp"); }, kFailure, {}, 0},
    {"container_is_a_folder", [](const TempFolder& d) { return Folder(d / "map.mbp"); }, kFailure, {}, 0},
    // 3.4 KB: 16 records of 200 bytes, each a GIF whose screen is 1400 × 1400.
    {"container_of_gifs_on_huge_screens",
     [](const TempFolder& d) { return Container(d, 4, 4, TinyGifOnAScreen(1400, 1400, 200)); }, kSuccess,
     {0, 0, 960, 960}, 16},
    {"container_of_a_png_claiming_60000_square",
     [](const TempFolder& d) { return Container(d, 2, 2, PngClaiming(60000, 60000, 900)); }, kSuccess,
     {0, 0, 480, 480}, 4},
    {"container_records_of_4_gib",
     [](const TempFolder& d) {
       WriteFile(d / "map.mbp", ContainerHeader(0xFFFFFFF0u, "36", "139", "35", "140", 255, 255, 240, 240, 8, 1));
       return d / "map.mbp";
     },
     kSuccess, {0, 0, 1024, 768}, 20},
    // One record claimed 4 GiB − 1 long in a sparse file of 4 GiB: it is
    // read as far as its BMP needs, not as far as it claims.
    {"container_sparse_record_of_4_gib",
     [](const TempFolder& d) { return SparseContainer(d, 0xFFFFFFFFu, Bmp8(240, 240, [](int x, int) { return x; })); },
     kSuccess, {0, 0, 240, 240}, 0},
    // The same of an image whose head does not say its length.
    {"container_sparse_record_of_1_gib_holding_a_gif",
     [](const TempFolder& d) { return SparseContainer(d, 1u << 30, TinyGifOnAScreen(240, 240, 100)); }, kSuccess,
     {0, 0, 240, 240}, 0},
    {"container_corner_beyond_a_double",
     [](const TempFolder& d) { return Container(d, 1, 1, TinyGifOnAScreen(240, 240, 100), "1e999"); }, kFailure, {},
     0},
    {"mapinfo_is_a_fifo", [](const TempFolder& d) { return Fifo(d / "mapinfo.dat"); }, kFailure, {}, 0},
    {"mapinfo_is_a_folder", [](const TempFolder& d) { return Folder(d / "mapinfo.dat"); }, kFailure, {}, 0},
    // 46341 × 46341 tiles of one pixel: two billion tiles, none of them there.
    {"mapinfo_of_two_billion_tiles_none_present",
     [](const TempFolder& d) { return Mapinfo(d, "46341\n46341\n", "1\n1\n"); }, kSuccess, {0, 0, 256, 256},
     256 * 256},
    {"mapinfo_of_255_square_tiles_none_present",
     [](const TempFolder& d) { return Mapinfo(d, "255\n255\n", "240\n240\n"); }, kSuccess, {0, 0, 1024, 768}, 20},
    {"garmap_tile_is_a_fifo",
     [](const TempFolder& d) {
       Fifo(d / "0.bmp");
       return Mapinfo(d, "1\n1\n", "4\n4\n");
     },
     kSuccess, {0, 0, 4, 4}, 1},
    {"garmap_tile_is_a_folder",
     [](const TempFolder& d) {
       Folder(d / "0.bmp");
       return Mapinfo(d, "1\n1\n", "4\n4\n");
     },
     kSuccess, {0, 0, 4, 4}, 1},
    {"tab_is_a_fifo", [](const TempFolder& d) { return Fifo(d / "area.tab"); }, kFailure, {}, 0},
    {"tab_image_is_a_fifo",
     [](const TempFolder& d) {
       Fifo(d / "area.bmp");
       WriteText(d / "area.tab", kRegistration);
       return d / "area.tab";
     },
     kSuccess, {0, 0, 10, 10}, 1},
};

class HostileFile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFile, IsRefusedOrDrawnGrayQuicklyAndSmall) {
  const HostileCase& c = GetParam();
  TempFolder dir;
  const fs::path path = c.make(dir);
  const testsupport::ChildCost cost = testsupport::RunInChild(
      [&] {
        testsupport::RecordingPrompts prompts;
        CCombinedMap map({&prompts, nullptr});
        if (map.Open(path) != c.open) return 10;
        if (c.open != kSuccess) return 0;
        imaging::Canvas canvas(64, 64);
        DrawReport report;
        map.Draw(canvas, {c.draw[0], c.draw[1], c.draw[2], c.draw[3]}, {0, 0}, report);
        if (report.Count() != c.failures) return 11;
        if (!prompts.Entries().empty()) return 12;  // a report was given: nothing is shown
        return 0;
      },
      20.0);
  EXPECT_FALSE(cost.timedOut) << cost.Describe();
  EXPECT_TRUE(cost.finished) << cost.Describe()
                             << " (exit 10: wrong open result, 11: wrong failure count, 12: a message was shown)";
  if (!testsupport::MemoryIsMeasurable()) GTEST_SKIP() << "memory is not measured under AddressSanitizer";
  EXPECT_LT(cost.peakExtraKiB, c.maxKiB) << cost.Describe();
}

INSTANTIATE_TEST_SUITE_P(Table, HostileFile, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostileFile, AReportListsAThousandFailuresAndCountsTheRest) {
  TempFolder dir;
  const fs::path path = Mapinfo(dir, "100\n100\n", "1\n1\n");
  TestServices services;
  CCombinedMap map(services.Get());
  ASSERT_EQ(map.Open(path), kSuccess);
  imaging::Canvas canvas(4, 4);
  DrawReport report;
  EXPECT_FALSE(map.Draw(canvas, {0, 0, 100, 100}, {0, 0}, report));
  EXPECT_EQ(report.failures.size(), DrawReport::kMaxListed);
  EXPECT_EQ(report.Count(), 10000u);
  EXPECT_EQ(report.failures.back().tile, static_cast<int>(DrawReport::kMaxListed) - 1);
  EXPECT_EQ(report.failures.front().file, dir / "0.bmp");
}

}  // namespace
}  // namespace tessel
