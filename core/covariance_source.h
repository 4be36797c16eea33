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

  // Sets *matrix to the gene's whole matrix, n by n for the n `positions`,
  // row i the covariances of positions[i] with each position in list
  // order, when the source can read it straight from the gene's own input:
  // then every pair is there, with the value Load's map gives it. Leaves
  // *matrix null when it cannot, for the caller to Load the map instead.
  // Fails as Load does.
  virtual bool LoadMatrix(const std::string& gene,
                          const std::vector<Position>& positions,
                          std::shared_ptr<const double[]>* matrix,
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

// A gene's covariances for a writer of whole gene matrices: the gene's
// matrix when `source` gives one (see LoadMatrix), else its map, from
// `source` or `whole` as LoadGeneCovariances gives it.
struct LoadedGene {
  std::shared_ptr<const double[]> matrix;
  std::shared_ptr<const CovarianceMap> map;
};
bool LoadGene(const GeneCovarianceSource* source, const CovarianceMap& whole,
              const std::string& gene, const std::vector<Position>& positions,
              LoadedGene* loaded, std::string* message);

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

// Sets the entries (i, j) of the n-by-n `matrix`, n the size of
// `positions`, of every pair of two positions whose `shared` flags are set,
// to the value a map holding `shared_cells` resolves the pair to. False
// when a pair is missing there, or stored both ways with different values:
// the matrix cannot then stand for the gene's map.
bool SetSharedPairs(const CovarianceMap& shared_cells,
                    const std::vector<Position>& positions,
                    const std::vector<char>& shared, double* matrix);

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
    if (const std::vector<Block>* blocks = BlocksOf(gene)) {
      for (const Block& block : *blocks) {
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

  // SetSharedPairs with the pairs the first pass kept.
  bool SetSharedPairs(const std::vector<Position>& positions,
                      const std::vector<char>& shared, double* matrix) const {
    return corvane::SetSharedPairs(shared_cells_, positions, shared, matrix);
  }

  // The blocks of `gene`, in the order the first pass read them; null when
  // it has none.
  const std::vector<Block>* BlocksOf(const std::string& gene) const {
    const auto found = blocks_.find(gene);
    return found == blocks_.end() ? nullptr : &found->second;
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
