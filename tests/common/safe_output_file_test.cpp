#include "common/safe_output_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/file_error.h"

namespace common {
namespace {

namespace fs = std::filesystem;

class SafeOutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "safe_output_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void WriteFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  // Every entry of the folder, so a test can see that no temporary file is left.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
  }

  fs::path folder_;
};

TEST_F(SafeOutputFileTest, CommitReplacesTheTargetAndLeavesNoTemporaryFile) {
  const fs::path target = folder_ / "map1.pdb";
  WriteFile(target, "old contents that are longer");
  {
    SafeOutputFile out(target);
    out.Write(Bytes("new"));
    EXPECT_EQ(Read(target), "old contents that are longer");  // untouched until the commit
    out.Commit();
    EXPECT_TRUE(out.IsCommitted());
  }
  EXPECT_EQ(Read(target), "new");
  EXPECT_EQ(Entries(), std::vector<std::string>{"map1.pdb"});
}

TEST_F(SafeOutputFileTest, DestroyingWithoutCommitKeepsTheOldFile) {
  const fs::path target = folder_ / "a.mbp";
  WriteFile(target, "previous");
  {
    SafeOutputFile out(target);
    out.Write(Bytes("partial"));
    EXPECT_TRUE(fs::exists(out.TemporaryPath()));
    EXPECT_EQ(out.TemporaryPath().parent_path(), folder_);  // same folder: the rename is atomic
  }
  EXPECT_EQ(Read(target), "previous");
  EXPECT_EQ(Entries(), std::vector<std::string>{"a.mbp"});
}

TEST_F(SafeOutputFileTest, DiscardRemovesTheTemporaryFileAndNoTargetAppears) {
  SafeOutputFile out(folder_ / "new.mbp");
  out.Write(Bytes("x"));
  out.Discard();
  out.Discard();
  EXPECT_TRUE(Entries().empty());
  EXPECT_THROW(out.Write(Bytes("y")), FileError);
  EXPECT_THROW(out.Commit(), FileError);
  EXPECT_TRUE(Entries().empty());
}

TEST_F(SafeOutputFileTest, HeadersWrittenLastOverRecordsWrittenFirst) {
  const fs::path target = folder_ / "t.pdb";
  SafeOutputFile out(target);
  out.WriteAt(4, Bytes("EF"));  // records first, beyond the space kept for the head
  out.Write(Bytes("GH"));       // appends after them
  EXPECT_EQ(out.Size(), 8u);
  out.WriteAt(0, Bytes("ABC"));
  out.Commit();
  EXPECT_EQ(Read(target), std::string("ABC\0EFGH", 8));
}

TEST_F(SafeOutputFileTest, ManySmallAppendsAndOneLargeKeepTheirOrder) {
  const fs::path target = folder_ / "big.mbp";
  std::string expected;
  SafeOutputFile out(target);
  for (int i = 0; i < 700; ++i) {
    const std::string chunk(4096, static_cast<char>('a' + i % 26));
    out.Write(Bytes(chunk));
    expected += chunk;
  }
  const std::string large(3 << 20, 'Z');
  out.Write(Bytes(large));
  expected += large;
  out.WriteAt(10, Bytes("!"));
  expected[10] = '!';
  out.Commit();
  EXPECT_EQ(Read(target), expected);
}

TEST_F(SafeOutputFileTest, NewFileGetsTheUsualPermissions) {
  const mode_t old = ::umask(027);
  {
    SafeOutputFile out(folder_ / "p.mbp");
    out.Commit();
  }
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat((folder_ / "p.mbp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(SafeOutputFileTest, TargetInAMissingFolderThrowsNamingTheTarget) {
  const fs::path target = folder_ / "no such folder" / "map1.pdb";
  try {
    SafeOutputFile out(target);
    FAIL() << "created a file in a missing folder";
  } catch (const FileError& e) {
    EXPECT_EQ(e.Path(), target);
  }
}

TEST_F(SafeOutputFileTest, ReadOnlyTargetIsNotReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write any file";
  const fs::path target = folder_ / "kept.mbp";
  WriteFile(target, "protected");
  fs::permissions(target, fs::perms::owner_read);
  EXPECT_THROW(SafeOutputFile{target}, FileError);
  EXPECT_EQ(Read(target), "protected");
  EXPECT_EQ(Entries(), std::vector<std::string>{"kept.mbp"});
}

TEST_F(SafeOutputFileTest, FailedRenameKeepsTheOldTargetAndLeavesNothing) {
  // A folder of the target's name cannot be replaced by a file.
  const fs::path target = folder_ / "out.mbp";
  fs::create_directory(target);
  WriteFile(target / "inside", "kept");
  SafeOutputFile out(target);
  out.Write(Bytes("data"));
  try {
    out.Commit();
    FAIL() << "replaced a folder";
  } catch (const FileError& e) {
    EXPECT_EQ(e.Path(), target);
  }
  EXPECT_EQ(Read(target / "inside"), "kept");
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.mbp"});
}

TEST_F(SafeOutputFileTest, FailedWriteKeepsTheOldTargetAndCannotBeCommitted) {
  // A file size limit makes the writes fail as a full disk would.
  const fs::path target = folder_ / "full.mbp";
  WriteFile(target, "previous");
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  {
    SafeOutputFile out(target);
    const std::string large(4 << 20, 'x');
    try {
      out.Write(Bytes(large));
      out.Commit();
      ADD_FAILURE() << "a write beyond the limit succeeded";
    } catch (const FileError& e) {
      EXPECT_EQ(e.Path(), target);
    }
    EXPECT_THROW(out.Commit(), FileError);
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(Read(target), "previous");
  EXPECT_EQ(Entries(), std::vector<std::string>{"full.mbp"});
}

TEST_F(SafeOutputFileTest, SymbolicLinkSurvivesAndItsFileIsReplaced) {
  const fs::path real = folder_ / "real.mbp";
  const fs::path link = folder_ / "link.mbp";
  WriteFile(real, "old");
  fs::create_symlink(real, link);
  {
    SafeOutputFile out(link);
    out.Write(Bytes("new"));
    out.Commit();
  }
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Read(real), "new");
}

TEST_F(SafeOutputFileTest, MovedFileIsCommittedByItsNewOwner) {
  const fs::path target = folder_ / "m.mbp";
  SafeOutputFile first(target);
  first.Write(Bytes("abc"));
  SafeOutputFile second(std::move(first));
  second.Commit();
  EXPECT_EQ(Read(target), "abc");
  EXPECT_EQ(Entries(), std::vector<std::string>{"m.mbp"});
}

}  // namespace
}  // namespace common
