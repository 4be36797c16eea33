// Where writers find the covariances of one gene. A study read whole keeps
// every pair in one CovarianceMap. A study read gene by gene keeps only the
// pairs that several of its covariance blocks hold, and reads each gene's
// own pairs again from its input when a writer comes to the gene, so that
// no more than the genes being written are held at once.

#ifndef CORVANE_CORE_COVARIANCE_SOURCE_H_
#define CORVANE_CORE_COVARIANCE_SOURCE_H_

#include <memory>
#include <string>
#include <vector>

#include "core/covariance_map.h"
#include "core/position.h"

namespace corvane {

class GeneCovarianceSource {
 public:
  virtual ~GeneCovarianceSource() = default;

  // Sets *map to a map that holds, for every pair of `positions` (the
  // gene's list), exactly what the study's whole map would hold; it may
  // hold other pairs too. Fails, with the ERROR line in *message, when the
  // input can no longer be read as it was. Prints nothing; safe to call
  // from several threads at once.
  virtual bool Load(const std::string& gene,
                    const std::vector<Position>& positions,
                    std::shared_ptr<const CovarianceMap>* map,
                    std::string* message) const = 0;
};

// The covariances of `gene` from `source`, or, when there is none, `whole`
// itself (which *map then points to without owning).
bool LoadGeneCovariances(const GeneCovarianceSource* source,
                         const CovarianceMap& whole, const std::string& gene,
                         const std::vector<Position>& positions,
                         std::shared_ptr<const CovarianceMap>* map,
                         std::string* message);

// What a source read gene by gene shares with the first pass over its input:
// the positions named in several covariance blocks, in increasing order,
// whose pairs the first pass keeps in one map for every gene.

// The positions that occur more than once in `positions`, in increasing
// order, each once.
std::vector<Position> RepeatedPositions(std::vector<Position> positions);

// For each of `positions`, whether it is in the sorted `shared`.
std::vector<char> SharedFlags(const std::vector<Position>& positions,
                              const std::vector<Position>& shared);

// Inserts into *map the cells of `shared_cells` between two of `positions`
// whose `shared` flags are set, in either orientation.
void AddSharedCells(const CovarianceMap& shared_cells,
                    const std::vector<Position>& positions,
                    const std::vector<char>& shared, CovarianceMap* map);

}  // namespace corvane

#endif  // CORVANE_CORE_COVARIANCE_SOURCE_H_
