// Work over many items of very different sizes (genes of one to thousands
// of variants) shared by this thread and a helper. Consecutive items are
// grouped in runs of about a given cost, and each thread takes the costliest
// run left until none is, so that a gene of thousands of variants starts
// early and the two threads finish together.

#ifndef CORVANE_CORE_SHARED_RUNS_H_
#define CORVANE_CORE_SHARED_RUNS_H_

#include <cstddef>
#include <functional>
#include <vector>

namespace corvane {

// Items [begin, end) and whether the work on them succeeded.
struct SharedRun {
  size_t begin = 0;
  size_t end = 0;
  size_t cost = 0;
  bool succeeded = false;
};

// Calls work(begin, end, thread) for every run of the items whose costs are
// given, thread being 0 for this thread and 1 for the helper; a run's work
// must touch only what belongs to its items or to its thread. Returns the
// runs in item order with their results.
std::vector<SharedRun> ShareRuns(
    const std::vector<size_t>& costs, size_t run_cost,
    const std::function<bool(size_t begin, size_t end, int thread)>& work);

// Whether the work on every run succeeded.
bool AllSucceeded(const std::vector<SharedRun>& runs);

}  // namespace corvane

#endif  // CORVANE_CORE_SHARED_RUNS_H_
