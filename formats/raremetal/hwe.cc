#include "formats/raremetal/hwe.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <limits>
#include <new>
#include <vector>

namespace corvane {

namespace {

__extension__ typedef unsigned __int128 Uint128;

constexpr double kSmallestKept = std::numeric_limits<double>::min();

// Probabilities (not yet normalised) of the heterozygote counts that have the
// parity of the number of rare-allele copies, relative to the count `mid`.
// Only the stretch around `mid` down to the smallest normal double is kept.
// The probabilities fall ever faster away from the mode, so the stretch is a
// few dozen standard deviations wide and the work does not grow with the
// counts. Further out each value is too small to change the sum of
// probabilities (at least 1) and adds less than 2.3e-308 to a p-value; the
// values would also stop decreasing once subnormal, making a walk over them
// as long as the counts are large.
struct HetProbabilities {
  int64_t mid = 0;
  std::vector<double> below;  // P[mid - 2], P[mid - 4], ...
  std::vector<double> above;  // P[mid + 2], P[mid + 4], ...

  // P[n_het], 0 outside the kept stretch.
  double At(int64_t n_het) const {
    if (n_het == mid) return 1.0;
    if (n_het < mid) {
      const uint64_t k = static_cast<uint64_t>((mid - n_het) / 2 - 1);
      return k < below.size() ? below[k] : 0.0;
    }
    const uint64_t k = static_cast<uint64_t>((n_het - mid) / 2 - 1);
    return k < above.size() ? above[k] : 0.0;
  }
};

}  // namespace

double GetSnpHWE(int n_het, int n_ref, int n_alt) {
  if (n_het < 0 || n_ref < 0 || n_alt < 0) {
    std::cout << "ERROR in computing HWE: all counts should be positive. "
              << "n_het: " << n_het << ", n_ref: " << n_ref
              << ", n_alt: " << n_alt << std::endl;
    return -1.0;
  }
  // 64-bit sums: three 32-bit counts may exceed the 32-bit range together.
  const int64_t hom_common = std::max(n_ref, n_alt);
  const int64_t hom_rare = std::min(n_ref, n_alt);
  const int64_t rare_copies = 2 * hom_rare + n_het;
  const int64_t genotypes = n_het + hom_common + hom_rare;
  // No genotype at all: nothing to test.
  if (genotypes == 0) return 1.0;

  // The expected heterozygote count, moved to the parity of rare_copies so
  // that it is a reachable count. The product may pass 64 bits.
  const Uint128 product = static_cast<Uint128>(rare_copies) *
                          static_cast<Uint128>(2 * genotypes - rare_copies);
  int64_t mid = static_cast<int64_t>(product / (2 * genotypes));
  if ((mid % 2) != (rare_copies % 2)) ++mid;

  HetProbabilities probs;
  probs.mid = mid;
  double sum = 1.0;
  try {
    int64_t h = mid;
    int64_t r = (rare_copies - mid) / 2;
    int64_t c = genotypes - mid - r;
    double current = 1.0;
    while (h > 1) {
      current = current * h * (h - 1.0) / (4.0 * (r + 1.0) * (c + 1.0));
      if (current < kSmallestKept) break;
      probs.below.push_back(current);
      sum += current;
      ++r;
      ++c;
      h -= 2;
    }
    h = mid;
    r = (rare_copies - mid) / 2;
    c = genotypes - mid - r;
    current = 1.0;
    while (h <= rare_copies - 2) {
      current = current * 4.0 * r * c / ((h + 2.0) * (h + 1.0));
      if (current < kSmallestKept) break;
      probs.above.push_back(current);
      sum += current;
      --r;
      --c;
      h += 2;
    }
  } catch (const std::bad_alloc&) {
    std::cout << "ERROR in computing HWE: Unable to allocate array for "
              << "heterozygote "
              << " probabilities." << std::endl;
    return -1.0;
  }

  // Sum, in increasing heterozygote count, every normalised probability no
  // larger than that of the observed count.
  const double observed = probs.At(n_het) / sum;
  double p_value = 0.0;
  for (auto it = probs.below.rbegin(); it != probs.below.rend(); ++it) {
    const double p = *it / sum;
    if (p <= observed) p_value += p;
  }
  if (1.0 / sum <= observed) p_value += 1.0 / sum;
  for (double value : probs.above) {
    const double p = value / sum;
    if (p <= observed) p_value += p;
  }
  return std::min(p_value, 1.0);
}

}  // namespace corvane
