// The covariance matrix of one seqMeta gene: a dsCMatrix of package Matrix
// (the upper triangle, column-compressed), or a ddiMatrix of zeros for a
// gene none of whose variants the study holds. Slots are looked up by name.

#ifndef CORVANE_FORMATS_SEQMETA_SEQMETA_COVARIANCE_H_
#define CORVANE_FORMATS_SEQMETA_SEQMETA_COVARIANCE_H_

#include <string>
#include <vector>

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

}  // namespace corvane

#endif  // CORVANE_FORMATS_SEQMETA_SEQMETA_COVARIANCE_H_
