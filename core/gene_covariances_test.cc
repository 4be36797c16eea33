#include "core/gene_covariances.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_testing::CaptureStdout;

Position At(uint64_t pos) {
  Position p;
  p.chr = static_cast<Chromosome>(1);
  p.pos = pos;
  return p;
}

// Every cell of the gathered matrix answers exactly as a lookup in the map
// does: value, success and printed error.
TEST(GeneCovariancesTest, GetAgreesWithLookupCovariance) {
  const double kNan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    CovarianceMap covariances;
  };
  const Case kCases[] = {
      {"every pair one way",
       {{{At(10), At(10)}, 1.0},
        {{At(20), At(20)}, 2.0},
        {{At(30), At(30)}, 3.0},
        {{At(10), At(20)}, 0.5},
        {{At(30), At(10)}, 0.25},
        {{At(20), At(30)}, 0.75}}},
      {"pairs both ways, equal or different",
       {{{At(10), At(10)}, 1.0},
        {{At(20), At(20)}, 2.0},
        {{At(30), At(30)}, 3.0},
        {{At(10), At(20)}, 0.5},
        {{At(20), At(10)}, 0.5},
        {{At(10), At(30)}, 0.25},
        {{At(30), At(10)}, -0.25},
        {{At(20), At(30)}, kNan},
        {{At(30), At(20)}, kNan}}},
      {"missing pairs and entries of other positions",
       {{{At(5), At(10)}, 9.0},
        {{At(10), At(10)}, 1.0},
        {{At(10), At(15)}, 9.0},
        {{At(20), At(10)}, 0.5},
        {{At(30), At(35)}, 9.0}}},
  };
  // Unsorted, with one position listed twice.
  const std::vector<Position> positions = {At(30), At(10), At(20), At(10)};
  for (const Case& c : kCases) {
    const GeneCovariances gathered(positions, c.covariances);
    for (size_t i = 0; i < positions.size(); ++i) {
      for (size_t j = 0; j < positions.size(); ++j) {
        double expected = -7.0;
        double actual = -7.0;
        std::string expected_text;
        std::string actual_text;
        bool expected_ok;
        bool actual_ok;
        {
          CaptureStdout capture;
          expected_ok = LookupCovariance(positions[i], positions[j],
                                         c.covariances, &expected);
          expected_text = capture.Text();
        }
        {
          CaptureStdout capture;
          actual_ok = gathered.Get(i, j, &actual);
          actual_text = capture.Text();
        }
        const std::string where = std::string(c.name) + " at " +
                                  std::to_string(i) + "," + std::to_string(j);
        EXPECT_EQ(expected_ok, actual_ok) << where;
        EXPECT_EQ(expected_text, actual_text) << where;
        if (expected_ok) {
          EXPECT_TRUE(expected == actual ||
                      (std::isnan(expected) && std::isnan(actual)))
              << where;
        }
      }
    }
  }
}

}  // namespace
}  // namespace corvane
