// The covariance matrix of one seqMeta gene: a dsCMatrix of package Matrix
// (the upper triangle, column-compressed), or a ddiMatrix of zeros for a
// gene none of whose variants the study holds. Slots are looked up by name.
// Read whole into a study's map, or gene by gene from the object's tree.

#ifndef CORVANE_FORMATS_SEQMETA_SEQMETA_COVARIANCE_H_
#define CORVANE_FORMATS_SEQMETA_SEQMETA_COVARIANCE_H_

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/covariance_source.h"
#include "core/recent_values.h"
#include "core/records.h"
#include "rdata/rdata_tree.h"

namespace corvane {

// Every variant a gene's scores name, in order, and which of them the
// study lacks (seqMeta's maf of -1) or lie on another contig: those have no
// place in the model. A variant on another contig has no position: its
// place in `positions` holds Position() (chromosome 0, which no name parses
// to), and it is known by its name among `names`, the scores' names.
struct GeneVariants {
  std::vector<Position> positions;
  std::vector<bool> absent;
  size_t num_absent = 0;
  const std::vector<std::string>* names = nullptr;
};

// Whether `name`, the k-th of a list that names the gene's variants in
// order, is the name of variant k and that variant lies on another contig.
bool NamesOtherContigVariant(const GeneVariants& variants, size_t k,
                             const std::string& name);

// Checks the gene's matrix against its variants (same names, same order,
// a dimension equal to their number) and records every cell of its upper
// triangle between variants that are not absent, 0.0 where the matrix
// stores nothing, keyed by positions in the gene's order, lower index
// first. A pair already present from another gene must hold exactly the
// same value. On failure prints one line and returns false; cells recorded
// before it stay.
bool ParseSeqMetaRDataGeneCovariance(const RDataNode* cov_node,
                                     const std::string& gene_name,
                                     const GeneVariants& variants,
                                     CovarianceMap* covariances);

// Whether `positions` names some position twice.
bool ListsAVariantTwice(const std::vector<Position>& positions);

// One vector of a gene's matrix as a read gene by gene keeps it: its
// values, or, when the .RData read set them aside (set_aside.file not
// null), where they lie in that file.
template <typename T>
struct KeptVector {
  std::vector<T> values;
  RDataSetAside set_aside;
};

// A gene's matrix as a read gene by gene keeps it, to fill the gene's
// triangle again once the object's tree is gone: its dimension, which of
// the variants it spans the study lacks (empty when it lacks none), and its
// stored cells, column-compressed; a ddiMatrix, all zeros, stores none.
struct SeqMetaMatrix {
  size_t m = 0;
  std::vector<bool> absent;
  bool stores_cells = false;
  KeptVector<int> p;
  KeptVector<int> i;
  KeptVector<double> x;
};

// The stored cells of a gene's matrix set aside, read back whole: row
// indices and values, column after column.
struct SeqMetaCells {
  std::vector<int> i;
  std::vector<double> x;
};

// The covariances of a seqMeta object read gene by gene. The first pass
// (ParseGene, gene after gene) checks and prints as the whole read does but
// keeps in the shared map only the pairs of two shared positions, the only
// pairs two genes' matrices (or two cells of one) can both hold, and keeps
// each gene's checked matrix apart from the tree; a load fills the gene's
// triangle again from it and gives its other cells, with the values the
// whole read keeps.
class SeqMetaGeneCovariances : public BlockCovarianceSource<SeqMetaMatrix> {
 public:
  // `set_aside`: the file the .RData read set the matrices' large vectors
  // aside in (null when it set none aside), kept for the loads. `shared`:
  // the positions in several genes, and all of a gene that names one twice,
  // in increasing order. `shared_cells` must outlive the object.
  SeqMetaGeneCovariances(std::shared_ptr<const SpillFile> set_aside,
                         std::vector<Position> shared,
                         const CovarianceMap& shared_cells);

  // ParseSeqMetaRDataGeneCovariance, with the same checks and messages, but
  // recording into *shared_cells (the map given to the constructor) only
  // the pairs of two shared positions; keeps the gene's matrix for loads.
  bool ParseGene(const RDataNode* cov_node, const std::string& gene_name,
                 const GeneVariants& variants, CovarianceMap* shared_cells);

  // Loads from then on multiply the cells they read by `factor`, as the
  // caller multiplies the shared map's with RescaleCovariances. Not while
  // loads run.
  void Rescale(double factor) { factor_ = factor; }

  // A gene's whole matrix from its kept matrix: every cell of its triangle
  // over the variants the study holds (0.0 where the matrix stores none),
  // each set both ways, and the pairs of two shared positions as the
  // first pass kept them. None for a gene whose shared pairs cannot be
  // resolved, or whose list no longer spans the matrix: its map is then
  // loaded, which says why.
  bool LoadMatrix(const std::string& gene,
                  const std::vector<Position>& positions,
                  std::shared_ptr<const double[]>* matrix,
                  std::string* message) const override;

 private:
  // Fills again the rows of the gene's triangle that hold a wanted pair and
  // inserts its wanted cells that are not between two shared positions.
  // Fails, with the ERROR line in *message, when the vectors set aside
  // cannot be read back.
  bool LoadOwnCells(const GeneLoad& load, const SeqMetaMatrix& block,
                    CovarianceMap* map, std::string* message) const override;

  // For a load of some of the gene's rows whose cells were set aside, sets
  // *cells to all of them, read back now or kept from an earlier load.
  // Prints a failure to `out`.
  bool RecentCells(const GeneLoad& load, const SeqMetaMatrix& block,
                   std::ostream& out,
                   std::shared_ptr<const SeqMetaCells>* cells) const;

  // The cells of the genes of the last few loads of some rows (a 3,000-
  // variant gene has 4.5 million), read back whole for the next runs of
  // the gene's rows.
  static constexpr size_t kMaxRecentBytes = size_t{64} << 20;
  static constexpr size_t kMaxRecentGenes = 4;

  // Only keeps the file alive: the blocks point into it.
  const std::shared_ptr<const SpillFile> set_aside_;
  std::optional<double> factor_;
  mutable RecentValues<std::string, SeqMetaCells> recent_{kMaxRecentGenes,
                                                          kMaxRecentBytes};
};

}  // namespace corvane

#endif  // CORVANE_FORMATS_SEQMETA_SEQMETA_COVARIANCE_H_
