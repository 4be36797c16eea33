// The one place where Corvane runs work on more than one thread. A format's
// reader or writer is written once, as a function of one unit (a block of
// lines, a gene, an .MSSD block) that returns the unit's result or its
// failure; the executor runs the units on the calling thread or on a small
// pool, hands the results over in unit order on the calling thread, and
// stops at the first failure in unit order. What it prints is what the same
// units run one after another on one thread would print, byte for byte.
// The executor alone holds the thread count and every queue and chunk size.

#ifndef CORVANE_CORE_EXECUTOR_H_
#define CORVANE_CORE_EXECUTOR_H_

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

// The threads a run uses: set once from the command line before any work
// starts. 0 (or never set) means the default: what the machine has, at most
// kMaxUsefulThreads.
void SetRunThreads(int threads);
int RunThreads();

// A unit's result: its output, or its failure. `messages` is the text the
// unit prints, warnings on success and its error lines on failure, exactly
// as a run on one thread prints it. On failure `value` holds what the unit
// produced before the fault, which is still handed over.
template <typename T>
struct Outcome {
  T value{};
  bool ok = true;
  std::string messages;
};

// What a source of units says when asked for the next one.
enum class Pull { kUnit, kEnd, kFailed };

class Executor {
 public:
  // Work sizes shared by every format: a unit of text is about this many
  // lines, a unit of covariances about this many cells. A text unit's
  // rows, once converted, take ten times its bytes or more (a MASS
  // covariance of a dozen characters becomes a cell of 64 bytes), and
  // every unit in flight holds them.
  static constexpr size_t kLinesPerUnit = 4096;
  static constexpr size_t kBytesPerUnit = size_t{1} << 18;
  static constexpr size_t kCellsPerUnit = size_t{1} << 16;
  // More threads than this have not been seen to help: the results are
  // handed over on one thread.
  static constexpr int kMaxUsefulThreads = 4;
  // Units pulled but not yet handed over, per thread: enough that a unit
  // ten times the size of its neighbours does not leave a thread idle.
  static constexpr size_t kUnitsInFlightPerThread = 16;
  // Cells of the units in flight, per thread, in a run whose units tell
  // their cells: no unit is pulled while those in flight hold this many or
  // more, so a run of genes of thousands of variants each, every one a
  // unit far above kCellsPerUnit, is not held all at once.
  static constexpr size_t kCellsInFlightPerThread =
      kUnitsInFlightPerThread * kCellsPerUnit;
  // Memory blocks a helper thread makes ready ahead of a reader that fills
  // them (see PrefaultedBlocks).
  static constexpr size_t kBlocksPrefaultedAhead = 4;

  // Runs on RunThreads() threads.
  Executor();
  // Runs on `threads` threads (at least 1); 1 starts no thread at all.
  explicit Executor(int threads);
  ~Executor();
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  int threads() const { return threads_; }

  // Pulls units from `source` (one call at a time, in order, on any thread
  // of the executor), runs `work` on each (on any thread) and hands each
  // outcome to `consume` on the calling thread in unit order, after
  // printing its messages. Stops at the first unit in order whose work
  // failed (its messages printed, its partial value consumed), whose
  // `consume` returned false, or at a source that failed (its message
  // printed after every earlier unit's); returns whether every unit
  // succeeded. An exception thrown by a unit's work or by the source is
  // rethrown on the calling thread when that unit's turn comes.
  //   source:  Pull(Unit* unit, std::string* message)
  //   work:    Outcome<Output>(Unit& unit)
  //   consume: bool(Output&& value)
  //   cells:   size_t(const Unit& unit), when given: the unit's cells, for
  //            the bound of kCellsInFlightPerThread
  template <typename Unit, typename Output>
  bool InOrder(const std::function<Pull(Unit*, std::string*)>& source,
               const std::function<Outcome<Output>(Unit&)>& work,
               const std::function<bool(Output&&)>& consume,
               const std::function<size_t(const Unit&)>& cells = {});

  // InOrder over units 0 to count - 1.
  template <typename Output>
  bool ForEach(size_t count, const std::function<Outcome<Output>(size_t)>& work,
               const std::function<bool(Output&&)>& consume);

  // Units in flight at once.
  size_t window() const { return kUnitsInFlightPerThread * threads_; }

  // The type-free part of a run: unit k's storage is slot k % window().
  struct Steps {
    std::function<Pull(size_t k, std::string* message)> pull;
    std::function<void(size_t k)> work;
    // Prints unit k's messages and consumes it; false stops the run.
    std::function<bool(size_t k)> deliver;
    // When set, unit k's cells, once pulled.
    std::function<size_t(size_t k)> cells;
  };
  bool Run(const Steps& steps);

 private:
  class Pool;
  int threads_;
  std::unique_ptr<Pool> pool_;  // null on one thread
};

// Prints `text` on standard output as a run on one thread would have.
void PrintMessages(const std::string& text);

template <typename Unit, typename Output>
bool Executor::InOrder(const std::function<Pull(Unit*, std::string*)>& source,
                       const std::function<Outcome<Output>(Unit&)>& work,
                       const std::function<bool(Output&&)>& consume,
                       const std::function<size_t(const Unit&)>& cells) {
  struct Slot {
    Unit unit{};
    Outcome<Output> outcome;
  };
  std::vector<Slot> slots(window());
  Steps steps;
  steps.pull = [&](size_t k, std::string* message) {
    Slot& slot = slots[k % slots.size()];
    slot.unit = Unit();
    return source(&slot.unit, message);
  };
  steps.work = [&](size_t k) {
    Slot& slot = slots[k % slots.size()];
    slot.outcome = work(slot.unit);
  };
  steps.deliver = [&](size_t k) {
    Slot& slot = slots[k % slots.size()];
    Outcome<Output> outcome = std::move(slot.outcome);
    slot = Slot();
    PrintMessages(outcome.messages);
    const bool consumed = consume(std::move(outcome.value));
    return outcome.ok && consumed;
  };
  if (cells) {
    steps.cells = [&](size_t k) { return cells(slots[k % slots.size()].unit); };
  }
  return Run(steps);
}

template <typename Output>
bool Executor::ForEach(size_t count,
                       const std::function<Outcome<Output>(size_t)>& work,
                       const std::function<bool(Output&&)>& consume) {
  size_t next = 0;
  const std::function<Pull(size_t*, std::string*)> source =
      [&](size_t* unit, std::string*) {
        if (next == count) return Pull::kEnd;
        *unit = next++;
        return Pull::kUnit;
      };
  const std::function<Outcome<Output>(size_t&)> run_unit =
      [&](size_t& unit) { return work(unit); };
  return InOrder<size_t, Output>(source, run_unit, consume);
}

}  // namespace corvane

#endif  // CORVANE_CORE_EXECUTOR_H_
