#include "formats/raremetal/hwe.h"

#include <string>

#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

TEST(HweTest, KnownPValues) {
  struct Case {
    int n_het;
    int n_ref;
    int n_alt;
    double expected;
    double tolerance;
  };
  const Case kCases[] = {
      {57, 14, 50, 0.842279756570793, 1e-15},
      {0, 5, 5, 0.0013639611163, 1e-12},
      {10, 0, 0, 0.0069064062872, 1e-12},
      // Counts of tens of thousands, where most heterozygote counts have
      // vanishing probability.
      {21000, 40000, 2500, 7.851282214987605e-05, 1e-18},
      {30000, 20000, 9000, 8.302985406709945e-39, 1e-52},
      {2000, 10000, 100, 1.0, 1e-15},
      // No copy of a rare allele, or a single genotype: nothing to test.
      {0, 10, 0, 1.0, 0.0},
      {1, 0, 0, 1.0, 0.0},
      {0, 0, 0, 1.0, 0.0},
  };
  for (const Case& c : kCases) {
    EXPECT_NEAR(c.expected, GetSnpHWE(c.n_het, c.n_ref, c.n_alt), c.tolerance)
        << c.n_het << "," << c.n_ref << "," << c.n_alt;
  }
}

TEST(HweTest, OrderOfHomozygoteCountsDoesNotMatter) {
  EXPECT_EQ(GetSnpHWE(57, 14, 50), GetSnpHWE(57, 50, 14));
  EXPECT_EQ(GetSnpHWE(3, 0, 7), GetSnpHWE(3, 7, 0));
}

TEST(HweTest, NegativeCountIsAnError) {
  corvane_testing::CaptureStdout capture;
  EXPECT_EQ(-1.0, GetSnpHWE(2, -1, 3));
  EXPECT_EQ(
      "ERROR in computing HWE: all counts should be positive. n_het: 2, "
      "n_ref: -1, n_alt: 3\n",
      capture.Text());
}

TEST(HweTest, LargeCountsGiveAProbability) {
  // Counts near the 32-bit limit must neither overflow nor exhaust memory.
  const int kMax = 2147483647;
  for (const double p : {GetSnpHWE(kMax, kMax, kMax), GetSnpHWE(kMax, 0, 0),
                         GetSnpHWE(0, kMax, kMax), GetSnpHWE(20000, 40000, 50)}) {
    EXPECT_GE(p, 0.0);
    EXPECT_LE(p, 1.0);
  }
}

}  // namespace
}  // namespace corvane
