#include "formats/seqmeta/seqmeta_reader.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/executor.h"
#include "core/spill_file.h"
#include "formats/seqmeta/seqmeta_builder.h"
#include "gtest/gtest.h"
#include "rdata/rdata_reader.h"
#include "rdata/rdata_writer.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using file_reader_utils::CHROMOSOME_X;

const Position kA{static_cast<Chromosome>(1), 100};
const Position kB{static_cast<Chromosome>(1), 200};
const Position kC{CHROMOSOME_X, 5};

// A study of two genes sharing variant B: gene "A" = (A, B), gene "B" =
// (B, C). Valid trees for the reader tests are built from it and then
// damaged where a test needs it.
struct Model {
  GeneMap genes = {{"A", {kA, kB}}, {"B", {kB, kC}}};
  SnpInfoMap snp_info;
  CovarianceMap covariances = {
      {{kA, kA}, 2.0}, {{kA, kB}, 0.5},  {{kB, kB}, 3.0},
      {{kB, kC}, 0.0}, {{kC, kC}, 0.25},
  };
  Model() {
    snp_info[kA].score = 1.5;
    snp_info[kA].maf = 0.125;
    snp_info[kB].score = -2.0;
    snp_info[kB].maf = 0.25;
    snp_info[kC].score = 0.75;
    snp_info[kC].maf = 0.0625;
  }
};

// The root of the built tree, which it keeps alive.
std::shared_ptr<RDataNode> BuildTree(const Model& model, int n = 100,
                                     double sigma_sq = 1.0) {
  SeqMetaStudy study;
  study.object_name = "study";
  study.n = n;
  study.sigma_sq = sigma_sq;
  study.genes = &model.genes;
  study.snp_info = &model.snp_info;
  study.covariances = &model.covariances;
  auto tree = std::make_shared<RDataTree>();
  Executor executor(1);
  EXPECT_TRUE(ConstructSeqMetaTree(study, executor, tree.get()));
  return std::shared_ptr<RDataNode>(tree, &tree->root);
}

RDataNode& MainNode(RDataNode* root) {
  return *(*root->obj_->pair_list_)[0]->value_;
}
RDataNode& GeneNode(RDataNode* root, int gene) {
  return *(*MainNode(root).obj_->list_)[gene];
}
RDataNode& Element(RDataNode* root, int gene, int element) {
  return *(*GeneNode(root, gene).obj_->list_)[element];
}
RDataPairList& Slot(RDataNode* root, int gene, int slot) {
  return *(*Element(root, gene, 1).obj_->class_node_->obj_->pair_list_)[slot];
}
std::vector<int>& SlotInts(RDataNode* root, int gene, int slot) {
  return *Slot(root, gene, slot).value_->obj_->int_vec_;
}
std::vector<double>& SlotReals(RDataNode* root, int gene) {
  return *Slot(root, gene, 4).value_->obj_->real_vec_;
}
std::vector<std::string>& MainGeneNames(RDataNode* root) {
  RDataNode& dimnames = *(*MainNode(root).attr_->obj_->pair_list_)[1]->value_;
  return *(*dimnames.obj_->list_)[0]->obj_->string_vec_;
}
std::vector<std::string>& ElementNames(RDataNode* root, int gene, int element) {
  RDataNode& node = Element(root, gene, element);
  return *(*node.attr_->obj_->pair_list_)[0]->value_->obj_->string_vec_;
}
std::vector<std::string>& DimnamesOf(RDataNode* root, int gene, int which) {
  return *(*Slot(root, gene, 3).value_->obj_->list_)[which]->obj_->string_vec_;
}

struct Parsed {
  bool ok = false;
  std::string printed;
  int n = -1;
  int num_variants = 0;
  double sey = -1.0;
  GeneMap genes;
  SnpInfoMap snp_info;
  CovarianceMap covariances;
  DroppedVariants dropped;
};

// Reads the object whole, or, with `source`, gene by gene into it; the
// source keeps parsed->covariances, not the tree.
void ParseOnce(const RDataNode& root, const std::string& object_name,
               Parsed* parsed,
               std::unique_ptr<SeqMetaGeneCovariances>* source = nullptr) {
  const SeqMetaOutput out = {
      &parsed->n,        &parsed->num_variants, &parsed->sey,    &parsed->genes,
      &parsed->snp_info, &parsed->covariances,  &parsed->dropped};
  corvane_testing::CaptureStdout capture;
  if (source == nullptr) {
    parsed->ok = ReadSeqMetaObject(root, object_name, out);
  } else {
    parsed->ok =
        ReadSeqMetaObjectByGene(root, nullptr, object_name, out, source);
  }
  parsed->printed = capture.Text();
}

std::string DroppedText(const DroppedVariants& dropped) {
  std::string listed;
  for (const DroppedVariant& entry : dropped.entries()) {
    listed += entry.variant + " " + entry.gene + " " +
              DropReasonText(entry.reason) + "\n";
  }
  return listed;
}

// Reads the object whole and gives what that read, after reading it gene
// by gene as well: that read must print and fill the same, keep only pairs
// of the whole read in its shared map, and on success load for every gene
// exactly the pairs the whole read stored among the gene's positions.
Parsed Parse(const RDataNode& root, const std::string& object_name = "") {
  Parsed whole;
  ParseOnce(root, object_name, &whole);
  Parsed by_gene;
  std::unique_ptr<SeqMetaGeneCovariances> source;
  ParseOnce(root, object_name, &by_gene, &source);
  EXPECT_EQ(whole.ok, by_gene.ok);
  EXPECT_EQ(whole.printed, by_gene.printed);
  EXPECT_EQ(whole.n, by_gene.n);
  EXPECT_EQ(whole.num_variants, by_gene.num_variants);
  EXPECT_EQ(whole.sey, by_gene.sey);
  EXPECT_EQ(whole.genes, by_gene.genes);
  EXPECT_EQ(whole.snp_info.size(), by_gene.snp_info.size());
  EXPECT_EQ(DroppedText(whole.dropped), DroppedText(by_gene.dropped));
  for (const auto& [pair, value] : by_gene.covariances) {
    EXPECT_EQ(whole.covariances.count(pair), 1u);
    if (whole.covariances.count(pair) == 1) {
      EXPECT_EQ(whole.covariances.at(pair), value);
    }
  }
  if (whole.ok && by_gene.ok) {
    corvane_testing::ExpectSourceGivesWholeMapPairs(*source, whole.genes,
                                                    whole.covariances);
  }
  return whole;
}

const char kP[] = "ERROR in parsing SeqMeta RData object: ";

