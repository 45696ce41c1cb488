/*
 * Runs real children through the helpers and checks their results, exit codes, time limits and
 * memory peaks. The memory checks come last in their tests, because GTEST_SKIP leaves the test
 * there under AddressSanitizer.
 */
#include "tests/support/bounded_child.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace testsupport {
namespace {

TEST(RunInChild, MeasuresMemoryAndStopsHangs) {
  const ChildCost quick = RunInChild([] { return 0; }, 5.0);
  EXPECT_TRUE(quick.finished) << quick.Describe();

  // The child sleeps in pause and uses hardly any processor time, so only a limit on wall time can
  // end it.
  const ChildCost hang = RunInChild([] {
    for (;;) ::pause();
    return 0;
  }, 0.3);
  EXPECT_TRUE(hang.timedOut) << hang.Describe();
  EXPECT_FALSE(hang.finished);

  const ChildCost failed = RunInChild([] { return 7; }, 5.0);
  EXPECT_EQ(failed.exitCode, 7);
  EXPECT_FALSE(failed.finished);

  if (!MemoryIsMeasurable()) GTEST_SKIP() << "memory is not measured under AddressSanitizer";
  const ChildCost big = RunInChild([] {
    // 64 << 20 bytes are 65536 KiB; the check below asks for more than 61440 and so leaves some
    // slack. Filling the block makes its pages resident.
    std::vector<char> block(64 << 20);
    std::memset(block.data(), 1, block.size());
    return block[12345] == 1 ? 0 : 1;
  }, 10.0);
  EXPECT_TRUE(big.finished) << big.Describe();
  EXPECT_GT(big.peakExtraKiB, 60 * 1024) << big.Describe();
  EXPECT_LT(quick.peakExtraKiB, 4 * 1024) << quick.Describe();
}

struct Reply {
  int number;
  double seconds;
};

TEST(RunChildFor, HandsBackWhatTheChildReturnedAndItsOwnPeak) {
  const ChildReply<Reply> reply = RunChildFor<Reply>([] { return Reply{42, 0.5}; });
  ASSERT_TRUE(reply.value.has_value());
  EXPECT_EQ(reply.value->number, 42);
  EXPECT_EQ(reply.value->seconds, 0.5);
  EXPECT_TRUE(reply.exit.Exited(0));
  EXPECT_GT(reply.exit.peakKiB, 0);

  // The return type is spelled out because a lambda that only throws would be deduced as void. The
  // exception comes before anything is written, so the reply stays empty.
  const ChildReply<Reply> thrown = RunChildFor<Reply>([]() -> Reply { throw std::runtime_error("no"); });
  EXPECT_FALSE(thrown.value.has_value());
  EXPECT_TRUE(thrown.exit.Exited(3));

  const ChildReply<Reply> hang = RunChildFor<Reply>(
      [] {
        for (;;) ::pause();
        return Reply{};
      },
      0.3);
  EXPECT_FALSE(hang.value.has_value());
  EXPECT_TRUE(hang.exit.timedOut);

  if (!MemoryIsMeasurable()) GTEST_SKIP() << "memory is not measured under AddressSanitizer";
  const ChildReply<Reply> big = RunChildFor<Reply>([] {
    std::vector<char> block(64 << 20);
    std::memset(block.data(), 1, block.size());
    return Reply{block[12345], 0};
  });
  ASSERT_TRUE(big.value.has_value());
  // Both peaks include memory inherited from the parent, so the small child's peak serves as the
  // baseline.
  EXPECT_GT(big.exit.peakKiB, reply.exit.peakKiB + 60 * 1024);
}

TEST(RunChild, RunsAnotherProgramInTheChild) {
  const ChildExit run = RunChild([] {
    ::execlp("sh", "sh", "-c", "exit 5", static_cast<char*>(nullptr));
    // Reached only when exec fails, which the check for exit code 5 then shows.
    return 127;
  });
  EXPECT_TRUE(run.Exited(5));
  EXPECT_FALSE(run.timedOut);
  EXPECT_GT(run.seconds, 0.0);
}

}  // namespace
}  // namespace testsupport
