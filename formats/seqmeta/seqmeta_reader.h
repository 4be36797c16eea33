// Reader of a seqMeta study object: walks the R data tree of an .RData file
// holding one seqMeta object (a list of genes, each with scores, a dsCMatrix
// covariance, n, maf and sey), checks its exact shape and fills the common
// model with the values unscaled.

#ifndef CORVANE_FORMATS_SEQMETA_SEQMETA_READER_H_
#define CORVANE_FORMATS_SEQMETA_SEQMETA_READER_H_

#include <string>
#include <vector>

#include "core/records.h"
#include "rdata/rdata_tree.h"

namespace corvane {

// Fills the model from the tree of one seqMeta object. The caller sets *n to
// -1, *num_variants to 0, *sey to -1.0 and passes empty maps. *n and *sey get
// the value common to every gene; *num_variants grows by each gene's variant
// count (a variant in two genes counts twice). Covariances hold every
// upper-triangle cell of each gene, 0.0 where the matrix stores nothing. On
// failure prints the cause and returns false; entries added before it stay.
bool ParseSeqMetaRDataTree(const RDataNode& root, int* n, int* num_variants,
                           double* sey, GeneMap* genes, SnpInfoMap* snp_info,
                           CovarianceMap* covariances);

// Checks the four attributes of the main list (dim, dimnames, family
// "gaussian", class "seqMeta") and appends the gene names to *gene_names.
bool ParseSeqMetaRDataMainObjectAttributes(
    const RDataNode& main_attr, std::vector<std::string>* gene_names);

// Checks one gene node (a list named scores, cov, n, maf, sey; may be null)
// and reads its five elements in that order, stopping at the first failure.
bool ParseSeqMetaRDataGene(const std::string& gene_name,
                           const RDataNode* gene_node, int* n,
                           int* num_variants, double* sey, GeneMap* genes,
                           SnpInfoMap* snp_info, CovarianceMap* covariances);

// Adds the gene with the positions of its score names to *genes, and each
// score to *snp_info. A variant already there must carry the same score, bit
// for bit. Fails for a gene already in *genes.
bool ParseSeqMetaRDataGeneScores(int* num_variants,
                                 const RDataNode* scores_node,
                                 const std::string& gene_name, GeneMap* genes,
                                 SnpInfoMap* snp_info);

// Checks the dsCMatrix of a gene already read by its scores (same variants,
// same order) and records every cell of its upper triangle, keyed by the
// positions in the gene's order, lower index first. A pair already present
// from another gene must hold exactly the same value.
bool ParseSeqMetaRDataGeneCovariance(const RDataNode* cov_node,
                                     const std::string& gene_name,
                                     const GeneMap& genes,
                                     CovarianceMap* covariances);

// Takes the gene's sample count when *n is -1; otherwise it must equal *n.
bool ParseSeqMetaRDataGeneN(const RDataNode* n_node, int* n);

// Sets the maf of each of the gene's variants, whose names must list the
// gene's positions in order. A maf set before must agree within FloatEq.
bool ParseSeqMetaRDataGeneMaf(const RDataNode* maf_node,
                              const std::string& gene_name,
                              const GeneMap& genes, SnpInfoMap* snp_info);

// Takes the gene's residual standard deviation when *sey is -1; otherwise it
// must agree with *sey within FloatEq.
bool ParseSeqMetaRDataGeneSey(const RDataNode* sey_node, double* sey);

}  // namespace corvane

#endif  // CORVANE_FORMATS_SEQMETA_SEQMETA_READER_H_