std::string CovarianceFailure(const std::string& line, const std::string& gene,
                              int child) {
  return kP + line + "\nERROR in parsing SeqMeta RData object::" +
         "ParseSeqMetaRDataGeneCovariance for gene '" + gene +
         "'. Aborting.\nERROR in parsing SeqMeta RData object for child " +
         std::to_string(child) + "\n";
}

TEST(SeqMetaReaderTest, ReadsEveryValueOfABuiltObject) {
  Model model;
  std::shared_ptr<RDataNode> root = BuildTree(model, 250, 4.0);
  const Parsed parsed = Parse(*root);
  ASSERT_TRUE(parsed.ok) << parsed.printed;
  EXPECT_EQ("", parsed.printed);
  EXPECT_EQ(250, parsed.n);
  EXPECT_EQ(4, parsed.num_variants);  // B is counted in both genes
  EXPECT_EQ(2.0, parsed.sey);
  EXPECT_EQ(model.genes, parsed.genes);
  ASSERT_EQ(3u, parsed.snp_info.size());
  // The builder scales scores and covariances by sey^2 = 4; maf unscaled.
  EXPECT_EQ(6.0, parsed.snp_info.at(kA).score);
  EXPECT_EQ(-8.0, parsed.snp_info.at(kB).score);
  EXPECT_EQ(3.0, parsed.snp_info.at(kC).score);
  EXPECT_EQ(0.125, parsed.snp_info.at(kA).maf);
  EXPECT_EQ(0.25, parsed.snp_info.at(kB).maf);
  EXPECT_EQ(0.0625, parsed.snp_info.at(kC).maf);
  EXPECT_EQ(-1, parsed.snp_info.at(kA).n_obs);
  const CovarianceMap expected = {
      {{kA, kA}, 8.0}, {{kA, kB}, 2.0}, {{kB, kB}, 12.0},
      {{kB, kC}, 0.0}, {{kC, kC}, 1.0},
  };
  EXPECT_EQ(expected, parsed.covariances);
}

