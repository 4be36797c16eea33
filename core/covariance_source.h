// Where writers find the covariances of one gene. A study read whole keeps
// every pair in one CovarianceMap. A study read gene by gene keeps only the
// pairs that several of its covariance blocks hold, and reads each gene's
// own pairs again from its input when a writer comes to the gene, so that
// no more than the genes being written are held at once.

#ifndef CORVANE_CORE_COVARIANCE_SOURCE_H_
#define CORVANE_CORE_COVARIANCE_SOURCE_H_

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/covariance_map.h"
#include "core/position.h"
#include "core/records.h"

namespace corvane {

// Which pairs of a gene's positions a load is to give, by the positions'
// index in the gene's list: those of two positions among `columns` at least
// one of which is among `rows`.
struct PairFilter {
  std::vector<char> rows;
  std::vector<char> columns;

  // Every pair of a list of n positions.
  static PairFilter All(size_t n) {
    return {std::vector<char>(n, 1), std::vector<char>(n, 1)};
  }
  bool Wants(size_t i, size_t j) const {
    return columns[i] && columns[j] && (rows[i] || rows[j]);
  }
};

// The rows [first, last] of a run of positions, and the last position
// their windows reach (not below last).
struct PositionBand {
  Position first;
  Position last;
  Position last_column;
};

class GeneCovarianceSource {
 public:
  virtual ~GeneCovarianceSource() = default;

  // Sets *map to a map that holds, for every pair of `positions` (the
  // gene's list), exactly what the study's whole map would hold; it may
  // hold other pairs too. Fails, with the ERROR line in *message, when the
  // input can no longer be read as it was. Prints nothing; safe to call
  // from several threads at once.
  bool Load(const std::string& gene, const std::vector<Position>& positions,
            std::shared_ptr<const CovarianceMap>* map,
            std::string* message) const;

  // Adds to *map what Load gives, but only the pairs of two positions in
  // [band.first, band.last_column] at least one of which is a row of the
  // band: for a writer that goes by position and needs some rows of a
  // large gene up to the end of their windows. A pair *map already holds
  // keeps its value.
  bool LoadSpan(const std::string& gene, const std::vector<Position>& positions,
                const PositionBand& band, CovarianceMap* map,
                std::string* message) const;

  // Adds to *map what Load gives, for the pairs `filter` wants.
  virtual bool LoadPairs(const std::string& gene,
                         const std::vector<Position>& positions,
                         const PairFilter& filter, CovarianceMap* map,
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

// The positions whose pairs several genes' lists may hold, in increasing
// order: those in more than one gene, and all of a gene that lists one of
// its variants twice, in whose list a pair with that variant recurs.
std::vector<Position> SharedGenePositions(const GeneMap& genes);

// For each of `positions`, whether it is in the sorted `shared`.
std::vector<char> SharedFlags(const std::vector<Position>& positions,
                              const std::vector<Position>& shared);

// Inserts into *map the cells of `shared_cells` between two of `positions`
// whose `shared` flags are set and that `filter` wants, in either
// orientation.
void AddSharedCells(const CovarianceMap& shared_cells,
                    const std::vector<Position>& positions,
                    const std::vector<char>& shared, const PairFilter& filter,
                    CovarianceMap* map);

// What a source knows of a gene being loaded: its positions, which of them
// lie in several blocks, and which of their pairs the caller wants.
struct GeneLoad {
  const std::string* gene;
  const std::vector<Position>* positions;
  const std::vector<char>* shared;
  const PairFilter* filter;
};

// A source read gene by gene: the first pass over the input keeps the pairs
// of two shared positions in one map (`shared_cells`) as the whole read
// would store them, and notes where each gene's blocks of other cells, its
// own, can be had again. A load rebuilds a gene from both: a pair with a
// position in no other block can come from the gene's own blocks only.
template <typename Block>
class BlockCovarianceSource : public GeneCovarianceSource {
 public:
  bool LoadPairs(const std::string& gene,
                 const std::vector<Position>& positions,
                 const PairFilter& filter, CovarianceMap* map,
                 std::string* message) const final {
    const std::vector<char> shared = SharedFlags(positions);
    const auto found = blocks_.find(gene);
    if (found != blocks_.end()) {
      for (const Block& block : found->second) {
        if (!LoadOwnCells({&gene, &positions, &shared, &filter}, block, map,
                          message)) {
          return false;
        }
      }
    }
    AddSharedCells(shared_cells_, positions, shared, filter, map);
    return true;
  }

  // For each of `positions`, whether it lies in several blocks.
  std::vector<char> SharedFlags(const std::vector<Position>& positions) const {
    return corvane::SharedFlags(positions, shared_);
  }

 protected:
  // `shared`: the positions in several blocks, in increasing order.
  BlockCovarianceSource(std::vector<Position> shared,
                        const CovarianceMap& shared_cells)
      : shared_(std::move(shared)), shared_cells_(shared_cells) {}

  // Notes the next block of `gene`, in the order the first pass read them.
  void AddBlock(const std::string& gene, Block block) {
    blocks_[gene].push_back(std::move(block));
  }

  // Inserts the own cells of one of the gene's blocks that load.filter
  // wants; fails with the ERROR line in *message when the block cannot be
  // had again as it was.
  virtual bool LoadOwnCells(const GeneLoad& load, const Block& block,
                            CovarianceMap* map, std::string* message) const = 0;

 private:
  const std::vector<Position> shared_;
  const CovarianceMap& shared_cells_;
  std::map<std::string, std::vector<Block>> blocks_;
};

// The genes of a study by position, for writers that go by position
// rather than by gene: a run of positions needs the pairs of every gene
// holding one of them.
class GenesByPosition {
 public:
  // `genes` must outlive the object.
  explicit GenesByPosition(const GeneMap& genes);

  // Adds to *map, for each gene that holds a row of `band`, the pairs
  // LoadSpan gives for it. A pair several genes hold is loaded with the
  // same value for each, and stored once. Fails with the source's message.
  bool Load(const GeneCovarianceSource& source, const PositionBand& band,
            CovarianceMap* map, std::string* message) const;

 private:
  // (position, gene) for every position of every gene, in increasing
  // position.
  std::vector<std::pair<Position, const GeneMap::value_type*>> entries_;
};

}  // namespace corvane

#endif  // CORVANE_CORE_COVARIANCE_SOURCE_H_
