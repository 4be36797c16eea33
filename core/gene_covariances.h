// The covariances of one gene's pairs of positions, gathered from the
// study's covariance rows in one pass, for writers that print or store a whole
// gene matrix, or a band of its rows.

#ifndef CORVANE_CORE_GENE_COVARIANCES_H_
#define CORVANE_CORE_GENE_COVARIANCES_H_

#include <cstddef>
#include <memory>
#include <vector>

#include "core/records.h"

namespace corvane {

// What every band of a gene's rows needs to gather its cells, worked out
// once for the gene: its list indices in increasing position (a position
// listed twice in list order), and each listed position's row of stored
// cells, null when it has none. Both arguments must outlive the object.
struct GeneIndex {
  GeneIndex(const std::vector<Position>& positions,
            const CovarianceMap& covariances);

  std::vector<size_t> order;
  std::vector<const CovarianceMap::Row*> rows;
};

// Rows [first, last) of a gene, by list index.
struct GeneRows {
  size_t first = 0;
  size_t last = 0;
};

// Entry (i, j) answers for (positions[i], positions[j]), i among the
// gathered rows. Gathering walks each position's row of cells once instead
// of searching the whole map twice for every cell of a matrix that can hold
// millions of cells, and then settles each pair's two orientations once, so
// that a lookup is one read. Genes above kMaxGatheredGeneSize positions are
// not gathered (their cells would take more memory than is reasonable to
// add); lookups then search the map for each pair. The positions and the
// map must outlive the object.
class GeneCovariances {
 public:
  static constexpr size_t kMaxGatheredGeneSize = 8192;

  // Gathers every row of the gene.
  GeneCovariances(const std::vector<Position>& positions,
                  const CovarianceMap& covariances,
                  size_t max_gathered_size = kMaxGatheredGeneSize);
  // Gathers rows [rows.first, rows.last) only, with their pairs in both
  // orientations: for a gene whose rows are written in bands, each band
  // on its own. `index` is the gene's; it is read only while constructing.
  GeneCovariances(const std::vector<Position>& positions,
                  const CovarianceMap& covariances, const GeneIndex& index,
                  GeneRows rows,
                  size_t max_gathered_size = kMaxGatheredGeneSize);
  // Every row of a gene whose source gave its whole matrix (see
  // GeneCovarianceSource::LoadMatrix): n by n for the n positions, row i
  // the covariances of positions[i] with each position in list order, and
  // no pair missing or conflicting. The matrix is shared, not copied, so
  // the bands of a large gene can each take it; `covariances` is not read.
  GeneCovariances(const std::vector<Position>& positions,
                  const CovarianceMap& covariances,
                  std::shared_ptr<const double[]> matrix);

  GeneCovariances(const GeneCovariances&) = delete;
  GeneCovariances& operator=(const GeneCovariances&) = delete;

  // Exactly what LookupCovariance(positions[i], positions[j]) gives: the
  // value stored in either orientation. False when neither is stored, or
  // when both are with different values (LookupCovariance's error is then
  // printed).
  bool Get(size_t i, size_t j, double* value) const;
  // As Get, but prints nothing: false also when both orientations are
  // stored with different values. Safe to call from several threads.
  bool TryGet(size_t i, size_t j, double* value) const {
    if (matrix_ != nullptr) {
      *value = matrix_[i * positions_.size() + j];
      return true;
    }
    if (n_ == 0) return TrySearch(i, j, value);
    const size_t cell = (i - first_row_) * n_ + j;
    if (states_[cell] != kFound) return false;
    *value = values_[cell];
    return true;
  }
  // Whether the pair, of two different positions, is stored in both
  // orientations with different values (compared exactly: a NaN differs).
  bool Conflicting(size_t i, size_t j) const;

 private:
  enum State : char { kMissing, kFound, kConflicting };

  // Rows are settled in bands of kBand; a band settles its pairs with the
  // rows below it, in square tiles of kBand that keep both orientations of
  // the pairs in cache.
  static constexpr size_t kBand = 64;

  // Allocates the cells of rows [first, last); false when the gene is not
  // gathered.
  bool Allocate(GeneRows rows, size_t max_gathered_size);
  // Copies the stored cells of the gathered rows into their entries.
  void GatherRows(const GeneIndex& index);
  // Settles the pairs of every row with every later row, for a gene
  // gathered whole: each pair and its mirror are both gathered.
  void SettleBands();
  // Settles cell (i, j) and its mirror (j, i), i < j, as ResolveCovariance
  // would answer them.
  void Settle(size_t i, size_t j);
  // Settles a pair of two different positions from its two gathered
  // orientations, each a state and a value (read only where found): a
  // value only one orientation holds is copied to the other, and two that
  // differ make both conflicting.
  static void SettlePair(State* forward_state, double* forward_value,
                         State* backward_state, double* backward_value);
  // Settles every cell of the gathered rows with its mirror, gathered here
  // from the rows of the other positions, for a gene gathered in bands.
  void SettleWithMirrors(const GeneIndex& index);
  // TryGet for a gene that was not gathered: searches the map.
  bool TrySearch(size_t i, size_t j, double* value) const;

  const std::vector<Position>& positions_;
  const CovarianceMap& covariances_;
  size_t n_ = 0;
  size_t first_row_ = 0;
  size_t num_rows_ = 0;
  std::unique_ptr<double[]> values_;
  std::unique_ptr<State[]> states_;
  std::shared_ptr<const double[]> matrix_;  // a given whole matrix
};

}  // namespace corvane

#endif  // CORVANE_CORE_GENE_COVARIANCES_H_