// Each stored value lands on its cell; every other cell of the upper
// triangle, before, between and after them, reads as an explicit 0.
TEST(SeqMetaReaderTest, WalkRecordsStoredValuesAndZeroCells) {
  const Position kD{static_cast<Chromosome>(2), 7};
  struct Case {
    const char* name;
    std::vector<int> p;
    std::vector<int> i;
    std::vector<double> x;
    std::vector<double> cells;  // (0,0) (0,1) (1,1) (0,2) (1,2) (2,2)
  };
  const Case kCases[] = {
      {"example",
       {0, 1, 2, 4},
       {0, 1, 0, 2},
       {1.5, 2.5, -0.5, 4.0},
       {1.5, 0, 2.5, -0.5, 0, 4.0}},
      {"all zero", {0, 0, 0, 0}, {}, {}, {0, 0, 0, 0, 0, 0}},
      {"first and last variant zero",
       {0, 0, 1, 1},
       {1},
       {2.5},
       {0, 0, 2.5, 0, 0, 0}},
      {"dense",
       {0, 1, 3, 6},
       {0, 0, 1, 0, 1, 2},
       {1, 2, 3, 4, 5, 6},
       {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : kCases) {
    Model model;
    model.genes = {{"G", {kA, kC, kD}}};
    model.snp_info[kD].score = 1.0;
    model.snp_info[kD].maf = 0.5;
    model.covariances = {{{kA, kA}, 1}, {{kA, kC}, 1}, {{kA, kD}, 1},
                         {{kC, kC}, 1}, {{kC, kD}, 1}, {{kD, kD}, 1}};
    std::shared_ptr<RDataNode> root = BuildTree(model);
    SlotInts(root.get(), 0, 0) = c.i;
    SlotInts(root.get(), 0, 1) = c.p;
    SlotReals(root.get(), 0) = c.x;
    const Parsed parsed = Parse(*root);
    ASSERT_TRUE(parsed.ok) << c.name << ": " << parsed.printed;
    // Keys follow the gene's order: kC (X) before kD (chromosome 2).
    const CovarianceMap expected = {
        {{kA, kA}, c.cells[0]}, {{kA, kC}, c.cells[1]}, {{kC, kC}, c.cells[2]},
        {{kA, kD}, c.cells[3]}, {{kC, kD}, c.cells[4]}, {{kD, kD}, c.cells[5]},
    };
    EXPECT_EQ(expected, parsed.covariances) << c.name;
  }
}

TEST(SeqMetaReaderTest, SharedVariantMafWithinToleranceIsAccepted) {
  Model model;
  std::shared_ptr<RDataNode> root = BuildTree(model);
  (*Element(root.get(), 1, 3).obj_->real_vec_)[0] = 0.2500001;
  const Parsed parsed = Parse(*root);
  ASSERT_TRUE(parsed.ok) << parsed.printed;
  EXPECT_EQ(0.25, parsed.snp_info.at(kB).maf);
}

// A pair two genes share must hold the same value in both, including the
// zeros the matrix does not store.
TEST(SeqMetaReaderTest, SharedPairMustAgreeAcrossGenes) {
  struct Case {
    const char* name;
    std::vector<int> i;  // of gene "B" = (A, C), p = [0, 1, size]
    std::vector<double> x;
    double first_gene_ac;  // covariance (A, C) in gene "A" = (A, C)
    const char* message;
  };
  const Case kCases[] = {
      {"stored values differ",
       {0, 0, 1},
       {2, 0.5, 0.25},
       0.75,
       "covariance for pair (1:100, 23:5) was previously found to be 0.75, "
       "but in gene 'B' it was found to be 0.5. Aborting."},
      {"zero where a value was",
       {0, 1},
       {2, 0.25},
       0.75,
       "covariance for pair (1:100, 23:5) was previously found to be 0.75, "
       "but in gene 'B' it was found to be 0. Aborting."},
      {"value where a zero was",
       {0, 0, 1},
       {2, 0.5, 0.25},
       0.0,
       "covariance for pair (1:100, 23:5) was previously found to be 0, "
       "but in gene 'B' it was found to be 0.5. Aborting."},
  };
  for (const Case& c : kCases) {
    Model model;
    model.genes = {{"A", {kA, kC}}, {"B", {kA, kC}}};
    model.covariances = {
        {{kA, kA}, 2}, {{kA, kC}, c.first_gene_ac}, {{kC, kC}, 0.25}};
    std::shared_ptr<RDataNode> root = BuildTree(model);
    // Gene "B" repeats the variants; scores and maf agree, only x differs.
    SlotInts(root.get(), 1, 0) = c.i;
    SlotInts(root.get(), 1, 1) = {0, 1, static_cast<int>(c.i.size())};
    SlotReals(root.get(), 1) = c.x;
    const Parsed parsed = Parse(*root);
    EXPECT_FALSE(parsed.ok) << c.name;
    EXPECT_EQ(CovarianceFailure(c.message, "B", 1), parsed.printed) << c.name;
  }
}

// The 100 variants at(0) to at(99) of a gene wider than one band of
// columns, each with a score and a maf, their covariances value(v, w), as
// the model's only records and covariances.
template <typename At, typename Value>
std::vector<Position> WideGene(At at, Value value, Model* model) {
  model->genes.clear();
  model->snp_info.clear();
  model->covariances = CovarianceMap();
  std::vector<Position> positions;
  for (int v = 0; v < 100; ++v) {
    positions.push_back(at(v));
    model->snp_info[at(v)].score = v;
    model->snp_info[at(v)].maf = 0.125;
    for (int w = v; w < 100; ++w) {
      model->covariances.Insert(at(v), at(w), value(v, w));
    }
  }
  return positions;
}

// Genes of more variants than one band of columns: every cell comes back,
// zeros included. Of two cells that disagree with an earlier gene, the one
// met first column by column is reported, although the cells go into the
// map row by row.
TEST(SeqMetaReaderTest, WideGenesAndTheFirstConflictColumnByColumn) {
  const auto at = [](int v) {
    return Position{static_cast<Chromosome>(1),
                    static_cast<uint64_t>(1000 + v)};
  };
  const auto value = [](int a, int b) {
    return (a + b) % 11 == 0 ? 0.0 : 0.5 + (b % 7) * 0.25 + (a % 3);
  };
  Model model;
  const std::vector<Position> positions = WideGene(at, value, &model);
  model.genes = {{"A", positions}, {"B", positions}};
  std::shared_ptr<RDataNode> root = BuildTree(model);
  Parsed parsed = Parse(*root);
  ASSERT_TRUE(parsed.ok) << parsed.printed;
  EXPECT_EQ(model.covariances, parsed.covariances);

  // Gene B's cells (0, 90), met first row by row, and (70, 80), met first
  // column by column.
  const std::vector<int>& rows = SlotInts(root.get(), 1, 0);
  const std::vector<int>& columns = SlotInts(root.get(), 1, 1);
  std::vector<double>& x = SlotReals(root.get(), 1);
  for (const auto& [r, c] : {std::pair<int, int>{0, 90}, {70, 80}}) {
    for (int k = columns[c]; k < columns[c + 1]; ++k) {
      if (rows[k] == r) x[k] += 1.0;
    }
  }
  parsed = Parse(*root);
  EXPECT_FALSE(parsed.ok);
  EXPECT_EQ(CovarianceFailure("covariance for pair (1:1070, 1:1080) was "
                              "previously found to be 2.25, but in gene 'B' "
                              "it was found to be 3.25. Aborting.",
                              "B", 1),
            parsed.printed);
}

// A gene of more variants than one band of columns, lacking a few of them,
// beside a small gene sharing three: both readings skip the absent rows
// and columns, and loads of a band of its rows (Parse) fill only those.
TEST(SeqMetaReaderTest, WideGeneLackingSomeVariantsLoadsAlike) {
  const auto at = [](int v) {
    return Position{static_cast<Chromosome>(3), static_cast<uint64_t>(500 + v)};
  };
  Model model;
  const std::vector<Position> positions = WideGene(
      at, [](int v, int w) { return (v * w) % 5 == 1 ? 0.0 : v - w; }, &model);
  model.genes = {{"A", positions}, {"B", {at(10), at(50), at(90)}}};
  std::shared_ptr<RDataNode> root = BuildTree(model);
  for (int absent : {0, 33, 34, 70, 99}) {
    (*Element(root.get(), 0, 3).obj_->real_vec_)[absent] = -1;
  }
  const Parsed read = Parse(*root);
  ASSERT_TRUE(read.ok) << read.printed;
  EXPECT_EQ(95u, read.genes.at("A").size());
}

// A gene may list a variant twice; its pairs then stand in several cells,
// which must agree, the first cell column by column setting the value.
TEST(SeqMetaReaderTest, GeneListingAVariantTwiceNeedsAgreeingCells) {
  Model model;
  model.genes = {{"A", {kA, kB, kA}}};
  model.covariances = {{{kA, kA}, 2.0}, {{kA, kB}, 0.5}, {{kB, kB}, 3.0}};
  std::shared_ptr<RDataNode> root = BuildTree(model);
  Parsed parsed = Parse(*root);
  ASSERT_TRUE(parsed.ok) << parsed.printed;
  // Cell (1,2) is the pair (B, A): stored in that orientation too.
  const CovarianceMap expected = {{{kA, kA}, 2.0},
                                  {{kA, kB}, 0.5},
                                  {{kB, kA}, 0.5},
                                  {{kB, kB}, 3.0}};
  EXPECT_EQ(expected, parsed.covariances);

  // Cells (0,0), (0,1), (1,1), (0,2), ...: (0,2) is (A, A) again.
  SlotReals(root.get(), 0)[3] = 9.0;
  parsed = Parse(*root);
  EXPECT_FALSE(parsed.ok);
  EXPECT_EQ(CovarianceFailure("covariance for pair (1:100, 1:100) was "
                              "previously found to be 2, but in gene 'A' it "
                              "was found to be 9. Aborting.",
                              "A", 0),
            parsed.printed);
}

// Damage done to a valid two-gene tree, and everything the reader prints.
struct ShapeCase {
  const char* name;
  std::function<void(RDataNode*)> damage;
  std::string printed;
};

void ExpectRefused(const ShapeCase& c) {
  std::shared_ptr<RDataNode> root = BuildTree(Model());
  c.damage(root.get());
  const Parsed parsed = Parse(*root);
  EXPECT_FALSE(parsed.ok) << c.name;
  EXPECT_EQ(c.printed, parsed.printed) << c.name;
}

std::string GeneFailure(const std::string& line, const char* element,
                        const std::string& gene, int child) {
  return kP + line + "\nERROR in parsing SeqMeta RData object::" + element +
         " for gene '" + gene +
         "'. Aborting.\nERROR in parsing SeqMeta RData object for child " +
         std::to_string(child) + "\n";
}

TEST(SeqMetaReaderTest, RefusesObjectsOfTheWrongShape) {
  const ShapeCase kCases[] = {
      {"a dimension other than the gene's variant count",
       [](RDataNode* root) { SlotInts(root, 0, 2) = {1000000, 1000000}; },
       CovarianceFailure("Found 1000000 positions for gene 'A', but earlier "
                         "only found 2 positions. Aborting.",
                         "A", 0)},
      {"more gene names than genes",
       [](RDataNode* root) {
         MainGeneNames(root).push_back("C");
         (*(*MainNode(root).attr_->obj_->pair_list_)[0]
               ->value_->obj_->int_vec_)[0] = 3;
       },
       std::string(kP) +
           "Mismatching number of genes. Expected 3, but found 2. "
           "Aborting.\n"},
      {"dim differs from the gene names",
       [](RDataNode* root) {
         (*(*MainNode(root).attr_->obj_->pair_list_)[0]
               ->value_->obj_->int_vec_)[0] = 3;
       },
       std::string(kP) +
           "Main Attribute's 2nd Attribute's list of genes has wrong size. "
           "Aborting.\n"},
      {"family other than seqMeta's",
       [](RDataNode* root) {
         (*(*MainNode(root).attr_->obj_->pair_list_)[2]
               ->value_->obj_->string_vec_)[0] = "poisson";
       },
       std::string(kP) +
           "family 'poisson' is not one of gaussian, binomial and cox. "
           "Aborting.\n"},
      {"gene without maf",
       [](RDataNode* root) {
         (*(*GeneNode(root, 1).attr_->obj_->pair_list_)[0]
               ->value_->obj_->string_vec_)[3] = "maf2";
       },
       std::string(kP) +
           "item's Attribute vector has unexpected names: [scores, cov, n, "
           "maf2, sey]. Aborting.\nERROR in parsing SeqMeta RData object for "
           "child 1\n"},
      {"gene named twice",
       [](RDataNode* root) {
         MainGeneNames(root) = {"A", "A"};
       },
       GeneFailure("Already have processed gene 'A'. Aborting.",
                   "ParseSeqMetaRDataGeneScores", "A", 1)},
      {"gene object not a list",
       [](RDataNode* root) {
         GeneNode(root, 0).obj_ = std::make_unique<RDataObject>();
         GeneNode(root, 0).obj_->real_vec_ =
             std::make_unique<std::vector<double>>(5, 1.0);
       },
       std::string(kP) +
           "item's Object is not a list. Expected 5 dimension ([scores, cov, "
           "n, maf, sey]). Aborting.\n"
           "ERROR in parsing SeqMeta RData object for child 0\n"},
      {"shared variant with a different score",
       [](RDataNode* root) {
         (*Element(root, 1, 0).obj_->real_vec_)[0] = -2.0000001;
       },
       GeneFailure("Position '1:200' has different score for gene 'Bthan "
                   "when it was previously seen (-2 now vs. -2before). "
                   "Aborting.",
                   "ParseSeqMetaRDataGeneScores", "B", 1)},
      {"n differs between genes",
       [](RDataNode* root) { (*Element(root, 0, 2).obj_->int_vec_)[0] = 101; },
       GeneFailure("Previous value for n (101) does not match current value "
                   "(100). Aborting.",
                   "ParseSeqMetaRDataGeneN", "B", 1)},
      {"sey differs between genes",
       [](RDataNode* root) { (*Element(root, 1, 4).obj_->real_vec_)[0] = 1.5; },
       GeneFailure("Previous value for sey (1) does not match current value "
                   "(1.5). Aborting.",
                   "ParseSeqMetaRDataGeneSey", "B", 1)},
      {"maf names in another order",
       [](RDataNode* root) {
         ElementNames(root, 0, 3) = {"1:200", "1:100"};
       },
       GeneFailure("Found unexpected new position 1:200 in gene 'A'. "
                   "Aborting.",
                   "ParseSeqMetaRDataGeneMaf", "A", 0)},
  };
  for (const ShapeCase& c : kCases) ExpectRefused(c);
}

// Gene "A" = 1:100, 1:300, 1:500 and gene "B" = 1:200, 1:500, 1:600: B's
// later variants lie past records of A, and its 1:500 is A's. Every
// record is found and made once, and a score of 1:500 that differs in B is
// refused.
TEST(SeqMetaReaderTest, VariantsOfInterleavedGenesAreFoundWhereverTheyLie) {
  const auto pos = [](uint64_t p) {
    return Position{static_cast<Chromosome>(1), p};
  };
  Model model;
  model.genes = {{"A", {pos(100), pos(300), pos(500)}},
                 {"B", {pos(200), pos(500), pos(600)}}};
  model.snp_info.clear();
  model.covariances = CovarianceMap();
  for (const auto& [name, positions] : model.genes) {
    for (size_t i = 0; i < positions.size(); ++i) {
      const uint64_t p = positions[i].pos;
      model.snp_info[positions[i]].score = p / 100.0;
      model.snp_info[positions[i]].maf = p / 10000.0;
      for (size_t j = i; j < positions.size(); ++j) {
        model.covariances.Insert(positions[i], positions[j], 1.0 + i + j);
      }
    }
  }
  std::shared_ptr<RDataNode> root = BuildTree(model);
  const Parsed parsed = Parse(*root);
  ASSERT_TRUE(parsed.ok) << parsed.printed;
  EXPECT_EQ(model.genes, parsed.genes);
  ASSERT_EQ(5u, parsed.snp_info.size());
  for (const auto& [position, info] : model.snp_info) {
    EXPECT_EQ(info.score, parsed.snp_info.at(position).score)
        << PrintPosition(position);
    EXPECT_EQ(info.maf, parsed.snp_info.at(position).maf)
        << PrintPosition(position);
  }

  (*Element(root.get(), 1, 0).obj_->real_vec_)[1] = 5.5;
  const Parsed refused = Parse(*root);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(GeneFailure("Position '1:500' has different score for gene 'Bthan "
                        "when it was previously seen (5.5 now vs. 5before). "
                        "Aborting.",
                        "ParseSeqMetaRDataGeneScores", "B", 1),
            refused.printed);
}

TEST(SeqMetaReaderTest, RefusesCovarianceMatricesOfTheWrongShape) {
  const ShapeCase kCases[] = {
      {"uplo L",
       [](RDataNode* root) {
         (*Slot(root, 0, 5).value_->obj_->string_vec_)[0] = "L";
       },
       CovarianceFailure("Expected uplo type 'U', but found 'L'. Aborting.",
                         "A", 0)},
      {"row names in another order",
       [](RDataNode* root) {
         DimnamesOf(root, 0, 0) = {"1:200", "1:100"};
         DimnamesOf(root, 0, 1) = {"1:200", "1:100"};
       },
       CovarianceFailure(
           "Found unexpected new position 1:200 in gene 'A'. Aborting.", "A",
           0)},
      {"row and column names differ",
       [](RDataNode* root) {
         DimnamesOf(root, 1, 1) = {"1:200", "X:6"};
       },
       CovarianceFailure("Rownames don't match colnames:\n\t[1:200, X:5]\n\t"
                         "[1:200, X:6]\nAborting.",
                         "B", 1)},
      {"class dgCMatrix",
       [](RDataNode* root) {
         (*Slot(root, 0, 7).value_->obj_->string_vec_)[0] = "dgCMatrix";
       },
       CovarianceFailure(
           "Expected class name 'dsCMatrix' or 'ddiMatrix', but found "
           "'dgCMatrix'. "
           "Aborting.",
           "A", 0)},
      {"uplo missing",
       [](RDataNode* root) { *Slot(root, 0, 5).tag_ = "up"; },
       CovarianceFailure(
           "Covariance slot 'uplo' is missing or not a string. Aborting.", "A",
           0)},
      {"i longer than x",
       [](RDataNode* root) { SlotInts(root, 0, 0).push_back(1); },
       CovarianceFailure(
           "Expected i to have as many elements as x (3), but found 4. "
           "Aborting.",
           "A", 0)},
      {"i shorter than x",
       [](RDataNode* root) { SlotInts(root, 0, 0).pop_back(); },
       CovarianceFailure(
           "Expected i to have as many elements as x (3), but found 2. "
           "Aborting.",
           "A", 0)},
      {"row index past the column",
       [](RDataNode* root) {
         SlotInts(root, 0, 0) = {0, 0, 2};
       },
       CovarianceFailure(
           "Row index 2 of column 1 is outside the upper triangle (0 to 1) "
           "in gene 'A'. Aborting.",
           "A", 0)},
      {"row index in the lower triangle",
       [](RDataNode* root) {
         SlotInts(root, 0, 0) = {0, 1, 1};
         SlotInts(root, 0, 1) = {0, 2, 3};
       },
       CovarianceFailure(
           "Row index 1 of column 0 is outside the upper triangle (0 to 0) "
           "in gene 'A'. Aborting.",
           "A", 0)},
      {"negative row index",
       [](RDataNode* root) {
         SlotInts(root, 0, 0) = {-1, 0, 1};
       },
       CovarianceFailure(
           "Row index -1 of column 0 is outside the upper triangle (0 to 0) "
           "in gene 'A'. Aborting.",
           "A", 0)},
      {"rows of a column out of order",
       [](RDataNode* root) {
         SlotInts(root, 0, 0) = {0, 1, 0};
       },
       CovarianceFailure(
           "Row indices of column 1 are not increasing (1 then 0) in gene "
           "'A'. Aborting.",
           "A", 0)},
      {"p decreasing",
       [](RDataNode* root) {
         SlotInts(root, 0, 1) = {0, 4, 3};
       },
       CovarianceFailure(
           "Expected p to be non-decreasing, but p[2] is 3 after p[1] = 4. "
           "Aborting.",
           "A", 0)},
      {"p not starting at 0",
       [](RDataNode* root) {
         SlotInts(root, 0, 1) = {1, 1, 3};
       },
       CovarianceFailure("Expected p to start with 0, but found 1. Aborting.",
                         "A", 0)},
      {"p empty", [](RDataNode* root) { SlotInts(root, 0, 1).clear(); },
       CovarianceFailure(
           "Expected p to have (num_cols + 1) elements, but num_cols is 2 "
           "and size p is 0. Aborting.",
           "A", 0)},
      {"negative Dim",
       [](RDataNode* root) {
         SlotInts(root, 0, 2) = {-1, -1};
       },
       CovarianceFailure("Matrix has negative dimensions: (-1, -1). Aborting.",
                         "A", 0)},
      {"x shorter than p says",
       [](RDataNode* root) { SlotReals(root, 0).pop_back(); },
       CovarianceFailure(
           "Covariance slot 'x' is not a real vector of size 3. "
           "Aborting.",
           "A", 0)},
  };
  for (const ShapeCase& c : kCases) ExpectRefused(c);
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

std::unique_ptr<RDataNode> Strings(const std::vector<std::string>& values) {
  auto node = std::make_unique<RDataNode>();
  node->obj_ = std::make_unique<RDataObject>();
  node->obj_->string_vec_ = std::make_unique<std::vector<std::string>>(values);
  return node;
}

std::unique_ptr<RDataPairList> NamedCell(const std::string& name,
                                         std::unique_ptr<RDataNode> value) {
  auto cell = std::make_unique<RDataPairList>();
  cell->tag_ = std::make_shared<std::string>(name);
  cell->value_ = std::move(value);
  return cell;
}

std::vector<std::unique_ptr<RDataPairList>>& Cells(RDataNode& node) {
  return *node.obj_->pair_list_;
}

// The file's objects: the study, a second study "copy" when asked, and an
// object "other" that is not a seqMeta object.
// The second study's tree keeps the memory of the cell moved out of it, so
// it lives as long as the workspace.
std::shared_ptr<RDataNode> Workspace(bool two_studies) {
  std::shared_ptr<RDataNode> root = BuildTree(Model());
  Cells(*root).push_back(NamedCell("other", Strings({"x"})));
  if (!two_studies) return root;
  std::shared_ptr<RDataNode> copy = BuildTree(Model());
  Cells(*root).push_back(std::move(Cells(*copy)[0]));
  *Cells(*root).back()->tag_ = "copy";
  // A pair releases its second member first: the root, then the copy.
  auto both = std::make_shared<
      std::pair<std::shared_ptr<RDataNode>, std::shared_ptr<RDataNode>>>(
      copy, root);
  return std::shared_ptr<RDataNode>(both, root.get());
}

TEST(SeqMetaReaderTest, ChoosesTheSeqMetaObjectOfTheFile) {
  const struct {
    const char* name;
    bool two_studies;
    const char* object_name;
    bool ok;
    std::string printed;
  } kCases[] = {
      {"one study beside another object", false, "", true,
       "Reading seqMeta object 'study', the only one of the 2 objects in the "
       "file.\n"},
      {"two studies, none named", true, "", false,
       std::string(kP) +
           "The file holds 2 seqMeta objects ('study', 'copy'); name the one "
           "to convert with RDATA_OBJECT= in the script block. Aborting.\n"},
      {"two studies, one named", true, "copy", true, ""},
      {"a name the file lacks", true, "studdy", false,
       std::string(kP) +
           "The file holds no object named 'studdy'; its objects are: "
           "'study', 'other', 'copy'. Aborting.\n"},
      {"a name of another object", false, "other", false,
       std::string(kP) + "Object 'other' is not a seqMeta object. "
                         "Aborting.\n"},
  };
  const Parsed plain = Parse(*BuildTree(Model()));
  for (const auto& c : kCases) {
    const Parsed read = Parse(*Workspace(c.two_studies), c.object_name);
    EXPECT_EQ(read.ok, c.ok) << c.name;
    EXPECT_EQ(read.printed, c.printed) << c.name;
    if (c.ok) {
      EXPECT_EQ(read.covariances, plain.covariances) << c.name;
    }
  }
}

// Reverses a pair list, so that every cell stands elsewhere.
void Reverse(RDataNode* node) {
  auto& cells = *node->obj_->pair_list_;
  std::reverse(cells.begin(), cells.end());
}

TEST(SeqMetaReaderTest, ReadsAnObjectByMeaningNotLayout) {
  const Parsed plain = Parse(*BuildTree(Model()));
  std::shared_ptr<RDataNode> root = BuildTree(Model());
  RDataNode& main_node = MainNode(root.get());
  // c() of several objects: plain names, no dim, dimnames or family; and
  // an extra attribute, as prepCox's call.
  auto& attributes = Cells(*main_node.attr_);
  std::unique_ptr<RDataNode> dimnames = std::move(attributes[1]->value_);
  attributes.erase(attributes.begin(), attributes.begin() + 3);
  attributes.push_back(NamedCell("names", std::move((*dimnames->obj_->list_)[0])));
  attributes.insert(attributes.begin(), NamedCell("call", Strings({"f()"})));
  // Slots in another order; the unused factors slot gone.
  for (int gene = 0; gene < 2; ++gene) {
    RDataNode& slots = *Element(root.get(), gene, 1).obj_->class_node_;
    Cells(slots).erase(Cells(slots).begin() + 6);
    Reverse(&slots);
  }
  const Parsed read = Parse(*root, "");
  ASSERT_TRUE(read.ok) << read.printed;
  EXPECT_EQ(read.printed,
            "WARNING: seqMeta object 'study' names no family (as prepCox "
            "leaves it); it is read as every family is, scores and "
            "covariances being divided by sey squared.\n");
  EXPECT_EQ(read.genes, plain.genes);
  EXPECT_EQ(read.covariances, plain.covariances);
  EXPECT_EQ(read.snp_info.size(), plain.snp_info.size());
}

// Makes the matrix of `gene`, of `m` variants, the ddiMatrix of zeros
// seqMeta writes for a gene without covariances; gives its x slot.
std::vector<double>& MakeZeroDdiMatrix(RDataNode* root, int gene, size_t m) {
  RDataNode& slots = *Element(root, gene, 1).obj_->class_node_;
  auto& cells = Cells(slots);
  cells.erase(cells.begin(), cells.begin() + 2);      // i, p
  cells.erase(cells.begin() + 3, cells.begin() + 5);  // uplo, factors
  *cells.back()->value_->obj_->string_vec_ = {"ddiMatrix"};
  *cells[2]->value_->obj_->real_vec_ = std::vector<double>(m, 0.0);
  cells.insert(cells.begin(), NamedCell("diag", Strings({"N"})));
  return *cells[3]->value_->obj_->real_vec_;
}

// Gene "A" = (A, B) with A absent from the study; gene "B" = (B, C) with
// both absent and its matrix the ddiMatrix of zeros seqMeta then writes.
TEST(SeqMetaReaderTest, DropsAbsentVariantsAndGenesLeftEmpty) {
  Model model;
  model.covariances = {{{kA, kA}, 0.0}, {{kA, kB}, 0.0}, {{kB, kB}, 3.0},
                       {{kB, kC}, 0.0}, {{kC, kC}, 0.0}};
  std::shared_ptr<RDataNode> root = BuildTree(model);
  (*Element(root.get(), 0, 3).obj_->real_vec_)[0] = -1;
  *Element(root.get(), 1, 3).obj_->real_vec_ = {-1, -1};
  std::vector<double>& x = MakeZeroDdiMatrix(root.get(), 1, 2);

  const Parsed read = Parse(*root, "");
  ASSERT_TRUE(read.ok) << read.printed;
  EXPECT_EQ(read.printed, "");
  EXPECT_EQ(read.genes, (GeneMap{{"A", {kB}}}));
  EXPECT_EQ(read.snp_info.size(), 1u);
  EXPECT_EQ(read.covariances, (CovarianceMap{{{kB, kB}, 3.0}}));
  EXPECT_EQ(DroppedText(read.dropped),
            "1:100 A absent from the study (seqMeta maf -1)\n"
            "1:200 B absent from the study (seqMeta maf -1)\n"
            "X:5 B absent from the study (seqMeta maf -1)\n"
            "B  gene left with no variants\n");

  x = {0, 0.5};
  const Parsed nonzero = Parse(*root, "");
  EXPECT_FALSE(nonzero.ok);
  EXPECT_EQ(nonzero.printed,
            CovarianceFailure("Expected the ddiMatrix of gene 'B' to hold "
                              "only zeros. Aborting.",
                              "B", 1));
}

// A kept gene whose matrix is a ddiMatrix of zeros: each of its pairs is
// an explicit 0, read whole and loaded gene by gene alike (Parse).
TEST(SeqMetaReaderTest, ZeroDdiMatrixGivesZeroCells) {
  const Position kD{static_cast<Chromosome>(2), 7};
  Model model;
  model.genes = {{"A", {kA, kB}}, {"B", {kC, kD}}};
  model.snp_info[kD].score = 1.0;
  model.snp_info[kD].maf = 0.5;
  model.covariances = {
      {{kA, kA}, 2.0}, {{kA, kB}, 0.5}, {{kB, kB}, 3.0},
      {{kC, kC}, 0.0}, {{kC, kD}, 0.0}, {{kD, kD}, 0.0},
  };
  std::shared_ptr<RDataNode> root = BuildTree(model);
  MakeZeroDdiMatrix(root.get(), 1, 2);
  const Parsed read = Parse(*root);
  ASSERT_TRUE(read.ok) << read.printed;
  EXPECT_EQ(model.covariances, read.covariances);
}

// Gene "A" = (A, B, C) lacking one of them (maf -1) and gene "B" = (C, D):
// the matrix of A keeps its cells at the absent variant's row and column,
// which both readings skip; C is shared, A's other pairs its own.
TEST(SeqMetaReaderTest, AbsentVariantsRowsAndColumnsAreSkippedInBothReadings) {
  const Position kD{static_cast<Chromosome>(2), 7};
  const Position variants[] = {kA, kB, kC};
  for (int absent = 0; absent < 3; ++absent) {
    Model model;
    model.genes = {{"A", {kA, kB, kC}}, {"B", {kC, kD}}};
    model.snp_info[kD].score = 1.0;
    model.snp_info[kD].maf = 0.5;
    // Every cell of A differs: (0,0) 1, (0,1) 2, (1,1) 3, (0,2) 4, ...
    model.covariances = {{{kA, kA}, 1}, {{kA, kB}, 2}, {{kB, kB}, 3},
                         {{kA, kC}, 4}, {{kB, kC}, 5}, {{kC, kC}, 6},
                         {{kC, kD}, 7}, {{kD, kD}, 8}};
    std::shared_ptr<RDataNode> root = BuildTree(model);
    (*Element(root.get(), 0, 3).obj_->real_vec_)[absent] = -1;
    const Parsed read = Parse(*root);
    ASSERT_TRUE(read.ok) << read.printed;
    // B's pairs, then those of A without the absent variant.
    CovarianceMap expected = {{{kC, kC}, 6}, {{kC, kD}, 7}, {{kD, kD}, 8}};
    for (const auto& [pair, value] : model.covariances) {
      const Position& skipped = variants[absent];
      if (pair.first != skipped && pair.second != skipped &&
          pair.second != kD) {
        expected.Insert(pair.first, pair.second, value);
      }
    }
    EXPECT_EQ(expected, read.covariances) << "absent " << absent;
  }
}

// Gene "A" = (A, C) and gene "B" = (A, B, C), whose B no other gene names:
// a read gene by gene keeps only the pairs of A and C, and still reports
// the pair that differs, as the whole read does (Parse).
TEST(SeqMetaReaderTest, ConflictAmongAGenesOwnCellsIsReportedAlike) {
  Model model;
  model.genes = {{"A", {kA, kC}}, {"B", {kA, kB, kC}}};
  model.covariances = {{{kA, kA}, 1}, {{kA, kB}, 2}, {{kB, kB}, 3},
                       {{kA, kC}, 4}, {{kB, kC}, 5}, {{kC, kC}, 6}};
  std::shared_ptr<RDataNode> root = BuildTree(model);
  // Cells of B column by column: (0,0) (0,1) (1,1) (0,2) = (A, C) ...
  SlotReals(root.get(), 1)[3] = 4.5;
  const Parsed read = Parse(*root);
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(CovarianceFailure("covariance for pair (1:100, 23:5) was "
                              "previously found to be 4, but in gene 'B' it "
                              "was found to be 4.5. Aborting.",
                              "B", 1),
            read.printed);
}

// What a read gene by gene keeps in its shared map: the pairs of two
// positions several genes name, and all pairs of a gene naming one twice.
TEST(SeqMetaReaderTest, ByGeneKeepsOnlyPairsOfSharedPositions) {
  struct Case {
    const char* name;
    GeneMap genes;
    CovarianceMap shared;
  };
  const Case kCases[] = {
      {"B in both genes",
       {{"A", {kA, kB}}, {"B", {kB, kC}}},
       {{{kB, kB}, 3.0}}},
      {"no variant in two genes", {{"A", {kA, kB}}, {"B", {kC}}}, {}},
      {"A named twice",
       {{"A", {kA, kB, kA}}, {"B", {kC}}},
       {{{kA, kA}, 2.0}, {{kA, kB}, 0.5}, {{kB, kA}, 0.5}, {{kB, kB}, 3.0}}},
  };
  for (const Case& c : kCases) {
    Model model;
    model.genes = c.genes;
    model.covariances = {{{kA, kA}, 2.0},
                         {{kA, kB}, 0.5},
                         {{kB, kB}, 3.0},
                         {{kB, kC}, 0.0},
                         {{kC, kC}, 0.25}};
    std::shared_ptr<RDataNode> root = BuildTree(model);
    Parsed read;
    std::unique_ptr<SeqMetaGeneCovariances> source;
    ParseOnce(*root, "", &read, &source);
    ASSERT_TRUE(read.ok) << c.name << ": " << read.printed;
    EXPECT_EQ(c.shared, read.covariances) << c.name;
    Parse(*root);  // loads what the whole read holds
  }
}

// Loads multiply the cells they read by the source's factor, as the
// caller multiplies the shared map's.
TEST(SeqMetaReaderTest, ByGeneLoadsScaleTheirCellsAsTheSharedMapIs) {
  std::shared_ptr<RDataNode> root = BuildTree(Model());
  const Parsed whole = Parse(*root);
  Parsed read;
  std::unique_ptr<SeqMetaGeneCovariances> source;
  ParseOnce(*root, "", &read, &source);
  ASSERT_TRUE(read.ok) << read.printed;
  const auto scale = [](CovarianceMap* map) {
    map->ForEachValue([](double& value) { value *= 0.25; });
  };
  source->Rescale(0.25);
  scale(&read.covariances);
  CovarianceMap scaled = whole.covariances;
  scale(&scaled);
  corvane_testing::ExpectSourceGivesWholeMapPairs(*source, whole.genes, scaled);
}

// Writes the object of `root` to a file and reads it back gene by gene as
// a study is read: its large vectors set aside as the file is read, each
// gene's part of the tree released once the gene is read. It must print
// and keep what the whole read of `root` does, and load every gene's pairs,
// and runs of its rows, after the tree is gone. `check_tree` looks at the
// tree read before it is walked.
void ExpectFileReadByGeneAsWhole(
    const RDataNode& root,
    const std::function<void(RDataTree*)>& check_tree = nullptr) {
  const Parsed whole = Parse(root);
  ASSERT_TRUE(whole.ok) << whole.printed;
  corvane_testing::ScratchDir dir;
  const std::string file = dir.File("study.RData");
  ASSERT_TRUE(PrintToSeqMeta(root, file));

  auto tree = std::make_unique<RDataTree>();
  tree->set_aside = std::make_unique<SpillFile>();
  ASSERT_TRUE(ReadRDataFile(file, tree.get()));
  if (check_tree) check_tree(tree.get());
  Parsed read;
  std::unique_ptr<SeqMetaGeneCovariances> source;
  {
    const SeqMetaOutput out = {
        &read.n,        &read.num_variants, &read.sey,    &read.genes,
        &read.snp_info, &read.covariances,  &read.dropped};
    corvane_testing::CaptureStdout capture;
    read.ok = ReadSeqMetaTreeByGene(tree.get(), "", out, &source);
    read.printed = capture.Text();
  }
  for (const auto& gene : *MainNode(&tree->root).obj_->list_) {
    EXPECT_EQ(nullptr, gene);  // released as read
  }
  tree.reset();
  ASSERT_TRUE(read.ok) << read.printed;
  EXPECT_EQ(whole.printed, read.printed);
  EXPECT_EQ(whole.genes, read.genes);
  EXPECT_EQ(whole.num_variants, read.num_variants);
  corvane_testing::ExpectSourceGivesWholeMapPairs(*source, whole.genes,
                                                  whole.covariances);
}

// Two genes of 100 variants, their cells set aside, beside a small gene
// sharing two variants with the first; the first lacking three variants
// or none.
TEST(SeqMetaReaderTest, ByGeneReadOfAFileLoadsSetAsideCellsAfterTheTree) {
  const auto at = [](int v) {
    return Position{static_cast<Chromosome>(2), static_cast<uint64_t>(700 + v)};
  };
  const auto value = [](int v, int w) {
    return (v + w) % 4 == 0 ? 0.0 : v * 0.5 - w;
  };
  Model model;
  const std::vector<Position> positions = WideGene(at, value, &model);
  // Gene C, as wide on another chromosome, is loaded after gene A.
  Model other;
  const std::vector<Position> other_positions = WideGene(
      [](int v) {
        return Position{static_cast<Chromosome>(3),
                        static_cast<uint64_t>(100 + v)};
      },
      [&](int v, int w) { return value(v, w) + 100; }, &other);
  model.snp_info.insert(other.snp_info.begin(), other.snp_info.end());
  for (const auto& [pair, cell] : other.covariances) {
    model.covariances.Insert(pair.first, pair.second, cell);
  }
  model.genes = {
      {"A", positions}, {"B", {at(3), at(60)}}, {"C", other_positions}};
  for (const std::vector<int>& absent :
       {std::vector<int>{}, std::vector<int>{0, 41, 99}}) {
    std::shared_ptr<RDataNode> root = BuildTree(model);
    for (int v : absent) (*Element(root.get(), 0, 3).obj_->real_vec_)[v] = -1;
    ExpectFileReadByGeneAsWhole(*root, [](RDataTree* tree) {
      // Gene A's 5050 cells are set aside (and C's); gene B's 3 and A's 101
      // column pointers stay in the tree.
      EXPECT_NE(nullptr, Slot(&tree->root, 0, 4).value_->obj_->set_aside_);
      EXPECT_NE(nullptr, Slot(&tree->root, 0, 0).value_->obj_->set_aside_);
      EXPECT_EQ(nullptr, Slot(&tree->root, 0, 1).value_->obj_->set_aside_);
      EXPECT_EQ(nullptr, Slot(&tree->root, 1, 4).value_->obj_->set_aside_);
    });
  }
}

// A study whose tree fills many blocks of its arena: the memory of the
// genes read goes back as the walk goes, and no part still in use goes
// with it (a fault the address sanitizer reports).
TEST(SeqMetaReaderTest, ByGeneReadOfManyGenesGivesBackTheirMemory) {
  Model model;
  model.genes.clear();
  model.snp_info.clear();
  model.covariances = CovarianceMap();
  for (int g = 0; g < 1500; ++g) {
    std::vector<Position> gene;
    for (int v = 0; v < 3; ++v) {
      const Position at{static_cast<Chromosome>(1 + g % 22),
                        static_cast<uint64_t>(1000 + 10 * g + v)};
      gene.push_back(at);
      model.snp_info[at].score = g + v * 0.5;
      model.snp_info[at].maf = 0.25;
    }
    for (int v = 0; v < 3; ++v) {
      for (int w = v; w < 3; ++w) {
        model.covariances.Insert(gene[v], gene[w], g * 0.125 + v - w);
      }
    }
    model.genes["G" + std::to_string(g)] = gene;
  }
  ExpectFileReadByGeneAsWhole(*BuildTree(model));
}

// Gives gene `gene`'s x slot three values set aside in `file`.
void SetCellsAside(RDataNode* root, int gene, const SpillFile* file) {
  RDataObject& x = *Slot(root, gene, 4).value_->obj_;
  x.real_vec_.reset();
  x.set_aside_ = std::make_unique<RDataSetAside>(
      RDataSetAside{SEXPTYPE_REAL_VECTOR, file, 0, 3});
}

// Cells that cannot be read back fail the read, or, for a gene sharing no
// variant, whose first pass does not read its cells, the load: a load
// prints nothing and gives its ERROR line in the message.
TEST(SeqMetaReaderTest, ByGeneCellsThatCannotBeReadBackFailTheReadOrLoad) {
  const std::string unreadable =
      std::string(kP) +
      "Unable to read back the covariances of gene 'A': Unable to read a "
      "temporary file: it ends too soon. Aborting.\n";
  // Gene A's cells (A, A), (A, B), (B, B) claim one more value than the
  // file holds.
  SpillFile file;
  for (double value : {2.0, 0.5}) file.Append(value);
  ASSERT_TRUE(file.Flush());
  std::shared_ptr<RDataNode> root = BuildTree(Model());
  SetCellsAside(root.get(), 0, &file);
  Parsed read;
  std::unique_ptr<SeqMetaGeneCovariances> source;
  ParseOnce(*root, "", &read, &source);
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(unreadable +
                "ERROR in parsing SeqMeta RData object::"
                "ParseSeqMetaRDataGeneCovariance for gene 'A'. Aborting.\n"
                "ERROR in parsing SeqMeta RData object for child 0\n",
            read.printed);

  Model apart;
  apart.genes = {{"A", {kA, kB}}, {"B", {kC}}};
  apart.covariances = {
      {{kA, kA}, 2.0}, {{kA, kB}, 0.5}, {{kB, kB}, 3.0}, {{kC, kC}, 0.25}};
  root = BuildTree(apart);
  SetCellsAside(root.get(), 0, &file);
  Parsed apart_read;
  ParseOnce(*root, "", &apart_read, &source);
  ASSERT_TRUE(apart_read.ok) << apart_read.printed;
  std::shared_ptr<const CovarianceMap> loaded;
  std::string message;
  corvane_testing::CaptureStdout capture;
  EXPECT_FALSE(source->Load("A", apart_read.genes.at("A"), &loaded, &message));
  EXPECT_EQ(unreadable, message);
  EXPECT_EQ("", capture.Text());
}

}  // namespace
}  // namespace corvane
