#include "core/gene_covariances.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace corvane {

namespace {

void ShareNothing(const std::vector<size_t>& costs,
                  const std::function<void(size_t, size_t)>& work) {
  work(0, costs.size());
}

}  // namespace

GeneCovariances::GeneCovariances(const std::vector<Position>& positions,
                                 const CovarianceMap& covariances,
                                 size_t max_gathered_size)
    : GeneCovariances(positions, covariances, ShareNothing,
                      max_gathered_size) {}

GeneCovariances::GeneCovariances(const std::vector<Position>& positions,
                                 const CovarianceMap& covariances,
                                 const ShareItems& share,
                                 size_t max_gathered_size)
    : positions_(positions),
      covariances_(covariances),
      n_(positions.size() <= max_gathered_size ? positions.size() : 0),
      values_(new double[n_ * n_]),
      states_(new State[n_ * n_]) {
  if (n_ == 0) return;
  std::vector<size_t> order(n_);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return positions[a] < positions[b];
  });
  // A row's stored cells are about the positions after it; a band's pairs
  // are those of its rows with every later row.
  std::vector<size_t> costs(n_);
  for (size_t i = 0; i < n_; ++i) costs[i] = n_ - i;
  share(costs,
        [&](size_t begin, size_t end) { GatherRows(order, begin, end); });
  costs.resize((n_ + kBand - 1) / kBand);
  for (size_t band = 0; band < costs.size(); ++band) {
    costs[band] = (n_ - band * kBand) * kBand;
  }
  share(costs, [&](size_t begin, size_t end) { SettleBands(begin, end); });
}

void GeneCovariances::GatherRows(const std::vector<size_t>& order,
                                 size_t begin, size_t end) {
  for (size_t i = begin; i < end; ++i) {
    // Each row's states are set here, by the thread that gathers the row,
    // rather than all at once beforehand: the first touch of the memory is
    // then shared too. A value is read only where its state says found.
    std::fill(&states_[i * n_], &states_[i * n_] + n_, kMissing);
    const CovarianceMap::Row* cells = covariances_.FindRow(positions_[i]);
    if (cells == nullptr) continue;
    // Both the stored columns of this row and the gene's sorted positions
    // ascend, so one merge pass pairs them; a position listed twice in the
    // gene takes the same cell twice. Searches first skip the cells below
    // the gene's first position and the positions below the row's first
    // cell: a row often starts at its own position, half way into the gene.
    const auto column_less = [&](size_t index, const Position& position) {
      return positions_[index] < position;
    };
    auto cell = std::lower_bound(cells->begin(), cells->end(),
                                 positions_[order[0]], CellBefore);
    if (cell == cells->end()) continue;
    size_t k = static_cast<size_t>(
        std::lower_bound(order.begin(), order.end(), cell->second,
                         column_less) -
        order.begin());
    while (k < n_ && cell != cells->end()) {
      const Position& column = positions_[order[k]];
      if (cell->second < column) {
        ++cell;
      } else if (column < cell->second) {
        ++k;
      } else {
        values_[i * n_ + order[k]] = cell->value;
        states_[i * n_ + order[k]] = kFound;
        ++k;
      }
    }
  }
}

void GeneCovariances::SettleBands(size_t begin, size_t end) {
  for (size_t row_tile = begin * kBand; row_tile < std::min(n_, end * kBand);
       row_tile += kBand) {
    const size_t row_end = std::min(n_, row_tile + kBand);
    for (size_t column_tile = row_tile; column_tile < n_;
         column_tile += kBand) {
      const size_t column_end = std::min(n_, column_tile + kBand);
      for (size_t i = row_tile; i < row_end; ++i) {
        for (size_t j = std::max(column_tile, i + 1); j < column_end; ++j) {
          Settle(i, j);
        }
      }
    }
  }
}

void GeneCovariances::Settle(size_t i, size_t j) {
  // A position listed twice pairs with itself: each orientation is the
  // same single cell and answers alone, a NaN included.
  if (positions_[i] == positions_[j]) return;
  const size_t forward = i * n_ + j;
  const size_t backward = j * n_ + i;
  const bool has_forward = states_[forward] == kFound;
  const bool has_backward = states_[backward] == kFound;
  if (has_forward && has_backward) {
    // Compared exactly, as LookupCovariance does: a NaN differs. Equal
    // values keep their own bits in each orientation (0 and -0).
    if (!(values_[forward] == values_[backward])) {
      states_[forward] = kConflicting;
      states_[backward] = kConflicting;
    }
  } else if (has_forward) {
    values_[backward] = values_[forward];
    states_[backward] = kFound;
  } else if (has_backward) {
    values_[forward] = values_[backward];
    states_[forward] = kFound;
  }
}

bool GeneCovariances::Get(size_t i, size_t j, double* value) const {
  // Where the quiet lookup fails, LookupCovariance fails too, and explains
  // a conflict.
  if (TryGet(i, j, value)) return true;
  return LookupCovariance(positions_[i], positions_[j], covariances_, value);
}

bool GeneCovariances::TrySearch(size_t i, size_t j, double* value) const {
  double found = 0.0;
  if (ResolveCovariance(positions_[i], positions_[j], covariances_, &found) !=
      PairCovariance::kFound) {
    return false;
  }
  *value = found;
  return true;
}

bool GeneCovariances::Conflicting(size_t i, size_t j) const {
  if (n_ != 0) return states_[i * n_ + j] == kConflicting;
  double ignored = 0.0;
  return ResolveCovariance(positions_[i], positions_[j], covariances_,
                           &ignored) == PairCovariance::kConflicting;
}

}  // namespace corvane
