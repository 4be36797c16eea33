#include "core/gene_covariances.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace corvane {

GeneCovariances::GeneCovariances(const std::vector<Position>& positions,
                                 const CovarianceMap& covariances,
                                 size_t max_gathered_size)
    : positions_(positions),
      covariances_(covariances),
      n_(positions.size() <= max_gathered_size ? positions.size() : 0),
      values_(n_ * n_, 0.0),
      stored_(n_ * n_, 0) {
  std::vector<size_t> order(n_);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return positions[a] < positions[b];
  });
  for (size_t i = 0; i < n_; ++i) {
    const CovarianceMap::Row* cells = covariances.FindRow(positions[i]);
    if (cells == nullptr) continue;
    // Both the stored columns of this row and the gene's sorted positions
    // ascend, so one merge pass pairs them; a position listed twice in the
    // gene takes the same cell twice.
    auto cell = cells->begin();
    size_t k = 0;
    while (k < n_ && cell != cells->end()) {
      const Position& column = positions[order[k]];
      if (cell->second < column) {
        ++cell;
      } else if (column < cell->second) {
        ++k;
      } else {
        values_[i * n_ + order[k]] = cell->value;
        stored_[i * n_ + order[k]] = 1;
        ++k;
      }
    }
  }
}

bool GeneCovariances::Get(size_t i, size_t j, double* value) const {
  // Where the quiet lookup fails, LookupCovariance fails too, and explains
  // a conflict.
  if (TryGet(i, j, value)) return true;
  return LookupCovariance(positions_[i], positions_[j], covariances_, value);
}

bool GeneCovariances::TryGet(size_t i, size_t j, double* value) const {
  const double* forward = Stored(i, j);
  const double* backward =
      positions_[i] == positions_[j] ? nullptr : Stored(j, i);
  // Compared exactly, as LookupCovariance does: a NaN differs.
  if (forward != nullptr && backward != nullptr && !(*forward == *backward)) {
    return false;
  }
  const double* stored = forward != nullptr ? forward : backward;
  if (stored == nullptr) return false;
  *value = *stored;
  return true;
}

bool GeneCovariances::Conflicting(size_t i, size_t j) const {
  if (positions_[i] == positions_[j]) return false;
  const double* forward = Stored(i, j);
  const double* backward = Stored(j, i);
  return forward != nullptr && backward != nullptr && !(*forward == *backward);
}

const double* GeneCovariances::Stored(size_t i, size_t j) const {
  // A gene too large to gather is looked up in the map.
  if (n_ == 0) return covariances_.Find(positions_[i], positions_[j]);
  const size_t cell = i * n_ + j;
  return stored_[cell] ? &values_[cell] : nullptr;
}

}  // namespace corvane
