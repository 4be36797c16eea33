/*
 * Builds the R tree of a seqMeta object top down: the root cell with its attributes, then the
 * genes in units, each gene a list of five elements whose covariance element is a sparse matrix
 * computed pair by pair. Small helpers make the parts and register cell names, so the builders
 * pass one SeqMetaParts down to them. Units share no arena or tag pool while they are built; their
 * results are merged or consumed afterwards in map order. A failed lookup returns false up through
 * the gene and ends the build at that gene.
 */
#include "formats/seqmeta/seqmeta_builder.h"

#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <sstream>
#include <utility>

#include "core/gene_covariances.h"
#include "core/string_utils.h"

namespace corvane {

using math_utils::FloatEq;

namespace {

using NodeList = std::vector<std::unique_ptr<RDataNode>>;
using CellList = std::vector<std::unique_ptr<RDataPairList>>;

// The object of `node`, made when it has none.
RDataObject* Object(RDataArena* arena, RDataNode* node) {
  // An object already present is kept, so several setters can fill different fields of one node
  // without undoing each other.
  if (node->obj_ == nullptr) node->obj_ = MakeRDataPart<RDataObject>(arena);
  return node->obj_.get();
}

// A cell named `name` (registered in the pool) with a fresh value node that
// has an empty object.
void NameCell(const std::string& name, const SeqMetaParts& parts,
              RDataPairList* cell) {
  // Each cell gets a string of its own, even for a name used in many genes, and the pool is
  // offered that same shared string.
  cell->tag_ = std::make_shared<std::string>(name);
  AppendTagIfNotPresent(cell->tag_, parts.tags);
  cell->value_ = MakeRDataPart<RDataNode>(parts.arena);
  Object(parts.arena, cell->value_.get());
}

// A new cell appended to the pair list of the object of `node` (made when
// missing).
RDataPairList* AppendCell(const SeqMetaParts& parts, RDataNode* node) {
  RDataObject* obj = Object(parts.arena, node);
  if (obj->pair_list_ == nullptr) {
    obj->pair_list_ = std::make_unique<CellList>();
  }
  // The vector owns its cells through pointers, so the address returned stays valid when later
  // appends make the vector grow.
  obj->pair_list_->push_back(MakeRDataPart<RDataPairList>(parts.arena));
  return obj->pair_list_->back().get();
}

// Appends a cell named `name` to the pair list of `node`; returns the cell's
// value node.
RDataNode* AddCell(const std::string& name, const SeqMetaParts& parts,
                   RDataNode* node) {
  RDataPairList* cell = AppendCell(parts, node);
  NameCell(name, parts, cell);
  return cell->value_.get();
}

// The new node has no object yet; the setter that fills it makes one. Its address survives later
// appends, because the list holds pointers and not the nodes themselves.
RDataNode* AppendNode(RDataArena* arena, NodeList* list) {
  list->push_back(MakeRDataPart<RDataNode>(arena));
  return list->back().get();
}

// Replaces an integer vector the object already holds and leaves its other fields alone; the real
// and string setters work the same way.
void SetIntVector(std::vector<int> values, RDataArena* arena,
                  RDataNode* node) {
  Object(arena, node)->int_vec_ =
      std::make_unique<std::vector<int>>(std::move(values));
}

void SetRealVector(std::vector<double> values, RDataArena* arena,
                   RDataNode* node) {
  Object(arena, node)->real_vec_ =
      std::make_unique<std::vector<double>>(std::move(values));
}

void SetStringVector(std::vector<std::string> values, RDataArena* arena,
                     RDataNode* node) {
  Object(arena, node)->string_vec_ =
      std::make_unique<std::vector<std::string>>(std::move(values));
}

// Starts a fresh list each time, which destroys the nodes of an earlier one, so call it once per
// node and keep the pointer for appending.
NodeList* SetList(RDataArena* arena, RDataNode* node) {
  RDataObject* obj = Object(arena, node);
  obj->list_ = std::make_unique<NodeList>();
  return obj->list_.get();
}

// Attaches the attribute "names" holding `names` to `node`.
void SetNames(std::vector<std::string> names, const SeqMetaParts& parts,
              RDataNode* node) {
  // The attribute node is replaced, not extended: attributes attached before this call are lost,
  // so any others have to be added after it.
  node->attr_ = MakeRDataPart<RDataNode>(parts.arena);
  SetStringVector(std::move(names), parts.arena,
                  AddCell("names", parts, node->attr_.get()));
}

// Gives one name per position in the same order, so the names line up with a vector of values made
// from the same positions.
std::vector<std::string> PositionNames(const std::vector<Position>& positions,
                                       ChromosomeStyle chr_style) {
  std::vector<std::string> names;
  names.reserve(positions.size());
  for (const Position& position : positions) {
    names.push_back(PrintPosition(position, chr_style));
  }
  return names;
}

// The covariance cells a gene of `size` variants costs: its upper triangle
// and its per-variant values.
size_t GeneCells(size_t size) { return size * (size + 1) / 2 + size; }

// A unit of the build: `count` consecutive genes from `first`.
struct GeneRun {
  // Points into study.genes, so the map must not change while runs are pending. `cells` is the sum
  // of GeneCells over the run and serves as its size for the executor.
  GeneMap::const_iterator first;
  size_t count = 0;
  size_t cells = 0;
};

// Writes the message of a gene's pair (a, b) whose covariance cannot be
// had: first why, when its two orientations conflict.
void ReportMissingCovariance(const Position& a, const Position& b,
                             const SeqMetaStudy& study, std::ostream* errors) {
  double ignored = 0.0;
  // The pair is resolved again just for its status, to tell a conflict from plain absence; the
  // value is dropped.
  if (ResolveCovariance(a, b, *study.covariances, &ignored) ==
      PairCovariance::kConflicting) {
    *errors << CovarianceConflictMessage(a, b);
  }
  *errors << "ERROR: Unable to construct covariance matrix for "
          << "SeqMeta. Couldn't find covariance for Positions ("
          << PrintPosition(a, study.chr_style) << ", "
          << PrintPosition(b, study.chr_style) << ")." << std::endl;
}

}  // namespace

bool ConstructSeqMetaTree(const SeqMetaStudy& study, Executor& executor,
                          RDataTree* tree) {
  // The root parts come from the tree's own arena and pool, while each unit of genes arrives with
  // a separate pair that has to be merged in.
  const SeqMetaParts parts{&tree->arena, &tree->tags};
  RDataNode* main_node = ConstructSeqMetaTreeRoot(study, parts, &tree->root);
  NodeList* gene_nodes = main_node->obj_->list_.get();
  gene_nodes->reserve(study.genes->size());
  const std::function<bool(SeqMetaGenes&&)> adopt = [&](SeqMetaGenes&& built) {
    // The unit is released soon after this callback returns, so the tree's arena has to take over
    // the unit's arena before the nodes made from it move into the tree.
    parts.arena->Adopt(built.arena.get());
    // Genes repeat names such as "Dim" and "names", so each unit brings tags the tree may already
    // have. Merging in unit order makes the pool independent of which unit finishes first.
    for (const RDataTag& tag : built.tags) {
      AppendTagIfNotPresent(tag, parts.tags);
    }
    // `complete` is not consulted: the genes of a failing unit are attached too, and the failure
    // shows only in the return value of the gene list build.
    for (std::unique_ptr<RDataNode>& node : built.nodes) {
      gene_nodes->push_back(std::move(node));
    }
    return true;
  };
  return ConstructSeqMetaTreeGeneList(study, executor, adopt);
}

RDataNode* ConstructSeqMetaTreeRoot(const SeqMetaStudy& study,
                                    const SeqMetaParts& parts, RDataNode* root) {
  RDataNode* main_node = AddCell(study.object_name, parts, root);
  // The object flag goes with the "class" attribute attached below.
  main_node->is_object_ = true;
  main_node->attr_ = MakeRDataPart<RDataNode>(parts.arena);
  ConstructSeqMetaTreeRootAttribute(*study.genes, parts,
                                    main_node->attr_.get());
  // The list starts empty while "dim" already states the full gene count, so the two agree only
  // after every gene has been appended.
  SetList(parts.arena, main_node);
  return main_node;
}

bool ConstructSeqMetaTreeGeneList(
    const SeqMetaStudy& study, Executor& executor,
    const std::function<bool(SeqMetaGenes&&)>& consume) {
  // Units of consecutive genes of about kCellsPerUnit cells each.
  GeneMap::const_iterator next = study.genes->begin();
  // All calls share `next`, which moves through the map once, so runs are consecutive and never
  // overlap. It is advanced without a lock, so calls to this function must not run at the same
  // time.
  const std::function<Pull(GeneRun*, std::string*)> source =
      [&](GeneRun* run, std::string*) {
        if (next == study.genes->end()) return Pull::kEnd;
        run->first = next;
        // The size is tested before a gene is added, so a run can pass the limit by its last gene
        // and a huge gene still gets a unit. With a limit of 10 and genes of 3, 2 and 1 variants,
        // costing 9, 5 and 2 cells, the first run takes two genes (14 cells) and the third gene
        // starts the next run.
        while (next != study.genes->end() &&
               run->cells < Executor::kCellsPerUnit) {
          run->cells += GeneCells(next->second.size());
          ++run->count;
          ++next;
        }
        return Pull::kUnit;
      };
  const std::function<Outcome<SeqMetaGenes>(GeneRun&)> work =
      [&](GeneRun& run) {
        return ConstructSeqMetaTreeGenes(study, run.first, run.count);
      };
  const std::function<size_t(const GeneRun&)> cells = [](const GeneRun& run) {
    return run.cells;
  };
  // The functions capture locals by reference, so the executor has to be done with them when this
  // call returns.
  return executor.InOrder(source, work, consume, cells);
}

void ConstructSeqMetaTreeRootAttribute(const GeneMap& genes,
                                       const SeqMetaParts& parts,
                                       RDataNode* attr) {
  // The object is a one-dimensional array as R sees it: one extent here, and below a list with one
  // name vector of that length. Both come from the same map, which keeps them equal.
  SetIntVector({static_cast<int>(genes.size())}, parts.arena,
               AddCell("dim", parts, attr));
  RDataNode* dimnames = AddCell("dimnames", parts, attr);
  std::vector<std::string> names;
  for (const auto& gene : genes) names.push_back(gene.first);
  // The names sit one level down, since dimnames is a list with one vector per dimension.
  SetStringVector(std::move(names), parts.arena,
                  AppendNode(parts.arena, SetList(parts.arena, dimnames)));
  SetStringVector({"gaussian"}, parts.arena, AddCell("family", parts, attr));
  SetStringVector({"seqMeta"}, parts.arena, AddCell("class", parts, attr));
}

Outcome<SeqMetaGenes> ConstructSeqMetaTreeGenes(const SeqMetaStudy& study,
                                                GeneMap::const_iterator first,
                                                size_t count) {
  Outcome<SeqMetaGenes> outcome;
  SeqMetaGenes& built = outcome.value;
  built.arena = std::make_unique<RDataArena>();
  // These point into `outcome`, so they are for use within this call only.
  const SeqMetaParts parts{built.arena.get(), &built.tags};
  std::ostringstream errors;
  // A private copy whose covariances and matrix are switched for each gene, so the caller's study,
  // which other units read as well, stays unchanged.
  SeqMetaStudy gene_study = study;
  GeneMap::const_iterator gene = first;
  for (size_t g = 0; g < count; ++g, ++gene) {
    // Lives for one turn of the loop, so covariances loaded for a gene need not be kept for the
    // whole unit. gene_study points into it and is set again on the next turn before use.
    LoadedGene loaded;
    if (!LoadGene(study.gene_covariances, *study.covariances, gene->first,
                  gene->second, &loaded, &outcome.messages)) {
      outcome.ok = false;
      built.complete = false;
      return outcome;
    }
    // Without a map of its own the gene falls back to the study's. The matrix is assigned on every
    // turn, so a null one also clears that of the previous gene.
    gene_study.covariances =
        loaded.map != nullptr ? loaded.map.get() : study.covariances;
    gene_study.gene_matrix = loaded.matrix;
    // The node joins the list before it is filled, so a gene that fails here is still handed over
    // as far as it was built.
    RDataNode* node = AppendNode(parts.arena, &built.nodes);
    if (!ConstructSeqMetaTreeGene(gene_study, gene->second, parts, node,
                                  &errors)) {
      errors << "ERROR in generating seqMeta output for gene " << gene->first
             << "'. Aborting." << std::endl;
      outcome.ok = false;
      built.complete = false;
      outcome.messages = errors.str();
      return outcome;
    }
  }
  return outcome;
}

bool ConstructSeqMetaTreeGene(const SeqMetaStudy& study,
                              const std::vector<Position>& positions,
                              const SeqMetaParts& parts, RDataNode* gene_node,
                              std::ostream* errors) {
  // R matches names to elements by position, so the order of the appends below must equal the
  // order of the names set at the end.
  NodeList* elements = SetList(parts.arena, gene_node);
  // s_sq is taken from the rounded root and not from sigma_sq, which gives covariances the same
  // factor that the scores compute as s * s. A sigma_sq of 4 gives 2 and 4; for 2 the square can
  // differ from 2 in the last bits. sigma_sq must not be negative, or both become NaN.
  const double s = std::pow(study.sigma_sq, 0.5);
  const double s_sq = s * s;
  // The || fixes the order: the scores node is appended and filled before the covariance node
  // exists, and a failure in the scores leaves the gene without one.
  if (!ConstructSeqMetaTreeGeneScores(study, s, positions, parts,
                                      AppendNode(parts.arena, elements),
                                      errors) ||
      !ConstructSeqMetaTreeGeneCov(study, s_sq, positions, parts,
                                   AppendNode(parts.arena, elements), errors)) {
    return false;
  }
  ConstructSeqMetaTreeGeneN(study.n, parts, AppendNode(parts.arena, elements));
  if (!ConstructSeqMetaTreeGeneMaf(study, positions, parts,
                                   AppendNode(parts.arena, elements), errors)) {
    return false;
  }
  ConstructSeqMetaTreeGeneSey(s, parts, AppendNode(parts.arena, elements));
  // Names come last, so a gene that failed part way has elements but no names attribute.
  SetNames({"scores", "cov", "n", "maf", "sey"}, parts, gene_node);
  return true;
}

bool ConstructSeqMetaTreeGeneScores(const SeqMetaStudy& study, double s,
                                    const std::vector<Position>& positions,
                                    const SeqMetaParts& parts, RDataNode* node,
                                    std::ostream* errors) {
  const double s_sq = s * s;
  std::vector<double> scores;
  for (const Position& position : positions) {
    const auto found = study.snp_info->find(position);
    // A position without a record stops the gene before the node is touched, so no shortened score
    // vector is ever stored.
    if (found == study.snp_info->end()) {
      *errors << "ERROR: Unable to find score for Position "
              << PrintPosition(position, study.chr_style) << std::endl;
      return false;
    }
    // With score 3, s 2 and rescale 2 this stores 3 * 4 / 2 = 6. rescale must not be 0.
    scores.push_back(found->second.score * s_sq / study.rescale);
  }
  SetRealVector(std::move(scores), parts.arena, node);
  SetNames(PositionNames(positions, study.chr_style), parts, node);
  return true;
}

bool ConstructSeqMetaTreeGeneCov(const SeqMetaStudy& study, double s_sq,
                                 const std::vector<Position>& positions,
                                 const SeqMetaParts& parts, RDataNode* node,
                                 std::ostream* errors) {
  RDataObject* obj = Object(parts.arena, node);
  // The matrix is kept as a pair list of slots on class_node_, not as a vector or list of the
  // object itself.
  obj->class_node_ = MakeRDataPart<RDataNode>(parts.arena);
  RDataNode* slots = obj->class_node_.get();
  slots->is_object_ = true;
  Object(parts.arena, slots)->pair_list_ = std::make_unique<CellList>();
  DsCMatrix matrix;
  // The whole matrix is computed before the first slot is appended, so a failure leaves the slot
  // list empty and not half filled.
  if (!ComputeDsCMatrixFromCovarianceMatrix(study, s_sq, positions, &matrix,
                                            errors)) {
    return false;
  }
  ConstructSeqMetaTreeGeneCovI(std::move(matrix.i), parts,
                               AppendCell(parts, slots));
  ConstructSeqMetaTreeGeneCovP(std::move(matrix.p), parts,
                               AppendCell(parts, slots));
  // The side comes from the positions, because the stored values cannot tell it once zeros have
  // been left out.
  ConstructSeqMetaTreeGeneCovDim(static_cast<int>(positions.size()), parts,
                                 AppendCell(parts, slots));
  ConstructSeqMetaTreeGeneCovDimnames(positions, study.chr_style, parts,
                                      AppendCell(parts, slots));
  ConstructSeqMetaTreeGeneCovX(std::move(matrix.x), parts,
                               AppendCell(parts, slots));
  ConstructSeqMetaTreeGeneCovUplo(parts, AppendCell(parts, slots));
  ConstructSeqMetaTreeGeneCovFactors(parts, AppendCell(parts, slots));
  ConstructSeqMetaTreeGeneCovClass(parts, AppendCell(parts, slots));
  return true;
}

void ConstructSeqMetaTreeGeneN(int n, const SeqMetaParts& parts,
                               RDataNode* node) {
  // R has no bare scalars, so a single number is written as a vector of length 1.
  SetIntVector({n}, parts.arena, node);
}

bool ConstructSeqMetaTreeGeneMaf(const SeqMetaStudy& study,
                                 const std::vector<Position>& positions,
                                 const SeqMetaParts& parts, RDataNode* node,
                                 std::ostream* errors) {
  std::vector<double> mafs;
  for (const Position& position : positions) {
    const auto found = study.snp_info->find(position);
    // Within a gene the scores have already looked up the same positions, so a missing record is
    // reported there first; this test matters when the function is called by itself.
    if (found == study.snp_info->end()) {
      *errors << "ERROR: Unable to find maf for Position "
              << PrintPosition(position, study.chr_style) << std::endl;
      return false;
    }
    mafs.push_back(found->second.maf);
  }
  SetRealVector(std::move(mafs), parts.arena, node);
  SetNames(PositionNames(positions, study.chr_style), parts, node);
  return true;
}

void ConstructSeqMetaTreeGeneSey(double s, const SeqMetaParts& parts,
                                 RDataNode* node) {
  SetRealVector({s}, parts.arena, node);
}

void ConstructSeqMetaTreeGeneCovI(std::vector<int> i, const SeqMetaParts& parts,
                                  RDataPairList* cell) {
  NameCell("i", parts, cell);
  SetIntVector(std::move(i), parts.arena, cell->value_.get());
}

void ConstructSeqMetaTreeGeneCovP(std::vector<int> p, const SeqMetaParts& parts,
                                  RDataPairList* cell) {
  NameCell("p", parts, cell);
  SetIntVector(std::move(p), parts.arena, cell->value_.get());
}

void ConstructSeqMetaTreeGeneCovDim(int m, const SeqMetaParts& parts,
                                    RDataPairList* cell) {
  NameCell("Dim", parts, cell);
  SetIntVector({m, m}, parts.arena, cell->value_.get());
}

void ConstructSeqMetaTreeGeneCovDimnames(
    const std::vector<Position>& positions, ChromosomeStyle chr_style,
    const SeqMetaParts& parts, RDataPairList* cell) {
  NameCell("Dimnames", parts, cell);
  NodeList* list = SetList(parts.arena, cell->value_.get());
  std::vector<std::string> names = PositionNames(positions, chr_style);
  // Rows and columns are the same variants, so both dimensions carry the same names. The first
  // vector takes a copy because the second moves the names out.
  SetStringVector(names, parts.arena, AppendNode(parts.arena, list));
  SetStringVector(std::move(names), parts.arena, AppendNode(parts.arena, list));
}

void ConstructSeqMetaTreeGeneCovX(std::vector<double> x,
                                  const SeqMetaParts& parts,
                                  RDataPairList* cell) {
  NameCell("x", parts, cell);
  SetRealVector(std::move(x), parts.arena, cell->value_.get());
}

void ConstructSeqMetaTreeGeneCovUplo(const SeqMetaParts& parts,
                                     RDataPairList* cell) {
  NameCell("uplo", parts, cell);
  // Tells R's Matrix that the upper triangle is the one stored. It has to agree with the r <= c
  // loop that fills i, p and x.
  SetStringVector({"U"}, parts.arena, cell->value_.get());
}

void ConstructSeqMetaTreeGeneCovFactors(const SeqMetaParts& parts,
                                        RDataPairList* cell) {
  NameCell("factors", parts, cell);
  // Matrix keeps factorizations it has already computed in this slot; a new matrix has none, so
  // the list stays empty.
  SetList(parts.arena, cell->value_.get());
}

void ConstructSeqMetaTreeGeneCovClass(const SeqMetaParts& parts,
                                      RDataPairList* cell) {
  NameCell("class", parts, cell);
  RDataNode* node = cell->value_.get();
  SetStringVector({"dsCMatrix"}, parts.arena, node);
  // R records the package that defines an S4 class as an attribute of the class string, so it
  // hangs on this cell's value node and not on the slot list.
  node->attr_ = MakeRDataPart<RDataNode>(parts.arena);
  SetStringVector({"Matrix"}, parts.arena,
                  AddCell("package", parts, node->attr_.get()));
}

bool ComputeDsCMatrixFromCovarianceMatrix(
    double s_sq, double rescale, const std::vector<Position>& positions,
    const CovarianceMap& covariances, DsCMatrix* matrix, std::ostream* errors) {
  // The other fields keep their defaults: with no gene matrix the pairs are read from the map, and
  // messages use the plain chromosome style.
  SeqMetaStudy study;
  study.rescale = rescale;
  study.covariances = &covariances;
  return ComputeDsCMatrixFromCovarianceMatrix(study, s_sq, positions, matrix,
                                              errors);
}

bool ComputeDsCMatrixFromCovarianceMatrix(
    const SeqMetaStudy& study, double s_sq,
    const std::vector<Position>& positions, DsCMatrix* matrix,
    std::ostream* errors) {
  const double rescale = study.rescale;
  // The delimited-text reader marks a missing cell with the smallest
  // positive normal double, so that value counts as no covariance at all.
  const double kMissing = std::numeric_limits<double>::min();
  // The map is handed over in both cases, so study.covariances must be set even when a gene matrix
  // is present.
  const GeneCovariances gene_covariances =
      study.gene_matrix != nullptr
          ? GeneCovariances(positions, *study.covariances, study.gene_matrix)
          : GeneCovariances(positions, *study.covariances);
  // Entry c of p is where column c begins in i and x. For three variants with covariances 5; 0, 7;
  // 2, 0, 9 by column, i becomes 0, 1, 0, 2 and p becomes 0, 1, 2, 4. The vectors are appended to,
  // hence the need for an empty matrix.
  matrix->p.push_back(0);
  int num_values = 0;
  for (size_t c = 0; c < positions.size(); ++c) {
    // Visits each unordered pair once, the diagonal included, with rows rising inside a column as
    // the compressed format requires.
    for (size_t r = 0; r <= c; ++r) {
      double value = kMissing;
      // The marker is compared exactly and before the zero test, which might otherwise take so
      // small a number for zero and drop the pair without an error.
      if (!gene_covariances.TryGet(c, r, &value) || value == kMissing) {
        ReportMissingCovariance(positions[c], positions[r], study, errors);
        return false;
      }
      // Matrix stores no zeros; values FloatEq takes for zero count as zero.
      if (!FloatEq(value, 0.0)) {
        matrix->i.push_back(static_cast<int>(r));
        ++num_values;
        // Covariance 5 with s_sq 4 and rescale 10 gives 20 / 100 = 0.2. The zero test above looks
        // at the unscaled value, so i and p do not depend on sigma_sq or rescale.
        matrix->x.push_back((value * s_sq) / (rescale * rescale));
      }
    }
    // A column with nothing stored repeats the previous count, which marks it as empty. The last
    // entry equals the length of i and of x.
    matrix->p.push_back(num_values);
  }
  return true;
}

}  // namespace corvane
