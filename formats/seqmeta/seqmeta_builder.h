// Builder of a seqMeta study object: turns the common model into the R data
// tree of one saved seqMeta object (a list of genes, each with scores, a
// dsCMatrix covariance, n, maf and sey), scaled by the residual variance and
// the user's rescaling constant, ready for PrintToSeqMeta.

#ifndef CORVANE_FORMATS_SEQMETA_SEQMETA_BUILDER_H_
#define CORVANE_FORMATS_SEQMETA_SEQMETA_BUILDER_H_

#include <string>
#include <vector>

#include "core/records.h"
#include "rdata/rdata_tree.h"

namespace corvane {

// Fills the empty *root with one pair-list cell named `object_name` holding
// the seqMeta list of every gene of `genes`, in the map's (name) order. With
// s = sqrt(sigma_sq), scores are written as score * s^2 / rescale,
// covariances as cov * s^2 / rescale^2, maf unscaled, n as given and s as
// sey. Every cell name is registered in *tags. On failure prints the cause
// and the failing gene and returns false; the caller releases the partial
// tree and writes nothing.
bool ConstructSeqMetaTree(const std::string& object_name, int n,
                          const double& rescale, const double& sigma_sq,
                          const GeneMap& genes, const SnpInfoMap& snp_info,
                          const CovarianceMap& covariances, RDataTagPool* tags,
                          RDataNode* root);

// The main node: marked as an R object, its four attributes and its list of
// gene nodes.
bool ConstructSeqMetaTreeRootObject(int n, const double& rescale,
                                    const double& sigma_sq,
                                    const GeneMap& genes,
                                    const SnpInfoMap& snp_info,
                                    const CovarianceMap& covariances,
                                    RDataTagPool* tags, RDataNode* main_node);

// The main node's attributes: dim, dimnames (the gene names in map order),
// family "gaussian" and class "seqMeta".
bool ConstructSeqMetaTreeRootAttribute(const GeneMap& genes, RDataTagPool* tags,
                                       RDataNode* attr);

// Whether a gene's build prints the cause of a failure, or fails silently:
// genes are first built quietly on two threads, and a gene that fails is
// built again, printing, where a build in order would have reached it.
enum class BuildReport { kPrint, kQuiet };

// One gene: the list scores, cov, n, maf, sey with its names attribute. `s`
// is the residual standard deviation. Fails when a position has no record or
// a covariance of the gene is missing or stored twice with different values.
bool ConstructSeqMetaTreeGene(int n, const double& rescale, const double& s,
                              const std::vector<Position>& positions,
                              const SnpInfoMap& snp_info,
                              const CovarianceMap& covariances,
                              RDataTagPool* tags, RDataNode* gene_node,
                              BuildReport report = BuildReport::kPrint);

// The five elements of a gene.
bool ConstructSeqMetaTreeGeneScores(const double& s, const double& rescale,
                                    const std::vector<Position>& positions,
                                    const SnpInfoMap& snp_info,
                                    RDataTagPool* tags, RDataNode* node,
                                    BuildReport report = BuildReport::kPrint);
bool ConstructSeqMetaTreeGeneCov(const double& s_sq, const double& rescale,
                                 const std::vector<Position>& positions,
                                 const CovarianceMap& covariances,
                                 RDataTagPool* tags, RDataNode* node,
                                 BuildReport report = BuildReport::kPrint);
bool ConstructSeqMetaTreeGeneN(int n, RDataNode* node);
bool ConstructSeqMetaTreeGeneMaf(const std::vector<Position>& positions,
                                 const SnpInfoMap& snp_info, RDataTagPool* tags,
                                 RDataNode* node,
                                 BuildReport report = BuildReport::kPrint);
bool ConstructSeqMetaTreeGeneSey(const double& s, RDataNode* node);

// The eight slots of the dsCMatrix, in order; each fills `cell` (its name,
// registered in *tags, and its value node).
bool ConstructSeqMetaTreeGeneCovI(const std::vector<int>& i, RDataTagPool* tags,
                                  RDataPairList* cell);
bool ConstructSeqMetaTreeGeneCovP(const std::vector<int>& p, RDataTagPool* tags,
                                  RDataPairList* cell);
bool ConstructSeqMetaTreeGeneCovDim(int m, RDataTagPool* tags,
                                    RDataPairList* cell);
bool ConstructSeqMetaTreeGeneCovDimnames(const std::vector<Position>& positions,
                                         RDataTagPool* tags,
                                         RDataPairList* cell);
bool ConstructSeqMetaTreeGeneCovX(const std::vector<double>& x,
                                  RDataTagPool* tags, RDataPairList* cell);
bool ConstructSeqMetaTreeGeneCovUplo(RDataTagPool* tags, RDataPairList* cell);
bool ConstructSeqMetaTreeGeneCovFactors(RDataTagPool* tags,
                                        RDataPairList* cell);
bool ConstructSeqMetaTreeGeneCovClass(RDataTagPool* tags, RDataPairList* cell);

// The column-compressed upper triangle of the gene's covariance matrix:
// row indices *i, column pointers *p (m + 1 of them) and values *x, each
// value cov * s_sq / rescale^2. Covariances FloatEq to 0 are left out. Fails,
// naming the pair, when a pair of the gene is missing from `covariances`.
bool ComputeDsCMatrixFromCovarianceMatrix(
    const double& s_sq, const double& rescale,
    const std::vector<Position>& positions, const CovarianceMap& covariances,
    std::vector<int>* i, std::vector<int>* p, std::vector<double>* x,
    BuildReport report = BuildReport::kPrint);

}  // namespace corvane

#endif  // CORVANE_FORMATS_SEQMETA_SEQMETA_BUILDER_H_
