/*
 * Checks reading of input files by range, prefix and whole, the refusal of paths that are not
 * regular files, and the test for two paths naming one file. Small files are written into a
 * temporary folder and opened by path; failures are told apart by the kind a FileError carries.
 */
#include "common/input_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/file_error.h"
#include "tests/support/temp_folder.h"

namespace common {
namespace {

namespace fs = std::filesystem;

class InputFileTest : public ::testing::Test {
 protected:
  fs::path Write(const std::string& name, const std::string& bytes) {
    const fs::path p = folder_ / name;
    // The unnamed stream closes at the end of this statement, so the bytes are in the file before
    // the path is returned.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  static FileErrorKind KindOfOpen(const fs::path& p) {
    try {
      InputFile::Open(p);
    } catch (const FileError& e) {
      EXPECT_EQ(e.Path(), p);
      return e.Kind();
    }
    ADD_FAILURE() << "opened " << p;
    // Reached only when the open succeeded; no caller expects this kind, so its own comparison
    // fails as well.
    return FileErrorKind::kWrite;
  }
  testsupport::TempFolder temp_;
  const fs::path& folder_ = temp_.Path();
};

TEST_F(InputFileTest, ReadsRangesPrefixesAndWholeFiles) {
  const InputFile file = InputFile::Open(Write("a.bin", "0123456789"));
  EXPECT_EQ(file.Size(), 10u);
  const auto range = file.ReadRange(3, 4);
  EXPECT_EQ(std::string(range.begin(), range.end()), "3456");
  // An empty range may start at the very end, offset 10, but not at 11, as the next test shows.
  EXPECT_EQ(file.ReadRange(10, 0).size(), 0u);
  EXPECT_EQ(file.ReadPrefix(4).size(), 4u);
  // A prefix is cut to the file's size, where a range of that length would be refused.
  EXPECT_EQ(file.ReadPrefix(400).size(), 10u);
  // The limit is inclusive: 10 bytes pass with a limit of 10 and fail below with 9.
  EXPECT_EQ(file.ReadAll(10).size(), 10u);
  EXPECT_EQ(ReadWholeFile(folder_ / "a.bin", 100).size(), 10u);
}

TEST_F(InputFileTest, RangeBeyondTheFileIsRefusedBeforeAnythingIsAllocated) {
  const InputFile file = InputFile::Open(Write("a.bin", "0123456789"));
  // A header inside a small file may claim any size: these must fail at once,
  // not after trying to allocate gigabytes.
  for (const auto& [offset, size] : {std::pair<std::uint64_t, std::size_t>{8, 3}, {11, 0}, {0, std::size_t{1} << 40},
                                     {~std::uint64_t{0}, 2}, {2, ~std::size_t{0}}}) {
    try {
      // Offset plus size may wrap: 2 plus the largest 64-bit value gives 1, which looks as if it
      // fits into 10 bytes. The size has to be compared with what remains after the offset.
      file.ReadRange(offset, size);
      ADD_FAILURE() << offset << "+" << size;
    } catch (const FileError& e) {
      EXPECT_EQ(e.Kind(), FileErrorKind::kTruncated);
    }
  }
}

TEST_F(InputFileTest, WholeFileLargerThanTheLimitIsRefused) {
  try {
    ReadWholeFile(Write("a.bin", "0123456789"), 9);
    ADD_FAILURE();
  } catch (const FileError& e) {
    EXPECT_EQ(e.Kind(), FileErrorKind::kTooLarge);
  }
}

TEST_F(InputFileTest, OnlyRegularFilesOpen) {
  const fs::path fifo = folder_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO without a writer would block a plain open for reading forever.
  EXPECT_EQ(KindOfOpen(fifo), FileErrorKind::kNotRegular);
  // Linux lets a folder be opened for reading, so success of the open alone does not prove a
  // regular file.
  EXPECT_EQ(KindOfOpen(folder_), FileErrorKind::kNotRegular);
  EXPECT_EQ(KindOfOpen("/dev/null"), FileErrorKind::kNotRegular);
  EXPECT_EQ(KindOfOpen(folder_ / "missing"), FileErrorKind::kMissing);
  EXPECT_EQ(KindOfOpen(folder_ / "missing" / "deeper"), FileErrorKind::kMissing);
  fs::create_symlink(Write("target", "x"), folder_ / "link");
  // Size 1 is that of the target "x"; the link itself would be as long as the path it holds.
  EXPECT_EQ(InputFile::Open(folder_ / "link").Size(), 1u);
  EXPECT_TRUE(IsRegularFile(folder_ / "link"));
  EXPECT_FALSE(IsRegularFile(fifo));
  EXPECT_FALSE(IsRegularFile(folder_));
}

TEST_F(InputFileTest, SameFileComparesDeviceAndInodeNotSpelling) {
  // Equal contents and names that differ only in case still make two files.
  const fs::path lower = Write("map1.mbp", "a");
  const fs::path upper = Write("MAP1.mbp", "a");
  EXPECT_FALSE(SameFile(lower, upper));
  EXPECT_TRUE(SameFile(lower, folder_ / "." / "map1.mbp"));
  fs::create_hard_link(lower, folder_ / "hard");
  EXPECT_TRUE(SameFile(lower, folder_ / "hard"));
  fs::create_symlink(lower, folder_ / "soft");
  EXPECT_TRUE(SameFile(folder_ / "soft", lower));
  EXPECT_FALSE(SameFile(lower, folder_ / "missing"));
  // A missing path has no device and inode to compare, so it is not even the same as itself.
  EXPECT_FALSE(SameFile(folder_ / "missing", folder_ / "missing"));
}

}  // namespace
}  // namespace common
