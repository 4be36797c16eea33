// The covariances of one gene's pairs of positions, gathered from the
// study's covariance rows in one pass, for writers that print or store a whole
// gene matrix.

#ifndef CORVANE_CORE_GENE_COVARIANCES_H_
#define CORVANE_CORE_GENE_COVARIANCES_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "core/records.h"

namespace corvane {

// Entry i * n + j answers for (positions[i], positions[j]). Gathering walks
// each position's row of cells once instead of searching the whole map twice
// for every cell of a matrix that can hold millions of cells, and then
// settles each pair's two orientations once, so that a lookup is one read.
// Genes above kMaxGatheredGeneSize positions are not gathered (their cells
// would take more memory than is reasonable to add); lookups then search the
// map for each pair. Both arguments must outlive the object.
class GeneCovariances {
 public:
  static constexpr size_t kMaxGatheredGeneSize = 8192;

  // Calls work(begin, end) on pieces that together cover items
  // [0, costs.size()) once each; the items' costs are given. Pieces may run
  // at the same time on different threads.
  using ShareItems = std::function<void(
      const std::vector<size_t>& costs,
      const std::function<void(size_t begin, size_t end)>& work)>;

  GeneCovariances(const std::vector<Position>& positions,
                  const CovarianceMap& covariances,
                  size_t max_gathered_size = kMaxGatheredGeneSize);
  // Gathers with the work shared by `share`: the rows, then the pairs to
  // settle, in bands of rows that touch disjoint cells. For a gene of
  // thousands of variants that several threads will read.
  GeneCovariances(const std::vector<Position>& positions,
                  const CovarianceMap& covariances, const ShareItems& share,
                  size_t max_gathered_size = kMaxGatheredGeneSize);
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
    if (n_ == 0) return TrySearch(i, j, value);
    const size_t cell = i * n_ + j;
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

  // Copies the stored cells of rows [begin, end) into their entries; `order`
  // lists the gene's indices by position.
  void GatherRows(const std::vector<size_t>& order, size_t begin, size_t end);
  // Settles the pairs of the rows of bands [begin, end) with every later
  // row: each pair of a band and its mirror belong to that band alone.
  void SettleBands(size_t begin, size_t end);
  // Settles cell (i, j) and its mirror (j, i), i < j, as ResolveCovariance
  // would answer them.
  void Settle(size_t i, size_t j);
  // TryGet for a gene that was not gathered: searches the map.
  bool TrySearch(size_t i, size_t j, double* value) const;
  const std::vector<Position>& positions_;
  const CovarianceMap& covariances_;
  size_t n_;
  std::unique_ptr<double[]> values_;
  std::unique_ptr<State[]> states_;
};

}  // namespace corvane

#endif  // CORVANE_CORE_GENE_COVARIANCES_H_
