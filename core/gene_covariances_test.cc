#include "core/gene_covariances.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

bool SameValue(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// Every cell answers exactly as a lookup in the map does, gathered or (for
// a gene too large to gather) not: Get with the value, success and printed
// error, TryGet with the value and success, printing nothing, and
// Conflicting when both orientations differ.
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
      {"zero and minus zero both ways, NaN paired with itself",
       {{{At(10), At(10)}, kNan},
        {{At(20), At(20)}, -0.0},
        {{At(10), At(20)}, 0.0},
        {{At(20), At(10)}, -0.0},
        {{At(30), At(20)}, -0.0},
        {{At(20), At(30)}, 0.0}}},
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
    for (const size_t max_gathered : {size_t{4}, size_t{0}}) {
      const GeneCovariances gathered(positions, c.covariances, max_gathered);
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
          double quiet = -7.0;
          std::string quiet_text;
          bool quiet_ok;
          {
            CaptureStdout capture;
            quiet_ok = gathered.TryGet(i, j, &quiet);
            quiet_text = capture.Text();
          }
          const std::string where =
              std::string(c.name) + " at " + std::to_string(i) + "," +
              std::to_string(j) + (max_gathered == 0 ? " ungathered" : "");
          EXPECT_EQ(expected_ok, actual_ok) << where;
          EXPECT_EQ(expected_text, actual_text) << where;
          EXPECT_EQ(expected_ok, quiet_ok) << where;
          EXPECT_EQ("", quiet_text) << where;
          const double* forward =
              c.covariances.Find(positions[i], positions[j]);
          const double* backward =
              c.covariances.Find(positions[j], positions[i]);
          EXPECT_EQ(positions[i] != positions[j] && forward != nullptr &&
                        backward != nullptr && !(*forward == *backward),
                    gathered.Conflicting(i, j))
              << where;
          if (expected_ok) {
            // The very value stored: a NaN, and 0 apart from -0.
            EXPECT_TRUE(SameValue(expected, actual)) << where;
            EXPECT_TRUE(SameValue(expected, quiet)) << where;
          }
        }
      }
    }
  }
}

// Gathering a band of rows answers every cell of the band as gathering the
// whole gene does, for bands at the start, in the middle, at the end, of
// one row and of all rows. The gene is wider than a settling tile and lists
// positions out of order and one twice; its pairs are stored one way, both
// ways alike, both ways differently, or not.
TEST(GeneCovariancesTest, BandOfRowsMatchesWholeGene) {
  constexpr size_t kSize = 200;
  std::vector<Position> positions;
  for (size_t k = 0; k < kSize; ++k) {
    positions.push_back(At(1 + (k * 37) % kSize * 10));
  }
  positions[150] = positions[3];
  CovarianceMap covariances;
  for (size_t a = 0; a < kSize; ++a) {
    for (size_t b = 0; b < kSize; ++b) {
      const double value = static_cast<double>(a * kSize + b) / 7.0;
      switch ((a * 31 + b * 17) % 5) {
        case 0:  // one way
          if (a <= b) covariances.Insert(At(a * 10 + 1), At(b * 10 + 1), value);
          break;
        case 1:  // both ways alike
          covariances.Insert(At(a * 10 + 1), At(b * 10 + 1),
                             static_cast<double>(std::min(a, b)));
          break;
        case 2:  // both ways, different
          covariances.Insert(At(a * 10 + 1), At(b * 10 + 1), value);
          break;
        default:  // not stored
          break;
      }
    }
  }
  const GeneCovariances whole(positions, covariances);
  const GeneIndex index(positions, covariances);
  const GeneRows kBands[] = {{0, 64},   {64, 65},  {65, 150},
                             {150, 151}, {3, 4},  {151, kSize},
                             {0, kSize}};
  for (const size_t max_gathered : {kSize, size_t{0}}) {
    for (const GeneRows& rows : kBands) {
      const GeneCovariances band(positions, covariances, index, rows,
                                 max_gathered);
      for (size_t i = rows.first; i < rows.last; ++i) {
        for (size_t j = 0; j < kSize; ++j) {
          const std::string where =
              std::to_string(rows.first) + "-" + std::to_string(rows.last) +
              " at " + std::to_string(i) + "," + std::to_string(j) +
              (max_gathered == 0 ? " ungathered" : "");
          double expected = -7.0;
          double actual = -7.0;
          ASSERT_EQ(whole.TryGet(i, j, &expected), band.TryGet(i, j, &actual))
              << where;
          ASSERT_TRUE(SameValue(expected, actual)) << where;
          ASSERT_EQ(whole.Conflicting(i, j), band.Conflicting(i, j)) << where;
        }
      }
    }
  }
}

}  // namespace
}  // namespace corvane
