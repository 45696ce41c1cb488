/*
 * Checks an output file whose data takes the target's name only on Commit. Write and WriteAt fill
 * a temporary file, unnamed or named; until the commit the old target stays readable, and
 * destroying or discarding the writer drops the new data. The tests then examine contents,
 * permission bits, ownership, links and the folder's entries. Some change process-wide state, such
 * as the umask, the file size limit or the handling of a signal, and must put it back for the
 * tests that follow.
 */
#include "common/safe_output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/file_error.h"
#include "tests/support/temp_folder.h"

namespace common {
namespace {

namespace fs = std::filesystem;

// Someone other than whoever runs the tests (only the superuser can make files of theirs).
constexpr uid_t kOtherUser = 12345;
// Differs from the user number, so owner and group passed in the wrong order would show.
constexpr gid_t kOtherGroup = 23456;

class SafeOutputFileTest : public ::testing::Test {
 protected:

  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void WriteFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  // Every entry of the folder, so a test can see that no temporary file is left.
  std::vector<std::string> Entries() const { return temp_.Entries(); }
  // Asks the folder itself, because support for O_TMPFILE depends on the file system. The probe
  // leaves no entry: a file without a name is gone once its descriptor closes.
  bool FolderTakesUnnamedFiles() const {
    const int fd = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  }
  // The result only points into s. A temporary string lives until the end of the full expression,
  // so Bytes("x") may be passed straight to Write but must not be stored.
  static std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
  }

