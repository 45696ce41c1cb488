#include "tests/support/bounded_child.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace testsupport {
namespace {

TEST(RunInChild, MeasuresMemoryAndStopsHangs) {
  const ChildCost quick = RunInChild([] { return 0; }, 5.0);
  EXPECT_TRUE(quick.finished) << quick.Describe();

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
    std::vector<char> block(64 << 20);
    std::memset(block.data(), 1, block.size());
    return block[12345] == 1 ? 0 : 1;
  }, 10.0);
  EXPECT_TRUE(big.finished) << big.Describe();
  EXPECT_GT(big.peakExtraKiB, 60 * 1024) << big.Describe();
  EXPECT_LT(quick.peakExtraKiB, 4 * 1024) << quick.Describe();
}

}  // namespace
}  // namespace testsupport
