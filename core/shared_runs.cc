/*
 * Cuts the items into consecutive runs by cost, then lets two threads draw runs from one atomic
 * counter over a costliest-first order. Each run is drawn once, so its result needs no lock.
 */
#include "core/shared_runs.h"

#include <algorithm>
#include <atomic>
#include <numeric>

#include "core/helper_thread.h"

namespace corvane {

std::vector<SharedRun> ShareRuns(
    const std::vector<size_t>& costs, size_t run_cost,
    const std::function<bool(size_t begin, size_t end, int thread)>& work) {
  std::vector<SharedRun> runs;
  SharedRun run;
  for (size_t item = 0; item < costs.size(); ++item) {
    run.cost += costs[item];
    run.end = item + 1;
    // With a run cost of 100, items costing 60, 50 and 30 give a run of 110 and a last run of 30.
    if (run.cost >= run_cost) {
      runs.push_back(run);
      run = SharedRun();
      run.begin = item + 1;
      run.end = item + 1;
    }
  }
  if (run.end > run.begin) runs.push_back(run);

  std::vector<size_t> costliest_first(runs.size());
  std::iota(costliest_first.begin(), costliest_first.end(), 0);
  // Sorts indices, not the runs, which must stay in item order for the caller.
  std::stable_sort(
      costliest_first.begin(), costliest_first.end(),
      [&](size_t a, size_t b) { return runs[a].cost > runs[b].cost; });
  std::atomic<size_t> next{0};
  const auto take_runs = [&](int thread) {
    for (size_t k = next++; k < costliest_first.size(); k = next++) {
      SharedRun& taken = runs[costliest_first[k]];
      taken.succeeded = work(taken.begin, taken.end, thread);
    }
  };
  HelperThread helper;
  helper.Start([&] { take_runs(1); });
  take_runs(0);
  helper.Wait();
  return runs;
}

bool AllSucceeded(const std::vector<SharedRun>& runs) {
  return std::all_of(runs.begin(), runs.end(),
                     [](const SharedRun& run) { return run.succeeded; });
}

}  // namespace corvane
