/*
 * Exercises a SpillFile from outside: doubles go in through Append, Flush comes next and its
 * result is checked, and only then does Read fetch a run by first index and count. A failed Read
 * reports through the caller's string, a failed Flush through error().
 */
#include "core/spill_file.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace corvane {
namespace {

// Enough values to fill the buffer several times over, so that reads
// cross the places where it was written out.
TEST(SpillFileTest, ReadsBackAnyRunOfTheValuesAppended) {
  SpillFile spill;
  const uint64_t kValues = 200000;
  // Multiples of a quarter are exact in a double, so the check below can use plain equality.
  for (uint64_t k = 0; k < kValues; ++k) spill.Append(k * 0.5 - 7.25);
  EXPECT_EQ(kValues, spill.size());
  ASSERT_TRUE(spill.Flush()) << spill.error();
  struct Run {
    uint64_t first;
    uint64_t count;
  };
  for (const Run& run : {Run{0, 1}, Run{65535, 3}, Run{131000, 60000},
                         Run{kValues - 1, 1}, Run{5, 0}}) {
    std::vector<double> values;
    std::string error;
    ASSERT_TRUE(spill.Read(run.first, run.count, &values, &error)) << error;
    ASSERT_EQ(run.count, values.size());
    for (uint64_t k = 0; k < run.count; ++k) {
      EXPECT_EQ((run.first + k) * 0.5 - 7.25, values[k]) << run.first + k;
    }
  }
}

TEST(SpillFileTest, ReadPastTheEndFails) {
  SpillFile spill;
  spill.Append(1.0);
  spill.Append(2.0);
  ASSERT_TRUE(spill.Flush());
  std::vector<double> values;
  std::string error;
  EXPECT_FALSE(spill.Read(1, 2, &values, &error));
  EXPECT_EQ("Unable to read a temporary file: it ends too soon.", error);
}

TEST(SpillFileTest, UnwritableDirectoryFailsAtFlush) {
  const char* old = std::getenv("TMPDIR");
  // Copied because the setenv call below may invalidate the pointer getenv returned.
  const std::string saved = old != nullptr ? old : "";
  setenv("TMPDIR", "/nonexistent-dir", 1);
  SpillFile spill;
  // Restored before the first Append, yet the message must still name the bad directory, so the
  // directory has to be settled at construction.
  if (old != nullptr) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  spill.Append(1.0);
  EXPECT_FALSE(spill.Flush());
  EXPECT_EQ(
      "Unable to create a temporary file in /nonexistent-dir: No such file "
      "or directory.",
      spill.error());
}

}  // namespace
}  // namespace corvane
