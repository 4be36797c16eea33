#include "core/helper_thread.h"

#include <vector>

#include "gtest/gtest.h"

namespace corvane {
namespace {

// Each job's results are visible once Wait returns, job after job, and the
// thread ends cleanly whether or not a job is still running.
TEST(HelperThreadTest, RunsJobsOneAfterAnotherBesideTheCaller) {
  std::vector<long> sums(50, 0);
  {
    HelperThread helper;
    for (size_t job = 0; job < sums.size(); ++job) {
      long mine = 0;
      helper.Start([&sums, job] {
        for (long k = 0; k <= static_cast<long>(job) * 1000; ++k) {
          sums[job] += k;
        }
      });
      for (long k = 0; k < 1000; ++k) mine += k;
      helper.Wait();
      const long n = static_cast<long>(job) * 1000;
      EXPECT_EQ(sums[job], n * (n + 1) / 2) << job;
      EXPECT_EQ(mine, 999L * 1000 / 2);
    }
    helper.Start([&sums] { sums[0] = -1; });
  }  // destroyed with the last job started but not waited for
  EXPECT_EQ(sums[0], -1);
}

}  // namespace
}  // namespace corvane
