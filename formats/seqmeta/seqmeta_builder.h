// Builder of a seqMeta study object: turns the common model into the R data
// tree of one saved seqMeta object (a list of genes, each with scores, a
// dsCMatrix covariance, n, maf and sey), scaled by the residual variance and
// the user's rescaling constant, ready for PrintToSeqMeta.
//
// Genes are built in units (one gene, or a run of small genes), each into an
// arena and a tag pool of its own, by the executor; the units' genes are
// handed over in gene order, to be attached to the tree, or written and
// released at once (formats/seqmeta/seqmeta_writer.h). Functions that can
// fail write the lines a build prints to an `errors` stream instead of
// standard output.

#ifndef CORVANE_FORMATS_SEQMETA_SEQMETA_BUILDER_H_
#define CORVANE_FORMATS_SEQMETA_SEQMETA_BUILDER_H_

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/covariance_source.h"
#include "core/executor.h"
#include "core/records.h"
#include "rdata/rdata_tree.h"

namespace corvane {

// What a seqMeta object is built from. The maps must outlive the build.
struct SeqMetaStudy {
  std::string object_name;  // the name the object is saved under
  int n = 0;                // samples, written as every gene's n
  double rescale = 1.0;     // the block's rescaling constant
  double sigma_sq = 1.0;    // residual variance of the study
  const GeneMap* genes = nullptr;
  const SnpInfoMap* snp_info = nullptr;
  const CovarianceMap* covariances = nullptr;
  // When set, each gene's covariances are taken from here as the gene is
  // built, instead of from `covariances`.
  const GeneCovarianceSource* gene_covariances = nullptr;
  // The whole matrix of the gene being built, when its source gave one
  // (see GeneCovarianceSource::LoadMatrix): its pairs are then read from
  // here, not from `covariances`.
  std::shared_ptr<const double[]> gene_matrix;
  // How variant names ("chrX:100" or "X:100") and messages write
  // chromosomes.
  ChromosomeStyle chr_style = ChromosomeStyle::kPlain;
};

// Where the parts of a tree being built go: the arena they are made from
// and the pool each cell name is registered in.
struct SeqMetaParts {
  RDataArena* arena = nullptr;
  RDataTagPool* tags = nullptr;
};

// Genes built by one unit, with the arena their parts were made from and
// the pool of their cell names. The arena is declared first, so that it
// goes after the nodes. When a gene of the unit failed, `complete` is false
// and the last node is that gene as far as it was built.
struct SeqMetaGenes {
  std::unique_ptr<RDataArena> arena;
  RDataTagPool tags;
  std::vector<std::unique_ptr<RDataNode>> nodes;
  bool complete = true;
};

// The sparse upper triangle of a gene's covariance matrix, as R's Matrix
// stores a dsCMatrix: row indices, column pointers and values.
struct DsCMatrix {
  std::vector<int> i;
  std::vector<int> p;
  std::vector<double> x;
};

// Fills the empty *tree: its root gets one pair-list cell named
// study.object_name holding the seqMeta list of every gene of study.genes,
// in the map's (name) order, built on `executor`. With s =
// sqrt(sigma_sq), scores are written as score * s^2 / rescale, covariances
// as cov * s^2 / rescale^2, maf unscaled, n as given and s as sey. Every
// cell name is registered in the tree's tag pool. On failure prints the
// cause and the failing gene and returns false; the tree then holds the
// genes before the failing one and what that one had built, for the caller
// to release, and nothing is to be written.
bool ConstructSeqMetaTree(const SeqMetaStudy& study, Executor& executor,
                          RDataTree* tree);

// Appends to the pair list of `root` one cell named study.object_name
// holding the main node: marked as an R object, with its four attributes and
// an empty list for the gene nodes. Returns the main node.
RDataNode* ConstructSeqMetaTreeRoot(const SeqMetaStudy& study,
                                    const SeqMetaParts& parts, RDataNode* root);

// Builds the genes of study.genes in units on `executor` and hands each
// unit's genes to `consume` on the calling thread, in the map's order; the
// unit is released when `consume` returns. Stops at the first gene that
// fails, in map order (its messages printed, its unit's genes handed over
// with `complete` false), or when `consume` returns false; returns whether
// every gene was built and consumed.
bool ConstructSeqMetaTreeGeneList(
    const SeqMetaStudy& study, Executor& executor,
    const std::function<bool(SeqMetaGenes&&)>& consume);

// The main node's attributes: dim, dimnames (the gene names in map order),
// family "gaussian" and class "seqMeta".
void ConstructSeqMetaTreeRootAttribute(const GeneMap& genes,
                                       const SeqMetaParts& parts,
                                       RDataNode* attr);

// The genes of one unit, `count` consecutive genes of the map from `first`,
// each a new node made in a new arena. On failure the outcome holds the
// cause and "ERROR in generating seqMeta output for gene ..." as messages,
// and the genes built so far, the failing one last.
Outcome<SeqMetaGenes> ConstructSeqMetaTreeGenes(const SeqMetaStudy& study,
                                                GeneMap::const_iterator first,
                                                size_t count);

// One gene: the list scores, cov, n, maf, sey with its names attribute.
// Fails when a position has no record or a covariance of the gene is
// missing or stored twice with different values, the cause written to
// *errors; the elements built so far stay in *gene_node.
bool ConstructSeqMetaTreeGene(const SeqMetaStudy& study,
                              const std::vector<Position>& positions,
                              const SeqMetaParts& parts, RDataNode* gene_node,
                              std::ostream* errors);

// The five elements of a gene. `s` is the residual standard deviation.
bool ConstructSeqMetaTreeGeneScores(const SeqMetaStudy& study, double s,
                                    const std::vector<Position>& positions,
                                    const SeqMetaParts& parts, RDataNode* node,
                                    std::ostream* errors);
bool ConstructSeqMetaTreeGeneCov(const SeqMetaStudy& study, double s_sq,
                                 const std::vector<Position>& positions,
                                 const SeqMetaParts& parts, RDataNode* node,
                                 std::ostream* errors);
void ConstructSeqMetaTreeGeneN(int n, const SeqMetaParts& parts,
                               RDataNode* node);
bool ConstructSeqMetaTreeGeneMaf(const SeqMetaStudy& study,
                                 const std::vector<Position>& positions,
                                 const SeqMetaParts& parts, RDataNode* node,
                                 std::ostream* errors);
void ConstructSeqMetaTreeGeneSey(double s, const SeqMetaParts& parts,
                                 RDataNode* node);

// The eight slots of the dsCMatrix, in order; each fills `cell` (its name,
// registered in the pool, and its value node).
void ConstructSeqMetaTreeGeneCovI(std::vector<int> i, const SeqMetaParts& parts,
                                  RDataPairList* cell);
void ConstructSeqMetaTreeGeneCovP(std::vector<int> p, const SeqMetaParts& parts,
                                  RDataPairList* cell);
void ConstructSeqMetaTreeGeneCovDim(int m, const SeqMetaParts& parts,
                                    RDataPairList* cell);
void ConstructSeqMetaTreeGeneCovDimnames(
    const std::vector<Position>& positions, ChromosomeStyle chr_style,
    const SeqMetaParts& parts, RDataPairList* cell);
void ConstructSeqMetaTreeGeneCovX(std::vector<double> x,
                                  const SeqMetaParts& parts,
                                  RDataPairList* cell);
void ConstructSeqMetaTreeGeneCovUplo(const SeqMetaParts& parts,
                                     RDataPairList* cell);
void ConstructSeqMetaTreeGeneCovFactors(const SeqMetaParts& parts,
                                        RDataPairList* cell);
void ConstructSeqMetaTreeGeneCovClass(const SeqMetaParts& parts,
                                      RDataPairList* cell);

// The column-compressed upper triangle of the gene's covariance matrix
// into the empty *matrix: m + 1 column pointers, and a row index and value
// cov * s_sq / rescale^2 for each covariance not FloatEq to 0. Fails,
// naming the pair on *errors, when a pair of the gene is missing from
// `covariances` (or holds the missing-cell marker, or conflicts).
bool ComputeDsCMatrixFromCovarianceMatrix(
    double s_sq, double rescale, const std::vector<Position>& positions,
    const CovarianceMap& covariances, DsCMatrix* matrix, std::ostream* errors);
// The same for a gene of `study`, with its rescaling constant and
// covariances, naming the pair in study.chr_style.
bool ComputeDsCMatrixFromCovarianceMatrix(
    const SeqMetaStudy& study, double s_sq,
    const std::vector<Position>& positions, DsCMatrix* matrix,
    std::ostream* errors);

}  // namespace corvane

#endif  // CORVANE_FORMATS_SEQMETA_SEQMETA_BUILDER_H_
