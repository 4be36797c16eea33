#include "core/gene_covariances.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <utility>

namespace corvane {

GeneCovariances::GeneCovariances(const std::vector<Position>& positions,
                                 const CovarianceMap& covariances)
    : positions_(positions),
      covariances_(covariances),
      n_(positions.size() <= kMaxGatheredGeneSize ? positions.size() : 0),
      values_(n_ * n_, 0.0),
      stored_(n_ * n_, 0) {
  std::vector<size_t> order(n_);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return positions[a] < positions[b];
  });
  Position lowest;
  lowest.chr = static_cast<Chromosome>(std::numeric_limits<int32_t>::min());
  for (size_t i = 0; i < n_; ++i) {
    const Position& row = positions[i];
    auto entry = covariances.lower_bound(std::make_pair(row, lowest));
    // Both the stored columns of this row and the gene's sorted positions
    // ascend, so one merge pass pairs them; a position listed twice in the
    // gene takes the same entry twice.
    size_t k = 0;
    while (k < n_ && entry != covariances.end() && entry->first.first == row) {
      const Position& column = positions[order[k]];
      if (entry->first.second < column) {
        ++entry;
      } else if (column < entry->first.second) {
        ++k;
      } else {
        values_[i * n_ + order[k]] = entry->second;
        stored_[i * n_ + order[k]] = 1;
        ++k;
      }
    }
  }
}

bool GeneCovariances::Get(size_t i, size_t j, double* value) const {
  if (n_ > 0) {
    const bool same_position = positions_[i] == positions_[j];
    const size_t forward = i * n_ + j;
    const size_t backward = j * n_ + i;
    if (stored_[forward]) {
      // Compared exactly, as LookupCovariance does: a NaN differs. A
      // conflict is left to LookupCovariance, which explains it.
      if (same_position || !stored_[backward] ||
          values_[forward] == values_[backward]) {
        *value = values_[forward];
        return true;
      }
    } else if (!same_position && stored_[backward]) {
      *value = values_[backward];
      return true;
    }
  }
  return LookupCovariance(positions_[i], positions_[j], covariances_, value);
}

}  // namespace corvane
