/*
 * Checks that a run on several threads gives what one thread gives: the same values in the same
 * order, the same printed text and the same result. Small lambdas serve as source, work and
 * consume, and the tests judge a run by the counters these update. A counter that one thread may
 * read while another writes it is atomic; one touched only in consume is plain, because consume
 * runs on the calling thread, and so is one used by the source alone, because its calls do not
 * overlap.
 */
#include "core/executor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/test_support.h"

namespace corvane {
namespace {

// A toy format: unit i outputs i * i and says "unit i" when i is a multiple
// of ten; the unit `fail_at` fails after producing its value.
struct Toy {
  size_t count = 0;
  // No index in these runs reaches SIZE_MAX, so the default means that no unit fails.
  size_t fail_at = SIZE_MAX;
  size_t consume_refuses = SIZE_MAX;
};

struct ToyRun {
  bool ok = false;
  std::vector<size_t> consumed;
  std::string printed;
};

ToyRun RunToy(const Toy& toy, int threads) {
  ToyRun result;
  corvane_testing::CaptureStdout capture;
  Executor executor(threads);
  result.ok = executor.ForEach<size_t>(
      toy.count,
      [&](size_t i) {
        Outcome<size_t> outcome;
        outcome.value = i * i;
        // Uneven work, so that on several threads later units often finish
        // before earlier ones.
        volatile size_t spin = 0;
        // Unit 6 does 120000 rounds and unit 7 none, so on several threads unit 7 can overtake it;
        // volatile keeps the loop from being optimized away.
        for (size_t k = 0; k < (i % 7) * 20000; ++k) spin = spin + k;
        if (i % 10 == 0) outcome.messages = "unit " + std::to_string(i) + "\n";
        if (i == toy.fail_at) {
          outcome.ok = false;
          // Appended, not assigned: with fail_at 0 the unit prints both its "unit 0" line and the
          // error.
          outcome.messages += "ERROR at unit " + std::to_string(i) + "\n";
        }
        return outcome;
      },
      [&](size_t&& value) {
        result.consumed.push_back(value);
        // The value is recorded before the check, so the size is at least 1 and the subtraction
        // cannot wrap. A refusal at 120 leaves 121 values, those of units 0 to 120.
        if (result.consumed.size() - 1 == toy.consume_refuses) {
          std::cout << "ERROR consuming\n";
          return false;
        }
        return true;
      });
  result.printed = capture.Text();
  return result;
}

TEST(ExecutorTest, EveryThreadCountPrintsAndConsumesAsOneThreadDoes) {
  const Toy kCases[] = {
      {500, SIZE_MAX, SIZE_MAX},  // all succeed
      {500, 0, SIZE_MAX},         // the first unit fails
      {500, 237, SIZE_MAX},       // a unit in the middle fails
      {500, 499, SIZE_MAX},       // the last unit fails
      {500, SIZE_MAX, 120},       // the consumer stops the run
      {0, SIZE_MAX, SIZE_MAX},    // no units at all
  };
  for (const Toy& toy : kCases) {
    const ToyRun one = RunToy(toy, 1);
    for (int threads : {2, 3, 8}) {
      const ToyRun many = RunToy(toy, threads);
      EXPECT_EQ(one.ok, many.ok) << toy.fail_at << " " << threads;
      EXPECT_EQ(one.consumed, many.consumed) << toy.fail_at << " " << threads;
      EXPECT_EQ(one.printed, many.printed) << toy.fail_at << " " << threads;
    }
  }
  // What one thread does, spelled out for the failure in the middle.
  const ToyRun failed = RunToy({500, 237, SIZE_MAX}, 1);
  EXPECT_FALSE(failed.ok);
  ASSERT_EQ(238u, failed.consumed.size());  // the failing unit's value too
  EXPECT_EQ(237u * 237u, failed.consumed.back());
  EXPECT_EQ(0u, failed.printed.find("unit 0\nunit 10\n"));
  // Units 231 to 236 print nothing, so the two lines must be adjacent.
  EXPECT_NE(std::string::npos,
            failed.printed.find("unit 230\nERROR at unit 237\n"));
  EXPECT_EQ(std::string::npos, failed.printed.find("unit 240"));
}

TEST(ExecutorTest, SourceIsPulledInOrderAndNeverFarAheadOfTheConsumer) {
  for (int threads : {1, 2, 4}) {
    Executor executor(threads);
    std::atomic<size_t> pulled{0};
    size_t consumed = 0;
    size_t furthest_ahead = 0;
    std::atomic<bool> pulled_concurrently{false};
    std::atomic<int> pulling{0};
    // Declared as std::function rather than auto so that InOrder can deduce Unit and Output from
    // its arguments; a bare lambda would not match its parameters.
    const std::function<Pull(size_t*, std::string*)> source =
        [&](size_t* unit, std::string*) {
          // The increment yields the count before it, so anything but 0 means that another pull
          // has not finished.
          if (pulling++ != 0) pulled_concurrently = true;
          Pull result = Pull::kEnd;
          // The test and the increment are separate steps, so the count stops at 1000 only because
          // pulls do not overlap.
          if (pulled < 1000) {
            *unit = pulled++;
            result = Pull::kUnit;
          }
          --pulling;
          return result;
        };
    const std::function<Outcome<size_t>(size_t&)> work = [](size_t& unit) {
      Outcome<size_t> outcome;
      outcome.value = unit;
      return outcome;
    };
    const std::function<bool(size_t&&)> consume = [&](size_t&& value) {
      EXPECT_EQ(consumed, value);
      ++consumed;
      // Taken after the increment, so the unit in hand no longer counts as ahead. The limit
      // checked below is 16 on one thread and 64 on four.
      furthest_ahead = std::max(furthest_ahead, pulled - consumed);
      return true;
    };
    EXPECT_TRUE(executor.InOrder(source, work, consume));
    EXPECT_EQ(1000u, consumed);
    EXPECT_LE(furthest_ahead, executor.window()) << threads;
    EXPECT_FALSE(pulled_concurrently) << threads;
  }
}

TEST(ExecutorTest, UnitsThatTellTheirCellsAreHeldWithinTheBound) {
  // Units 0-99 are small; every tenth is large enough to fill half the
  // bound by itself, so at most two large ones, or one large one and the
  // small ones pulled before it filled the bound, are ever in flight.
  for (int threads : {1, 2, 4}) {
    Executor executor(threads);
    // On one thread this is 16 * 65536 = 1048576 cells, so a large unit has 524288 and two of them
    // reach the bound exactly.
    const size_t bound = Executor::kCellsInFlightPerThread * threads;
    const auto cells_of = [bound](size_t unit) {
      return unit % 10 == 0 ? bound / 2 : size_t{1000};
    };
    std::vector<size_t> cells_when_pulled(100);
    std::atomic<size_t> consumed_cells{0};
    std::atomic<size_t> pulled_cells{0};
    size_t next = 0;
    const std::function<Pull(size_t*, std::string*)> source =
        [&](size_t* unit, std::string*) {
          if (next == 100) return Pull::kEnd;
          // Read before this unit's own cells are added, so it holds what was in flight when the
          // pull was allowed.
          cells_when_pulled[next] = pulled_cells - consumed_cells;
          pulled_cells += cells_of(next);
          *unit = next++;
          return Pull::kUnit;
        };
    const std::function<Outcome<size_t>(size_t&)> work = [](size_t& unit) {
      Outcome<size_t> outcome;
      outcome.value = unit;
      return outcome;
    };
    const std::function<bool(size_t &&)> consume = [&](size_t&& unit) {
      consumed_cells += cells_of(unit);
      return true;
    };
    const std::function<size_t(const size_t&)> cells = cells_of;
    EXPECT_TRUE(executor.InOrder(source, work, consume, cells));
    for (size_t unit = 0; unit < 100; ++unit) {
      // Strictly below, because a total equal to the bound already holds back the next pull.
      EXPECT_LT(cells_when_pulled[unit], bound) << threads << " " << unit;
    }
  }
}

TEST(ExecutorTest, FailingSourcePrintsAfterEveryEarlierUnit) {
  for (int threads : {1, 2}) {
    corvane_testing::CaptureStdout capture;
    Executor executor(threads);
    size_t next = 0;
    const std::function<Pull(int*, std::string*)> source =
        [&](int* unit, std::string* message) {
          if (next == 50) {
            *message = "ERROR in the source\n";
            return Pull::kFailed;
          }
          *unit = static_cast<int>(next++);
          return Pull::kUnit;
        };
    const std::function<Outcome<int>(int&)> work = [](int& unit) {
      Outcome<int> outcome;
      outcome.value = unit;
      // The warning belongs to the last good unit, so the captured text shows whether the source's
      // message waited for it.
      if (unit == 49) outcome.messages = "WARNING last unit\n";
      return outcome;
    };
    int consumed = 0;
    const std::function<bool(int&&)> consume = [&](int&&) {
      ++consumed;
      return true;
    };
    EXPECT_FALSE(executor.InOrder(source, work, consume));
    EXPECT_EQ(50, consumed);
    EXPECT_EQ("WARNING last unit\nERROR in the source\n", capture.Text());
  }
}

TEST(ExecutorTest, ExceptionOfAUnitReachesTheCaller) {
  for (int threads : {1, 2}) {
    Executor executor(threads);
    int consumed = 0;
    EXPECT_THROW(executor.ForEach<int>(
                     100,
                     [](size_t i) {
                       // Thrown instead of returned as a failed outcome, so unit 60 has no value
                       // to hand over.
                       if (i == 60) throw std::runtime_error("unit 60");
                       return Outcome<int>();
                     },
                     [&](int&&) {
                       ++consumed;
                       return true;
                     }),
                 std::runtime_error);
    // Units 0 to 59 are still consumed, even when a second thread reaches unit 60 before their
    // turn.
    EXPECT_EQ(60, consumed);
    // The executor serves another run afterwards.
    EXPECT_TRUE(executor.ForEach<int>(
        10, [](size_t) { return Outcome<int>(); },
        [](int&&) { return true; }));
  }
}

TEST(ExecutorTest, RunThreadsDefaultsToTheMachineWithinTheUsefulMost) {
  SetRunThreads(0);
  EXPECT_GE(RunThreads(), 1);
  EXPECT_LE(RunThreads(), Executor::kMaxUsefulThreads);
  SetRunThreads(3);
  EXPECT_EQ(3, RunThreads());
  EXPECT_EQ(3, Executor().threads());
  // The setting is shared by the whole process, so the default is restored for whatever runs next.
  SetRunThreads(0);
}

}  // namespace
}  // namespace corvane
