#include "formats/seqmeta/seqmeta_builder.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <utility>

#include "core/gene_covariances.h"
#include "core/shared_runs.h"
#include "core/string_utils.h"

namespace corvane {

using math_utils::FloatEq;

namespace {

// A cell named `name` (registered in the pool) with a fresh, empty value
// node.
void NameCell(const std::string& name, RDataTagPool* tags,
              RDataPairList* cell) {
  cell->tag_ = std::make_shared<std::string>(name);
  AppendTagIfNotPresent(cell->tag_, tags);
  cell->value_ = std::make_unique<RDataNode>();
  cell->value_->obj_ = std::make_unique<RDataObject>();
}

// Gives `node` a pair-list object if it has none and appends a named cell;
// returns the cell's value node.
RDataNode* AddCell(const std::string& name, RDataTagPool* tags,
                   RDataNode* node) {
  if (node->obj_ == nullptr) node->obj_ = std::make_unique<RDataObject>();
  if (node->obj_->pair_list_ == nullptr) {
    node->obj_->pair_list_ =
        std::make_unique<std::vector<std::unique_ptr<RDataPairList>>>();
  }
  auto cell = std::make_unique<RDataPairList>();
  NameCell(name, tags, cell.get());
  RDataNode* value = cell->value_.get();
  node->obj_->pair_list_->push_back(std::move(cell));
  return value;
}

RDataNode* AppendNode(std::vector<std::unique_ptr<RDataNode>>* list) {
  list->push_back(std::make_unique<RDataNode>());
  return list->back().get();
}

RDataPairList* NewSlot(RDataNode* slots) {
  slots->obj_->pair_list_->push_back(std::make_unique<RDataPairList>());
  return slots->obj_->pair_list_->back().get();
}

void SetIntVector(const std::vector<int>& values, RDataNode* node) {
  if (node->obj_ == nullptr) node->obj_ = std::make_unique<RDataObject>();
  node->obj_->int_vec_ = std::make_unique<std::vector<int>>(values);
}

void SetRealVector(const std::vector<double>& values, RDataNode* node) {
  if (node->obj_ == nullptr) node->obj_ = std::make_unique<RDataObject>();
  node->obj_->real_vec_ = std::make_unique<std::vector<double>>(values);
}

void SetStringVector(const std::vector<std::string>& values, RDataNode* node) {
  if (node->obj_ == nullptr) node->obj_ = std::make_unique<RDataObject>();
  node->obj_->string_vec_ = std::make_unique<std::vector<std::string>>(values);
}

std::vector<std::unique_ptr<RDataNode>>* SetList(RDataNode* node) {
  if (node->obj_ == nullptr) node->obj_ = std::make_unique<RDataObject>();
  node->obj_->list_ =
      std::make_unique<std::vector<std::unique_ptr<RDataNode>>>();
  return node->obj_->list_.get();
}

// Attaches the attribute "names" holding `names` to `node`.
void SetNames(const std::vector<std::string>& names, RDataTagPool* tags,
              RDataNode* node) {
  node->attr_ = std::make_unique<RDataNode>();
  SetStringVector(names, AddCell("names", tags, node->attr_.get()));
}

std::vector<std::string> PositionNames(const std::vector<Position>& positions) {
  std::vector<std::string> names;
  names.reserve(positions.size());
  for (const Position& position : positions) {
    names.push_back(PrintPosition(position));
  }
  return names;
}

// Genes are built in runs of about this many covariance cells, shared by
// two threads.
constexpr size_t kRunCells = size_t{1} << 16;

}  // namespace

bool ConstructSeqMetaTree(const std::string& object_name, int n,
                          const double& rescale, const double& sigma_sq,
                          const GeneMap& genes, const SnpInfoMap& snp_info,
                          const CovarianceMap& covariances, RDataTagPool* tags,
                          RDataNode* root) {
  RDataNode* main_node = AddCell(object_name, tags, root);
  return ConstructSeqMetaTreeRootObject(n, rescale, sigma_sq, genes, snp_info,
                                        covariances, tags, main_node);
}

bool ConstructSeqMetaTreeRootObject(int n, const double& rescale,
                                    const double& sigma_sq,
                                    const GeneMap& genes,
                                    const SnpInfoMap& snp_info,
                                    const CovarianceMap& covariances,
                                    RDataTagPool* tags, RDataNode* main_node) {
  main_node->is_object_ = true;
  main_node->attr_ = std::make_unique<RDataNode>();
  if (!ConstructSeqMetaTreeRootAttribute(genes, tags, main_node->attr_.get())) {
    return false;
  }
  main_node->obj_ = std::make_unique<RDataObject>();
  std::vector<std::unique_ptr<RDataNode>>* gene_nodes = SetList(main_node);
  std::vector<const GeneMap::value_type*> gene_list;
  gene_list.reserve(genes.size());
  for (const auto& gene : genes) gene_list.push_back(&gene);
  gene_nodes->resize(gene_list.size());
  const double s = std::pow(sigma_sq, 0.5);
  const auto build = [&](size_t g, BuildReport report, RDataTagPool* pool) {
    (*gene_nodes)[g] = std::make_unique<RDataNode>();
    return ConstructSeqMetaTreeGene(n, rescale, s, gene_list[g]->second,
                                    snp_info, covariances, pool,
                                    (*gene_nodes)[g].get(), report);
  };
  // Every gene is built quietly first, on two threads with a tag pool each.
  std::vector<size_t> cells(gene_list.size());
  for (size_t g = 0; g < gene_list.size(); ++g) {
    const size_t size = gene_list[g]->second.size();
    cells[g] = size * (size + 1) / 2 + size;
  }
  RDataTagPool helper_tags;
  const std::vector<SharedRun> runs =
      ShareRuns(cells, kRunCells, [&](size_t begin, size_t end, int thread) {
        RDataTagPool* pool = thread == 0 ? tags : &helper_tags;
        for (size_t g = begin; g < end; ++g) {
          if (!build(g, BuildReport::kQuiet, pool)) return false;
        }
        return true;
      });
  for (const RDataTag& tag : helper_tags) AppendTagIfNotPresent(tag, tags);
  // A run that failed quietly is built again in order, printing: the first
  // gene that fails reports exactly as a build in order would.
  for (const SharedRun& run : runs) {
    if (run.succeeded) continue;
    for (size_t g = run.begin; g < run.end; ++g) {
      if (!build(g, BuildReport::kPrint, tags)) {
        std::cout << "ERROR in generating seqMeta output for gene "
                  << gene_list[g]->first << "'. Aborting." << std::endl;
        return false;
      }
    }
  }
  return true;
}

bool ConstructSeqMetaTreeRootAttribute(const GeneMap& genes, RDataTagPool* tags,
                                       RDataNode* attr) {
  SetIntVector({static_cast<int>(genes.size())}, AddCell("dim", tags, attr));
  RDataNode* dimnames = AddCell("dimnames", tags, attr);
  std::vector<std::string> names;
  for (const auto& gene : genes) names.push_back(gene.first);
  SetStringVector(names, AppendNode(SetList(dimnames)));
  SetStringVector({"gaussian"}, AddCell("family", tags, attr));
  SetStringVector({"seqMeta"}, AddCell("class", tags, attr));
  return true;
}

bool ConstructSeqMetaTreeGene(int n, const double& rescale, const double& s,
                              const std::vector<Position>& positions,
                              const SnpInfoMap& snp_info,
                              const CovarianceMap& covariances,
                              RDataTagPool* tags, RDataNode* gene_node,
                              BuildReport report) {
  std::vector<std::unique_ptr<RDataNode>>* elements = SetList(gene_node);
  const double s_sq = s * s;
  if (!ConstructSeqMetaTreeGeneScores(s, rescale, positions, snp_info, tags,
                                      AppendNode(elements), report) ||
      !ConstructSeqMetaTreeGeneCov(s_sq, rescale, positions, covariances, tags,
                                   AppendNode(elements), report) ||
      !ConstructSeqMetaTreeGeneN(n, AppendNode(elements)) ||
      !ConstructSeqMetaTreeGeneMaf(positions, snp_info, tags,
                                   AppendNode(elements), report) ||
      !ConstructSeqMetaTreeGeneSey(s, AppendNode(elements))) {
    return false;
  }
  SetNames({"scores", "cov", "n", "maf", "sey"}, tags, gene_node);
  return true;
}

bool ConstructSeqMetaTreeGeneScores(const double& s, const double& rescale,
                                    const std::vector<Position>& positions,
                                    const SnpInfoMap& snp_info,
                                    RDataTagPool* tags, RDataNode* node,
                                    BuildReport report) {
  const double s_sq = s * s;
  std::vector<double> scores;
  for (const Position& position : positions) {
    const auto found = snp_info.find(position);
    if (found == snp_info.end()) {
      if (report == BuildReport::kQuiet) return false;
      std::cout << "ERROR: Unable to find score for Position "
                << PrintPosition(position) << std::endl;
      return false;
    }
    scores.push_back(found->second.score * s_sq / rescale);
  }
  SetRealVector(scores, node);
  SetNames(PositionNames(positions), tags, node);
  return true;
}

bool ConstructSeqMetaTreeGeneCov(const double& s_sq, const double& rescale,
                                 const std::vector<Position>& positions,
                                 const CovarianceMap& covariances,
                                 RDataTagPool* tags, RDataNode* node,
                                 BuildReport report) {
  node->obj_ = std::make_unique<RDataObject>();
  node->obj_->class_node_ = std::make_unique<RDataNode>();
  RDataNode* slots = node->obj_->class_node_.get();
  slots->is_object_ = true;
  slots->obj_ = std::make_unique<RDataObject>();
  slots->obj_->pair_list_ =
      std::make_unique<std::vector<std::unique_ptr<RDataPairList>>>();
  std::vector<int> i;
  std::vector<int> p;
  std::vector<double> x;
  if (!ComputeDsCMatrixFromCovarianceMatrix(s_sq, rescale, positions,
                                            covariances, &i, &p, &x, report)) {
    return false;
  }
  return ConstructSeqMetaTreeGeneCovI(i, tags, NewSlot(slots)) &&
         ConstructSeqMetaTreeGeneCovP(p, tags, NewSlot(slots)) &&
         ConstructSeqMetaTreeGeneCovDim(static_cast<int>(positions.size()),
                                        tags, NewSlot(slots)) &&
         ConstructSeqMetaTreeGeneCovDimnames(positions, tags, NewSlot(slots)) &&
         ConstructSeqMetaTreeGeneCovX(x, tags, NewSlot(slots)) &&
         ConstructSeqMetaTreeGeneCovUplo(tags, NewSlot(slots)) &&
         ConstructSeqMetaTreeGeneCovFactors(tags, NewSlot(slots)) &&
         ConstructSeqMetaTreeGeneCovClass(tags, NewSlot(slots));
}

bool ConstructSeqMetaTreeGeneN(int n, RDataNode* node) {
  SetIntVector({n}, node);
  return true;
}

bool ConstructSeqMetaTreeGeneMaf(const std::vector<Position>& positions,
                                 const SnpInfoMap& snp_info, RDataTagPool* tags,
                                 RDataNode* node, BuildReport report) {
  std::vector<double> mafs;
  for (const Position& position : positions) {
    const auto found = snp_info.find(position);
    if (found == snp_info.end()) {
      if (report == BuildReport::kQuiet) return false;
      std::cout << "ERROR: Unable to find maf for Position "
                << PrintPosition(position) << std::endl;
      return false;
    }
    mafs.push_back(found->second.maf);
  }
  SetRealVector(mafs, node);
  SetNames(PositionNames(positions), tags, node);
  return true;
}

bool ConstructSeqMetaTreeGeneSey(const double& s, RDataNode* node) {
  SetRealVector({s}, node);
  return true;
}

bool ConstructSeqMetaTreeGeneCovI(const std::vector<int>& i, RDataTagPool* tags,
                                  RDataPairList* cell) {
  NameCell("i", tags, cell);
  SetIntVector(i, cell->value_.get());
  return true;
}

bool ConstructSeqMetaTreeGeneCovP(const std::vector<int>& p, RDataTagPool* tags,
                                  RDataPairList* cell) {
  NameCell("p", tags, cell);
  SetIntVector(p, cell->value_.get());
  return true;
}

bool ConstructSeqMetaTreeGeneCovDim(int m, RDataTagPool* tags,
                                    RDataPairList* cell) {
  NameCell("Dim", tags, cell);
  SetIntVector({m, m}, cell->value_.get());
  return true;
}

bool ConstructSeqMetaTreeGeneCovDimnames(const std::vector<Position>& positions,
                                         RDataTagPool* tags,
                                         RDataPairList* cell) {
  NameCell("Dimnames", tags, cell);
  std::vector<std::unique_ptr<RDataNode>>* list = SetList(cell->value_.get());
  const std::vector<std::string> names = PositionNames(positions);
  SetStringVector(names, AppendNode(list));
  SetStringVector(names, AppendNode(list));
  return true;
}

bool ConstructSeqMetaTreeGeneCovX(const std::vector<double>& x,
                                  RDataTagPool* tags, RDataPairList* cell) {
  NameCell("x", tags, cell);
  SetRealVector(x, cell->value_.get());
  return true;
}

bool ConstructSeqMetaTreeGeneCovUplo(RDataTagPool* tags, RDataPairList* cell) {
  NameCell("uplo", tags, cell);
  SetStringVector({"U"}, cell->value_.get());
  return true;
}

bool ConstructSeqMetaTreeGeneCovFactors(RDataTagPool* tags,
                                        RDataPairList* cell) {
  NameCell("factors", tags, cell);
  SetList(cell->value_.get());
  return true;
}

bool ConstructSeqMetaTreeGeneCovClass(RDataTagPool* tags, RDataPairList* cell) {
  NameCell("class", tags, cell);
  RDataNode* node = cell->value_.get();
  SetStringVector({"dsCMatrix"}, node);
  node->attr_ = std::make_unique<RDataNode>();
  SetStringVector({"Matrix"}, AddCell("package", tags, node->attr_.get()));
  return true;
}

bool ComputeDsCMatrixFromCovarianceMatrix(
    const double& s_sq, const double& rescale,
    const std::vector<Position>& positions, const CovarianceMap& covariances,
    std::vector<int>* i, std::vector<int>* p, std::vector<double>* x,
    BuildReport report) {
  // The delimited-text reader marks a missing cell with the smallest
  // positive normal double, so that value counts as no covariance at all.
  const double kMissing = std::numeric_limits<double>::min();
  const GeneCovariances gene_covariances(positions, covariances);
  p->push_back(0);
  int num_values = 0;
  for (size_t c = 0; c < positions.size(); ++c) {
    for (size_t r = 0; r <= c; ++r) {
      double value = kMissing;
      const bool found = report == BuildReport::kQuiet
                             ? gene_covariances.TryGet(c, r, &value)
                             : gene_covariances.Get(c, r, &value);
      if (!found || value == kMissing) {
        if (report == BuildReport::kQuiet) return false;
        std::cout << "ERROR: Unable to construct covariance matrix for "
                  << "SeqMeta. Couldn't find covariance for Positions ("
                  << PrintPosition(positions[c]) << ", "
                  << PrintPosition(positions[r]) << ")." << std::endl;
        return false;
      }
      // Matrix stores no zeros; values FloatEq takes for zero count as zero.
      if (!FloatEq(value, 0.0)) {
        i->push_back(static_cast<int>(r));
        ++num_values;
        x->push_back((value * s_sq) / (rescale * rescale));
      }
    }
    p->push_back(num_values);
  }
  return true;
}

}  // namespace corvane
