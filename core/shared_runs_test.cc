#include "core/shared_runs.h"

#include <atomic>
#include <vector>

#include "gtest/gtest.h"

namespace corvane {
namespace {

// Runs cover the items once, in order, each reaching the run cost but the
// last; every run's result comes back with it, whichever thread did it.
TEST(SharedRunsTest, EveryItemOnceInRunsOfTheCostWithTheirResults) {
  std::vector<size_t> costs;
  for (size_t i = 0; i < 500; ++i) costs.push_back(i % 37 == 0 ? 5000 : i % 7);
  std::vector<std::atomic<int>> visits(costs.size());
  const std::vector<SharedRun> runs =
      ShareRuns(costs, 100, [&](size_t begin, size_t end, int thread) {
        EXPECT_TRUE(thread == 0 || thread == 1);
        for (size_t i = begin; i < end; ++i) ++visits[i];
        return begin % 3 != 0;
      });
  ASSERT_FALSE(runs.empty());
  size_t next = 0;
  for (size_t r = 0; r < runs.size(); ++r) {
    EXPECT_EQ(next, runs[r].begin);
    EXPECT_LT(runs[r].begin, runs[r].end);
    size_t cost = 0;
    for (size_t i = runs[r].begin; i < runs[r].end; ++i) cost += costs[i];
    EXPECT_EQ(cost, runs[r].cost);
    if (r + 1 < runs.size()) {
      EXPECT_GE(cost, 100u);
      EXPECT_LT(cost - costs[runs[r].end - 1], 100u);
    }
    EXPECT_EQ(runs[r].begin % 3 != 0, runs[r].succeeded);
    next = runs[r].end;
  }
  EXPECT_EQ(costs.size(), next);
  for (size_t i = 0; i < costs.size(); ++i) EXPECT_EQ(1, visits[i]) << i;
  EXPECT_FALSE(AllSucceeded(runs));  // the first run, at 0, failed
  EXPECT_TRUE(AllSucceeded({}));
}

TEST(SharedRunsTest, NoItemsNoRuns) {
  EXPECT_TRUE(ShareRuns({}, 100, [](size_t, size_t, int) { return true; })
                  .empty());
}

}  // namespace
}  // namespace corvane