  testsupport::TempFolder temp_;
  const fs::path& folder_ = temp_.Path();
};

TEST_F(SafeOutputFileTest, CommitReplacesTheTargetAndLeavesNoTemporaryFile) {
  const fs::path target = folder_ / "map1.pdb";
  // Longer than the new contents, so a target overwritten in place would show a leftover tail.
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

// The file goes into the folder it was begun in, whatever happens to the
// folder's name meanwhile; the committed path says where it is now.
TEST_F(SafeOutputFileTest, TheCommittedPathFollowsAFolderRenamedMeanwhile) {
  for (const TemporaryForm form : {TemporaryForm::kUnnamed, TemporaryForm::kNamed}) {
    fs::create_directory(folder_ / "out");
    const fs::path target = folder_ / "out" / "map1.mbp";
    SafeOutputFile out(target, form);
    EXPECT_TRUE(out.CommittedPath().empty());
    out.Write(Bytes("tiles"));
    // From here the old path leads nowhere, so a commit that looked its folder up by name again
    // would fail.
    fs::rename(folder_ / "out", folder_ / "moved");
    out.Commit();
    // Target keeps the path as it was asked for; only CommittedPath follows the rename.
    EXPECT_EQ(out.Target(), target);
    EXPECT_EQ(out.CommittedPath(), folder_ / "moved" / "map1.mbp");
    EXPECT_EQ(Read(folder_ / "moved" / "map1.mbp"), "tiles");
    EXPECT_FALSE(fs::exists(target));
    fs::remove_all(folder_ / "moved");
  }
  // Not moved: the target itself.
  SafeOutputFile out(folder_ / "map2.mbp");
  out.Write(Bytes("x"));
  out.Commit();
  EXPECT_EQ(out.CommittedPath(), folder_ / "map2.mbp");
}

TEST_F(SafeOutputFileTest, DestroyingWithoutCommitKeepsTheOldFile) {
  const fs::path target = folder_ / "a.mbp";
  WriteFile(target, "previous");
  {
    // The named form is asked for explicitly, since an unnamed file has no temporary path to
    // check.
    SafeOutputFile out(target, TemporaryForm::kNamed);
    out.Write(Bytes("partial"));
    EXPECT_TRUE(fs::exists(out.TemporaryPath()));
    EXPECT_EQ(out.TemporaryPath().parent_path(), folder_);  // same folder: the rename is atomic
  }
  EXPECT_EQ(Read(target), "previous");
  EXPECT_EQ(Entries(), std::vector<std::string>{"a.mbp"});
}

TEST_F(SafeOutputFileTest, UnnamedTemporaryFileIsNotInTheFolderUntilCommitted) {
  const fs::path target = folder_ / "a.mbp";
  WriteFile(target, "previous");
  {
    if (!FolderTakesUnnamedFiles()) GTEST_SKIP() << "this file system has no unnamed files";
    SafeOutputFile out(target);
    EXPECT_TRUE(out.TemporaryPath().empty());
    out.Write(Bytes(std::string(3 << 20, 'x')));  // beyond the buffer: on disk already
    EXPECT_EQ(Entries(), std::vector<std::string>{"a.mbp"});
  }
  EXPECT_EQ(Read(target), "previous");
  EXPECT_EQ(Entries(), std::vector<std::string>{"a.mbp"});
}

// SIGKILL cannot be caught, so neither a handler nor a destructor runs in the child. Only the
// kernel can drop the data, which it does when the last descriptor of an unnamed file closes.
TEST_F(SafeOutputFileTest, ProcessKilledMidWriteLeavesNothingBehind) {
  if (!FolderTakesUnnamedFiles()) GTEST_SKIP() << "this file system has no unnamed files";
  const fs::path target = folder_ / "map1.mbp";
  WriteFile(target, "previous");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    SafeOutputFile out(target);
    out.Write(Bytes(std::string(3 << 20, 'x')));
    (void)::write(ready[1], "w", 1);
    // Leaving this block would run the destructor and so do the very cleanup this test has to rule
    // out.
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  const bool written = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Checked only after the child has been killed and reaped, so a failure here leaves no process
  // behind.
  ASSERT_TRUE(written) << "the child did not get as far as writing";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(Entries(), std::vector<std::string>{"map1.mbp"});
  EXPECT_EQ(Read(target), "previous");
}

TEST_F(SafeOutputFileTest, DiscardRemovesTheTemporaryFileAndNoTargetAppears) {
  SafeOutputFile out(folder_ / "new.mbp");
  out.Write(Bytes("x"));
  out.Discard();
  // Repeating the call must do no harm.
  out.Discard();
  EXPECT_TRUE(Entries().empty());
  // A discarded file stays closed: writing and committing both throw instead of quietly doing
  // nothing.
  EXPECT_THROW(out.Write(Bytes("y")), FileError);
  EXPECT_THROW(out.Commit(), FileError);
  EXPECT_TRUE(Entries().empty());
}

TEST_F(SafeOutputFileTest, HeadersWrittenLastOverRecordsWrittenFirst) {
  const fs::path target = folder_ / "t.pdb";
  SafeOutputFile out(target);
  out.WriteAt(4, Bytes("EF"));  // records first, beyond the space kept for the head
  out.Write(Bytes("GH"));       // appends after them
  // The gap counts: 4 bytes kept for the head, 2 for "EF" and 2 for "GH" make 8.
  EXPECT_EQ(out.Size(), 8u);
  // Must change neither the size nor the folder as seen from outside, and the head must still be
  // writable afterwards.
  out.StartWritingOut();  // the bulk handed on before the head
  EXPECT_EQ(out.Size(), 8u);
  EXPECT_FALSE(fs::exists(target));
  out.WriteAt(0, Bytes("ABC"));
  out.Commit();
  // "ABC" fills bytes 0 to 2; byte 3 was not written and reads as zero. The length 8 is given
  // because the string would otherwise end at that zero.
  EXPECT_EQ(Read(target), std::string("ABC\0EFGH", 8));
}

TEST_F(SafeOutputFileTest, ManySmallAppendsAndOneLargeKeepTheirOrder) {
  const fs::path target = folder_ / "big.mbp";
  std::string expected;
  SafeOutputFile out(target);
  // 700 chunks of 4096 bytes make 2867200 bytes. The letter changes with each chunk, so neighbours
  // that swapped places would show.
  for (int i = 0; i < 700; ++i) {
    const std::string chunk(4096, static_cast<char>('a' + i % 26));
    out.Write(Bytes(chunk));
    expected += chunk;
  }
  const std::string large(3 << 20, 'Z');
  // One piece of 3145728 bytes: if it is written directly, the small chunks still waiting in a
  // buffer must go out first.
  out.Write(Bytes(large));
  expected += large;
  // Offset 10 lies in the first chunk, nearly 6 MB before the end, so a patch must also reach
  // bytes handed over long ago.
  out.WriteAt(10, Bytes("!"));
  expected[10] = '!';
  out.Commit();
  EXPECT_EQ(Read(target), expected);
}

TEST_F(SafeOutputFileTest, NewFileGetsTheUsualPermissions) {
  // The usual mode 0666 without the bits of 027 is 0640, the value expected below.
  const mode_t old = ::umask(027);
  for (const TemporaryForm form : {TemporaryForm::kUnnamed, TemporaryForm::kNamed}) {
    const fs::path target = folder_ / (form == TemporaryForm::kNamed ? "named.mbp" : "unnamed.mbp");
    {
      SafeOutputFile out(target, form);
      // Nothing was written: an empty file is a valid result and must appear as well.
      out.Commit();
    }
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask 07777 also takes in the set-user, set-group and sticky bits, so none of them may be
    // set by accident.
    EXPECT_EQ(st.st_mode & 07777, 0640u) << target;
  }
  ::umask(old);
}

struct KeptModeCase {
  mode_t mode;
  TemporaryForm form;
};

class SafeOutputFileModeTest : public SafeOutputFileTest, public ::testing::WithParamInterface<KeptModeCase> {};

TEST_P(SafeOutputFileModeTest, ReplacedFileKeepsItsPermissionBits) {
  const fs::path target = folder_ / "kept.mbp";
  WriteFile(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), GetParam().mode), 0);
  // A mode passed at creation is cut by the umask: under 022, 0664 would become 0644. To keep the
  // old bits they must be set on the file afterwards.
  const mode_t old = ::umask(022);
  {
    SafeOutputFile out(target, GetParam().form);
    out.Write(Bytes("new"));
    out.Commit();
  }
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, GetParam().mode);
  EXPECT_EQ(Read(target), "new");
}

