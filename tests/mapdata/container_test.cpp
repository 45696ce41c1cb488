/*
 * Checks where tiles lie in a container, how many whole tiles a file of a given length holds, and
 * how the header is read from disk. The layout and counting tests work on numbers alone. The
 * ContainerFile tests write bytes into a temporary folder and hand the path to
 * ReadContainerHeader. Content that is no header comes back as a status, while a path that is
 * missing or is no regular file ends in a FileError.
 */
#include "mapdata/container.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/file_error.h"
#include "tests/support/temp_folder.h"

#include <ostream>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace mapdata {
namespace {

namespace fs = std::filesystem;

TEST(ContainerLayout, TilesFollowTheHeaderBackToBack) {
  // Six records of 58678 bytes are 352068, and the 256 bytes of the header make 352324. Tile 4
  // lies behind four records, at 256 + 234712.
  EXPECT_EQ(ContainerFileSize(6, 58678), 352324u);
  EXPECT_EQ(ContainerTileOffset(4, 58678), 234968u);
  EXPECT_EQ(ContainerTileOffset(0, 7742), 256u);
  EXPECT_EQ(ContainerFileSize(1, 7742), 256u + 7742u);
  // 255 × 255 tiles of the largest record do not overflow
  EXPECT_EQ(ContainerFileSize(65025, 0xFFFFFFFFu), 256u + 65025ull * 0xFFFFFFFFull);
}

struct CompleteCase {
  std::uint64_t fileSize;
  std::uint32_t complete;
  // GoogleTest prints a failing parameter through this operator; without it the message would show
  // raw bytes.
  friend std::ostream& operator<<(std::ostream& os, const CompleteCase& c) { return os << c.fileSize << " bytes"; }
};

class ContainerCompleteness : public ::testing::TestWithParam<CompleteCase> {};

TEST_P(ContainerCompleteness, CountsWholeTilesFromTheStart) {
  MapHeader h;
  h.tilesAcross = 3;
  h.tilesDown = 2;
  h.tileRecordSize = 100;
  EXPECT_EQ(ContainerCompleteTiles(h, GetParam().fileSize), GetParam().complete);
}

// With six records of 100 bytes behind a 256-byte header, 355 bytes are one short of the first
// tile and 855 one short of the sixth. A file shorter than its header counts as 0 tiles, and a
// longer one stops at the 3 × 2 of the grid.
INSTANTIATE_TEST_SUITE_P(Sizes, ContainerCompleteness,
                         ::testing::Values(CompleteCase{0, 0}, CompleteCase{256, 0}, CompleteCase{355, 0},
                                           CompleteCase{356, 1}, CompleteCase{855, 5}, CompleteCase{856, 6},
                                           CompleteCase{100000, 6}));

class ContainerFile : public ::testing::Test {
 protected:
  // Each call overwrites the same map.mbp, so a test reads a file before it writes the next.
  fs::path Write(const std::vector<std::uint8_t>& bytes) {
    const fs::path p = dir_ / "map.mbp";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
    return p;
  }

  testsupport::TempFolder folder_;
  // Must stay declared after folder_, because members are initialised in the order of their
  // declaration.
  const fs::path& dir_ = folder_.Path();
};

// A block written out by hand: magic, record size 7742, "1.5" as north, 2 × 1
// tiles of 240 × 240, depth 1, layer 3.
std::vector<std::uint8_t> HandMadeHeader() {
  std::vector<std::uint8_t> b(256, 0);
  // The record size is stored high byte first: 0x1E3E is 30 × 256 + 62 = 7742.
  const std::uint8_t head[] = {0x19, 0x64, 0x05, 0x12, 0x00, 0x00, 0x1E, 0x3E};
  std::copy(std::begin(head), std::end(head), b.begin());
  b[40] = '1';
  b[41] = '.';
  b[42] = '5';
  const std::uint8_t tail[] = {2, 1, 240, 240, 1, 3};
  std::copy(std::begin(tail), std::end(tail), b.begin() + 168);
  return b;
}

TEST_F(ContainerFile, SoundHeaderOpensEvenWhenTheTilesAreMissing) {
  auto bytes = HandMadeHeader();
  bytes.resize(256 + 7742 + 10, 0xAA);  // one whole tile and a piece of the second
  const auto read = ReadContainerHeader(Write(bytes));
  ASSERT_EQ(read.status, ContainerHeaderRead::Status::kOk);
  EXPECT_EQ(read.header.tileRecordSize, 7742u);
  EXPECT_EQ(read.header.north, 1.5);
  EXPECT_EQ(read.header.TileCount(), 2u);
  EXPECT_EQ(read.header.depth, 1);
  EXPECT_EQ(read.header.layer, 3);
  EXPECT_EQ(read.fileSize, bytes.size());
  // The file has 8008 bytes where two tiles would need 15740; (8008 − 256) / 7742 leaves one whole
  // tile.
  EXPECT_EQ(ContainerCompleteTiles(read.header, read.fileSize), 1u);
}

TEST_F(ContainerFile, RefusesWhatIsNotAContainer) {
  auto interrupted = HandMadeHeader();
  std::fill(interrupted.begin(), interrupted.begin() + 4, 0);
  EXPECT_EQ(ReadContainerHeader(Write(interrupted)).status, ContainerHeaderRead::Status::kBadMagic);

  auto shortFile = HandMadeHeader();
  // The last field, the layer, is the byte at offset 173, so a header needs 174 bytes, not the
  // full 256.
  shortFile.resize(173);
  EXPECT_EQ(ReadContainerHeader(Write(shortFile)).status, ContainerHeaderRead::Status::kTooShort);

  shortFile.resize(174);
  EXPECT_EQ(ReadContainerHeader(Write(shortFile)).status, ContainerHeaderRead::Status::kOk);
}

TEST_F(ContainerFile, MissingFileThrowsWithItsPath) {
  const fs::path missing = dir_ / "none.mbp";
  try {
    ReadContainerHeader(missing);
    FAIL() << "no exception";
  } catch (const common::FileError& e) {
    EXPECT_EQ(e.Path(), missing);
    EXPECT_EQ(e.Kind(), common::FileErrorKind::kMissing);
  }
}

TEST_F(ContainerFile, WhatIsNoRegularFileIsRefusedBeforeItIsOpened) {
  // A FIFO would block the open until a writer came; the folder and the
  // FIFO are refused on sight.
  const fs::path fifo = dir_ / "fifo.mbp";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(dir_ / "folder.mbp");
  for (const fs::path& p : {fifo, dir_ / "folder.mbp"}) {
    try {
      ReadContainerHeader(p);
      // Unlike FAIL, this does not leave the test, so the folder is still tried when the FIFO was
      // accepted.
      ADD_FAILURE() << p << ": no exception";
    } catch (const common::FileError& e) {
      EXPECT_EQ(e.Kind(), common::FileErrorKind::kNotRegular) << p;
    }
  }
}

}  // namespace
}  // namespace mapdata
