// The covariances of one gene's pairs of positions, gathered from the
// study's covariance rows in one pass, for writers that print or store a whole
// gene matrix.

#ifndef CORVANE_CORE_GENE_COVARIANCES_H_
#define CORVANE_CORE_GENE_COVARIANCES_H_

#include <cstddef>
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

  GeneCovariances(const std::vector<Position>& positions,
                  const CovarianceMap& covariances,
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
  bool TryGet(size_t i, size_t j, double* value) const;
  // Whether the pair, of two different positions, is stored in both
  // orientations with different values (compared exactly: a NaN differs).
  bool Conflicting(size_t i, size_t j) const;

 private:
  enum State : char { kMissing, kFound, kConflicting };

  // Settles cell (i, j) and its mirror (j, i), i < j, as ResolveCovariance
  // would answer them.
  void Settle(size_t i, size_t j);
  const std::vector<Position>& positions_;
  const CovarianceMap& covariances_;
  size_t n_;
  std::vector<double> values_;
  std::vector<State> states_;
};

}  // namespace corvane

#endif  // CORVANE_CORE_GENE_COVARIANCES_H_