// Modes a umask of 022 would not give a new file, and one it would.
INSTANTIATE_TEST_SUITE_P(Modes, SafeOutputFileModeTest,
                         ::testing::Values(KeptModeCase{0600, TemporaryForm::kUnnamed},
                                           KeptModeCase{0600, TemporaryForm::kNamed},
                                           KeptModeCase{0664, TemporaryForm::kUnnamed},
                                           KeptModeCase{0755, TemporaryForm::kNamed},
                                           KeptModeCase{0604, TemporaryForm::kUnnamed},
                                           KeptModeCase{0644, TemporaryForm::kNamed}),
                         [](const auto& info) {
                           const char* form = info.param.form == TemporaryForm::kNamed ? "Named" : "Unnamed";
                           char mode[8];
                           // Four octal digits and the closing zero fit into 8 bytes. 0600 occurs
                           // in both forms, so the form goes first: Unnamed0600 and Named0600.
                           std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.param.mode));
                           return form + std::string(mode);
                         });

TEST_F(SafeOutputFileTest, ReplacedFileKeepsItsOwnerAndGroup) {
  const fs::path target = folder_ / "theirs.mbp";
  WriteFile(target, "old");
  if (::chown(target.c_str(), kOtherUser, kOtherGroup) != 0) GTEST_SKIP() << "only the superuser may give a file away";
  // The second pass replaces the file the first one left, so owner and group must survive two
  // replacements in a row.
  for (const TemporaryForm form : {TemporaryForm::kUnnamed, TemporaryForm::kNamed}) {
    {
      SafeOutputFile out(target, form);
      out.Write(Bytes("new"));
      out.Commit();
    }
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kOtherUser);
    EXPECT_EQ(st.st_gid, kOtherGroup);
  }
}

