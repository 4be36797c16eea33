#include "core/gene_covariances.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace corvane {

GeneIndex::GeneIndex(const std::vector<Position>& positions,
                     const CovarianceMap& covariances)
    : order(positions.size()), rows(positions.size()) {
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return positions[a] < positions[b];
  });
  for (size_t i = 0; i < positions.size(); ++i) {
    rows[i] = covariances.FindRow(positions[i]);
  }
}

GeneCovariances::GeneCovariances(const std::vector<Position>& positions,
                                 const CovarianceMap& covariances,
                                 size_t max_gathered_size)
    : positions_(positions), covariances_(covariances) {
  if (!Allocate({0, positions.size()}, max_gathered_size)) return;
  const GeneIndex index(positions, covariances);
  GatherRows(index);
  SettleBands();
}

GeneCovariances::GeneCovariances(const std::vector<Position>& positions,
                                 const CovarianceMap& covariances,
                                 const GeneIndex& index, GeneRows rows,
                                 size_t max_gathered_size)
    : positions_(positions), covariances_(covariances) {
  if (!Allocate(rows, max_gathered_size)) return;
  GatherRows(index);
  if (rows.first == 0 && rows.last == n_) {
    SettleBands();
  } else {
    SettleWithMirrors(index);
  }
}

GeneCovariances::GeneCovariances(const std::vector<Position>& positions,
                                 const CovarianceMap& covariances,
                                 std::shared_ptr<const double[]> matrix)
    : positions_(positions),
      covariances_(covariances),
      matrix_(std::move(matrix)) {}

bool GeneCovariances::Allocate(GeneRows rows, size_t max_gathered_size) {
  first_row_ = rows.first;
  num_rows_ = rows.last - rows.first;
  if (positions_.size() > max_gathered_size || positions_.empty()) return false;
  n_ = positions_.size();
  values_.reset(new double[num_rows_ * n_]);
  states_.reset(new State[num_rows_ * n_]);
  return true;
}

void GeneCovariances::GatherRows(const GeneIndex& index) {
  const std::vector<size_t>& order = index.order;
  for (size_t r = 0; r < num_rows_; ++r) {
    // Each row's states are set here, as the row is gathered, rather than
    // all at once beforehand, while the row is in cache. A value is read
    // only where its state says found.
    State* const states = &states_[r * n_];
    double* const values = &values_[r * n_];
    std::fill(states, states + n_, kMissing);
    const CovarianceMap::Row* cells = index.rows[first_row_ + r];
    if (cells == nullptr) continue;
    // Both the stored columns of this row and the gene's sorted positions
    // ascend, so one merge pass pairs them; a position listed twice in the
    // gene takes the same cell twice. Searches first skip the cells below
    // the gene's first position and the positions below the row's first
    // cell: a row often starts at its own position, half way into the gene.
    const auto column_less = [&](size_t k, const Position& position) {
      return positions_[k] < position;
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
        values[order[k]] = cell->value;
        states[order[k]] = kFound;
        ++k;
      }
    }
  }
}

void GeneCovariances::SettleBands() {
  for (size_t row_tile = 0; row_tile < n_; row_tile += kBand) {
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
  SettlePair(&states_[forward], &values_[forward], &states_[backward],
             &values_[backward]);
}

void GeneCovariances::SettlePair(State* forward_state, double* forward_value,
                                 State* backward_state,
                                 double* backward_value) {
  const bool has_forward = *forward_state == kFound;
  const bool has_backward = *backward_state == kFound;
  if (has_forward && has_backward) {
    // Compared exactly, as LookupCovariance does: a NaN differs. Equal
    // values keep their own bits in each orientation (0 and -0).
    if (!(*forward_value == *backward_value)) {
      *forward_state = kConflicting;
      *backward_state = kConflicting;
    }
  } else if (has_forward) {
    *backward_value = *forward_value;
    *backward_state = kFound;
  } else if (has_backward) {
    *forward_value = *backward_value;
    *forward_state = kFound;
  }
}

void GeneCovariances::SettleWithMirrors(const GeneIndex& index) {
  // The mirrors (j, i) of the gathered cells (i, j), at the same entries.
  const size_t cells = num_rows_ * n_;
  std::unique_ptr<double[]> mirror_values(new double[cells]);
  std::unique_ptr<State[]> mirror_states(new State[cells]);
  std::fill(&mirror_states[0], &mirror_states[0] + cells, kMissing);
  // The gathered rows in increasing position, against which each position's
  // stored cells are merged.
  std::vector<size_t> band;
  for (const size_t k : index.order) {
    if (k >= first_row_ && k - first_row_ < num_rows_) band.push_back(k);
  }
  if (band.empty()) return;
  for (size_t j = 0; j < n_; ++j) {
    const CovarianceMap::Row* row = index.rows[j];
    if (row == nullptr) continue;
    auto cell =
        std::lower_bound(row->begin(), row->end(), positions_[band[0]],
                         CellBefore);
    size_t k = 0;
    while (k < band.size() && cell != row->end()) {
      const Position& column = positions_[band[k]];
      if (cell->second < column) {
        ++cell;
      } else if (column < cell->second) {
        ++k;
      } else {
        const size_t at = (band[k] - first_row_) * n_ + j;
        mirror_values[at] = cell->value;
        mirror_states[at] = kFound;
        ++k;
      }
    }
  }
  for (size_t r = 0; r < num_rows_; ++r) {
    const Position& row_position = positions_[first_row_ + r];
    for (size_t j = 0; j < n_; ++j) {
      if (row_position == positions_[j]) continue;  // one cell, as in Settle
      const size_t at = r * n_ + j;
      SettlePair(&states_[at], &values_[at], &mirror_states[at],
                 &mirror_values[at]);
    }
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
  if (matrix_ != nullptr) return false;
  if (n_ != 0) return states_[(i - first_row_) * n_ + j] == kConflicting;
  double ignored = 0.0;
  return ResolveCovariance(positions_[i], positions_[j], covariances_,
                           &ignored) == PairCovariance::kConflicting;
}

}  // namespace corvane
