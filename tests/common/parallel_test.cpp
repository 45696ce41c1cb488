#include "common/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/bounded_child.h"

namespace {

// Every index runs exactly once, whatever the count against the threads.
TEST(ParallelForTest, RunsEachIndexOnce) {
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
    std::vector<std::atomic<int>> runs(count);
    common::ParallelFor(count, [&](std::size_t i) { runs[i].fetch_add(1); });
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << "count " << count << " index " << i;
  }
}

TEST(ParallelForTest, FirstExceptionIsRethrownAfterTheOthersRan) {
  std::atomic<int> ran{0};
  EXPECT_THROW(common::ParallelFor(64,
                                   [&](std::size_t i) {
                                     ran.fetch_add(1);
                                     if (i % 16 == 5) throw std::runtime_error("tile");
                                   }),
               std::runtime_error);
  EXPECT_EQ(ran.load(), 64);
}

// A work item that spreads work of its own, and two callers at once, must
// neither deadlock nor lose an item.
TEST(ParallelForTest, NestedAndConcurrentCallersFinish) {
  const testsupport::ChildCost cost = testsupport::RunInChild(
      [] {
        std::atomic<int> total{0};
        auto spread = [&] {
          for (int round = 0; round < 50; ++round) {
            common::ParallelFor(8, [&](std::size_t) { common::ParallelFor(4, [&](std::size_t) { total.fetch_add(1); }); });
          }
        };
        std::thread other(spread);
        spread();
        other.join();
        return total.load() == 2 * 50 * 8 * 4 ? 0 : 1;
      },
      20.0);
  EXPECT_TRUE(cost.finished) << cost.Describe();
}

// A child forked after the pool started has none of its threads.
TEST(ParallelForTest, WorksInAChildForkedAfterThePoolStarted) {
  std::atomic<int> warm{0};
  common::ParallelFor(16, [&](std::size_t) { warm.fetch_add(1); });
  const testsupport::ChildCost cost = testsupport::RunInChild(
      [] {
        std::atomic<int> n{0};
        common::ParallelFor(100, [&](std::size_t) { n.fetch_add(1); });
        return n.load() == 100 ? 0 : 1;
      },
      10.0);
  EXPECT_TRUE(cost.finished) << cost.Describe();
  EXPECT_GE(common::ParallelWorkers(), 1);
}

}  // namespace