TEST_F(SafeOutputFileTest, OwnerThatCannotBeKeptIsNoError) {
  // Whoever runs this owns the new file; a user may not give it away, and
  // the replacement goes on all the same.
  const fs::path target = folder_ / "mine.mbp";
  WriteFile(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  SafeOutputFile out(target);
  out.Write(Bytes("new"));
  out.Commit();
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Read(target), "new");
}

TEST_F(SafeOutputFileTest, TargetInAMissingFolderThrowsNamingTheTarget) {
  const fs::path target = folder_ / "no such folder" / "map1.pdb";
  try {
    SafeOutputFile out(target);
    // The constructor has to throw; the missing folder must not come to light only at the commit,
    // after the data was written.
    FAIL() << "created a file in a missing folder";
  } catch (const FileError& e) {
    // The error names the path the caller knows, not a temporary name or the folder.
    EXPECT_EQ(e.Path(), target);
  }
}

TEST_F(SafeOutputFileTest, ReadOnlyTargetIsNotReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write any file";
  const fs::path target = folder_ / "kept.mbp";
  WriteFile(target, "protected");
  fs::permissions(target, fs::perms::owner_read);
  // A rename needs write permission on the folder only and would replace a read-only file. The
  // refusal therefore has to be a check of its own, made in the constructor before anything is
  // left in the folder.
  EXPECT_THROW(SafeOutputFile{target}, FileError);
  EXPECT_EQ(Read(target), "protected");
  EXPECT_EQ(Entries(), std::vector<std::string>{"kept.mbp"});
}

TEST_F(SafeOutputFileTest, FailedRenameKeepsTheOldTargetAndLeavesNothing) {
  // A folder of the target's name cannot be replaced by a file.
  const fs::path target = folder_ / "out.mbp";
  fs::create_directory(target);
  WriteFile(target / "inside", "kept");
  // Construction succeeds even though a folder has this name; the error is expected only at the
  // commit.
  SafeOutputFile out(target);
  out.Write(Bytes("data"));
  try {
    out.Commit();
    FAIL() << "replaced a folder";
  } catch (const FileError& e) {
    EXPECT_EQ(e.Path(), target);
  }
  EXPECT_EQ(Read(target / "inside"), "kept");
  // The writer is still alive here, so the failed commit itself, not the destructor, must have
  // removed any temporary name.
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.mbp"});
}

TEST_F(SafeOutputFileTest, FailedWriteKeepsTheOldTargetAndCannotBeCommitted) {
  // A file size limit makes the writes fail as a full disk would.
  const fs::path target = folder_ / "full.mbp";
  WriteFile(target, "previous");
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error the writer
  // can report.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered. The hard limit stays, so an ordinary user can raise the soft
  // one again below.
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  {
    SafeOutputFile out(target);
    const std::string large(4 << 20, 'x');
    try {
      out.Write(Bytes(large));
      // The error may come from Write or, for bytes still held back, only from here; both must
      // throw a FileError that names the target.
      out.Commit();
      ADD_FAILURE() << "a write beyond the limit succeeded";
    } catch (const FileError& e) {
      EXPECT_EQ(e.Path(), target);
    }
    // A failure must stick: if a second commit went through, a cut-off file would replace the good
    // one.
    EXPECT_THROW(out.Commit(), FileError);
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  // Comes after the limit is lifted; in the other order an oversized write in between could end
  // the process.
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
    // A rename onto the link's own path would put a plain file in its place, so the link must be
    // resolved first and the file it leads to replaced.
    SafeOutputFile out(link);
    out.Write(Bytes("new"));
    out.Commit();
  }
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Read(real), "new");
}

// Where the link sits, who owns it and its folder, and whether the write
// goes through it: the kernel's own rule for links in shared folders.
struct SharedFolderLinkCase {
  const char* name;
  // 01777 is a folder that anyone may write to, with the sticky bit, as is usual for /tmp; 0777
  // lacks the sticky bit and 01775 the write bit for others.
  mode_t folderMode;
  bool folderOfOther;  // the folder belongs to the other user
  bool linkOfOther;    // the link belongs to the other user
  bool throughPlainLink;  // the target is a link of ours in a plain folder that leads to this one
  bool followed;
};

