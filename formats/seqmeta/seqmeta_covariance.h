// The covariance matrix of one seqMeta gene: a dsCMatrix of package Matrix
// (the upper triangle, column-compressed), or a ddiMatrix of zeros for a
// gene none of whose variants the study holds. Slots are looked up by name.
// Read whole into a study's map, or gene by gene from the object's tree.

#ifndef CORVANE_FORMATS_SEQMETA_SEQMETA_COVARIANCE_H_
#define CORVANE_FORMATS_SEQMETA_SEQMETA_COVARIANCE_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/covariance_source.h"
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

// A gene's matrix as a read gene by gene keeps it, to fill the gene's
// triangle again: its node in the object's tree, and which of the variants
// it spans the study lacks (empty when it lacks none).
struct SeqMetaMatrix {
  const RDataNode* node = nullptr;
  std::vector<bool> absent;
};

// The covariances of a seqMeta object read gene by gene. The first pass
// (ParseGene, gene after gene) checks and prints as the whole read does but
// keeps in the shared map only the pairs of two shared positions, the only
// pairs two genes' matrices (or two cells of one) can both hold; a load
// fills the gene's triangle again from its matrix node and gives its other
// cells, with the values the whole read keeps.
class SeqMetaGeneCovariances : public BlockCovarianceSource<SeqMetaMatrix> {
 public:
  // `root` keeps alive the tree that holds the matrices ParseGene is given,
  // which nothing changes from then on. `shared`: the positions in several
  // genes, and all of a gene that names one twice, in increasing order.
  // `shared_cells` must outlive the object.
  SeqMetaGeneCovariances(std::shared_ptr<const RDataNode> root,
                         std::vector<Position> shared,
                         const CovarianceMap& shared_cells);

  // ParseSeqMetaRDataGeneCovariance, with the same checks and messages, but
  // recording into *shared_cells (the map given to the constructor) only
  // the pairs of two shared positions; notes the gene's matrix for loads.
  bool ParseGene(const RDataNode* cov_node, const std::string& gene_name,
                 const GeneVariants& variants, CovarianceMap* shared_cells);

  // Loads from then on multiply the cells they read by `factor`, as the
  // caller multiplies the shared map's with RescaleCovariances. Not while
  // loads run.
  void Rescale(double factor) { factor_ = factor; }

 private:
  // Fills again the rows of the gene's triangle that hold a wanted pair and
  // inserts its wanted cells that are not between two shared positions.
  // Fails, with the ERROR line in *message, when the matrix no longer reads
  // as it did.
  bool LoadOwnCells(const GeneLoad& load, const SeqMetaMatrix& block,
                    CovarianceMap* map, std::string* message) const override;

  // Only keeps the tree alive: the blocks point into it.
  const std::shared_ptr<const RDataNode> root_;
  std::optional<double> factor_;
};

}  // namespace corvane

#endif  // CORVANE_FORMATS_SEQMETA_SEQMETA_COVARIANCE_H_
