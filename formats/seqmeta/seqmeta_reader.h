// Reader of a seqMeta study object: chooses the seqMeta object among the
// objects of an .RData file and walks it by meaning (attributes, list
// elements and Matrix slots looked up by name): a list of genes, each with
// scores, a covariance matrix, n, maf and sey. Fills the common model with
// the values unscaled; variants the study lacks (maf -1) are dropped.

#ifndef CORVANE_FORMATS_SEQMETA_SEQMETA_READER_H_
#define CORVANE_FORMATS_SEQMETA_SEQMETA_READER_H_

#include <memory>
#include <string>
#include <vector>

#include "core/dropped_variants.h"
#include "core/records.h"
#include "formats/seqmeta/seqmeta_covariance.h"
#include "rdata/rdata_tree.h"

namespace corvane {

// Where one seqMeta object's values go. The caller sets *n to -1,
// *num_variants to 0, *sey to -1.0 and passes empty maps.
struct SeqMetaOutput {
  int* n;
  int* num_variants;
  double* sey;
  GeneMap* genes;
  SnpInfoMap* snp_info;
  CovarianceMap* covariances;
  DroppedVariants* dropped;
  // When given, receives the style of the first variant name.
  ChromosomeStyle* chr_style = nullptr;
};

// Chooses the object to read among the root's cells (the objects of the
// file): the one named `object_name` when it is not empty; otherwise the
// file's only object, or its only seqMeta object (saying which when the file
// holds others). Then fills the model: *n and *sey get the value common to
// every gene; *num_variants grows by each gene's variants kept (a variant
// in two genes counts twice). Covariances hold every upper-triangle cell of
// each gene, 0.0 where the matrix stores nothing. Variants with a maf below
// 0, and variants named on another contig (IsOtherContigVariant, listed
// with their name as written), are left out with their scores, maf and
// rows and columns of the covariance matrix and added to *dropped, and so
// is a gene left with no variant. On failure prints the cause and returns
// false; entries added before it stay.
bool ReadSeqMetaObject(const RDataNode& root, const std::string& object_name,
                       const SeqMetaOutput& out);

// Reads the object as ReadSeqMetaObject does, printing the same, but keeps
// in out.covariances only the pairs of two shared positions, the only pairs
// two matrices (or two cells of one) can hold: positions that the scores
// of several genes name, and all of a gene whose scores name a variant
// twice (found by a first, lighter pass over the genes' names). On success
// *source gives each gene's pairs with the values ReadSeqMetaObject would
// have kept, filling the gene's matrix again from what it keeps of it and
// from `set_aside`, the file the tree's read set vectors aside in (null
// when none), which it keeps. The tree may go once this returns.
// out.covariances must outlive *source.
bool ReadSeqMetaObjectByGene(const RDataNode& root,
                             std::shared_ptr<const SpillFile> set_aside,
                             const std::string& object_name,
                             const SeqMetaOutput& out,
                             std::unique_ptr<SeqMetaGeneCovariances>* source);

// ReadSeqMetaObjectByGene over the tree just read, with the file of vectors
// it set aside, releasing each gene's part of the tree, and the memory of
// its arena that held it, once the gene is read: the study and the whole
// tree are then not in memory at once. The tree is left holding the object
// without its genes.
bool ReadSeqMetaTreeByGene(RDataTree* tree, const std::string& object_name,
                           const SeqMetaOutput& out,
                           std::unique_ptr<SeqMetaGeneCovariances>* source);

// Reads the attributes of the main list: class "seqMeta"; the gene names
// from dimnames, or from names when there are no dimnames; dim, when
// present, must count them; family gaussian, binomial or cox, or none (a
// warning naming `object_name` then says how the object is read). Appends
// the gene names to *gene_names.
bool ParseSeqMetaRDataMainObjectAttributes(
    const RDataNode& main_node, const std::string& object_name,
    std::vector<std::string>* gene_names);

}  // namespace corvane

#endif  // CORVANE_FORMATS_SEQMETA_SEQMETA_READER_H_