class SharedFolderLinkTest : public SafeOutputFileTest, public ::testing::WithParamInterface<SharedFolderLinkCase> {};

TEST_P(SharedFolderLinkTest, ForeignLinkInAStickyWorldWritableFolderIsNotFollowed) {
  const SharedFolderLinkCase& c = GetParam();
  fs::create_directory(folder_ / "private");
  fs::create_directory(folder_ / "shared");
  const fs::path real = folder_ / "private" / "real.mbp";
  const fs::path shared = folder_ / "shared";
  const fs::path link = shared / "link.mbp";
  WriteFile(real, "victim");
  fs::create_symlink(real, link);
  // Set with chmod, because a mode given at creation would lose bits to the umask.
  ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
  // lchown changes the link itself; chown would follow it and give away real.mbp instead.
  if (c.linkOfOther && ::lchown(link.c_str(), kOtherUser, kOtherGroup) != 0) {
    GTEST_SKIP() << "only the superuser can make a link of another user";
  }
  if (c.folderOfOther && ::chown(shared.c_str(), kOtherUser, kOtherGroup) != 0) {
    GTEST_SKIP() << "only the superuser can give a folder away";
  }
  fs::path target = link;
  // Makes a chain: mine.mbp leads to shared/link.mbp, and that to private/real.mbp. The first link
  // is harmless, so the rule must be applied to every link on the way, not just the first.
  if (c.throughPlainLink) {
    target = folder_ / "mine.mbp";
    fs::create_symlink(link, target);
  }
  if (c.followed) {
    SafeOutputFile out(target);
    out.Write(Bytes("new"));
    out.Commit();
    EXPECT_EQ(Read(real), "new");
    EXPECT_TRUE(fs::is_symlink(link));
  } else {
    try {
      SafeOutputFile out(target);
      FAIL() << "wrote through the link";
    } catch (const FileError& e) {
      EXPECT_EQ(e.Path(), target);
      // The reason is checked too, since a FileError for some other cause, such as a denied
      // permission, would otherwise pass for the refusal.
      EXPECT_NE(e.Reason().find("symbolic link"), std::string::npos) << e.Reason();
    }
    EXPECT_EQ(Read(real), "victim");
  }
  EXPECT_EQ(fs::read_symlink(link), real);
  // Nothing may be left beside the real file either, whether the write went through or was
  // refused.
  for (const auto& e : fs::directory_iterator(folder_ / "private")) EXPECT_EQ(e.path(), real);
}

// A link is refused only when its folder is both sticky and world-writable and its owner is
// neither the writer nor the folder's owner. The first two cases meet all of this; the other four
// each drop one condition and are followed.
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedFolderLinkTest,
    ::testing::Values(SharedFolderLinkCase{"ForeignLinkInStickyShared", 01777, false, true, false, false},
                      SharedFolderLinkCase{"ReachedThroughOwnLink", 01777, false, true, true, false},
                      SharedFolderLinkCase{"OwnLinkInStickyShared", 01777, false, false, false, true},
                      SharedFolderLinkCase{"LinkOfTheFolderOwner", 01777, true, true, false, true},
                      SharedFolderLinkCase{"WorldWritableNotSticky", 0777, false, true, false, true},
                      SharedFolderLinkCase{"StickyNotWorldWritable", 01775, false, true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SafeOutputFileTest, MovedFileIsCommittedByItsNewOwner) {
  const fs::path target = folder_ / "m.mbp";
  SafeOutputFile first(target);
  first.Write(Bytes("abc"));
  // "abc" was written before the move and must reach the target through the new owner. The
  // moved-from object lives on until the end of the test, and its destruction must not disturb the
  // committed file.
  SafeOutputFile second(std::move(first));
  second.Commit();
  EXPECT_EQ(Read(target), "abc");
  EXPECT_EQ(Entries(), std::vector<std::string>{"m.mbp"});
}

}  // namespace
}  // namespace common
