/*
 * Turns small in-memory sets of genes, scores and covariances into a seqMeta R object tree and
 * checks the tree's nodes, the text printed on failure and a round trip through an .RData file. A
 * test fills the maps, Input puts their addresses in a study, and Build runs the construction on
 * an executor. MainNode, Element, SlotValue and Names then walk the tree by fixed indexes, so they
 * depend on the order in which the builder lays out its cells. Compute goes straight to the matrix
 * conversion, and BuildOn captures output and tree so that runs on different thread counts can be
 * compared.
 */
#include "formats/seqmeta/seqmeta_builder.h"

#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/executor.h"
#include "formats/seqmeta/seqmeta_reader.h"
#include "gtest/gtest.h"
#include "rdata/rdata_reader.h"
#include "rdata/rdata_test_support.h"
#include "rdata/rdata_writer.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

// kC has the smallest offset but lies on another chromosome. The tests list it after kA and kB, or
// ahead of kB where a gene's own order has to survive.
const Position kA{static_cast<Chromosome>(1), 100};
const Position kB{static_cast<Chromosome>(1), 200};
const Position kC{file_reader_utils::CHROMOSOME_Y, 9};

// Converts covariances directly, without a study or a tree. A failed conversion is recorded but
// does not stop the caller, because gtest's fatal assertions cannot be used in a function that
// returns a value; the matrix is returned as far as it was filled.
DsCMatrix Compute(double s_sq, double rescale,
                  const std::vector<Position>& positions,
                  const CovarianceMap& covariances) {
  DsCMatrix m;
  std::ostringstream errors;
  EXPECT_TRUE(ComputeDsCMatrixFromCovarianceMatrix(s_sq, rescale, positions,
                                                   covariances, &m, &errors));
  EXPECT_EQ("", errors.str());
  return m;
}

// The object `name` of n samples, rescaling constant 1 and residual
// variance 1, built from the maps given.
SeqMetaStudy Input(const std::string& name, int n, const GeneMap& genes,
                   const SnpInfoMap& snp_info,
                   const CovarianceMap& covariances) {
  // The study holds the addresses of the three maps, so they must outlive it: pass named objects,
  // not temporaries. Tests that need another rescale or sigma_sq set it on the returned study
  // before building.
  SeqMetaStudy study;
  study.object_name = name;
  study.n = n;
  study.genes = &genes;
  study.snp_info = &snp_info;
  study.covariances = &covariances;
  return study;
}

// The executor lives just for this call. The default of two threads makes the ordinary tests run
// the threaded path too.
bool Build(const SeqMetaStudy& study, RDataTree* tree, int threads = 2) {
  Executor executor(threads);
  return ConstructSeqMetaTree(study, executor, tree);
}

// The value of the first cell of the root's pair list, which is the study's object; the cell's tag
// is the object's name. Nothing is checked on the way down, so a test must first assert that the
// build succeeded.
const RDataNode& MainNode(const RDataNode& root) {
  return *(*root.obj_->pair_list_)[0]->value_;
}
// Genes are numbered in name order, not in the order a test lists them. Elements are 0 scores, 1
// cov, 2 n, 3 maf and 4 sey.
const RDataNode& Element(const RDataNode& root, int gene, int element) {
  return *(*(*MainNode(root).obj_->list_)[gene]->obj_->list_)[element];
}
// Goes through the S4 object in element 1 of the gene. Slots are numbered as the builder writes
// them: 0 i, 1 p, 2 Dim, 3 Dimnames, 4 x, 5 uplo, 6 factors, 7 class. A change in that order
// shifts these indexes.
const RDataNode& SlotValue(const RDataNode& root, int gene, int slot) {
  return *(*Element(root, gene, 1).obj_->class_node_->obj_->pair_list_)[slot]
              ->value_;
}
// Reads the strings of the first attribute, whatever its tag. For a score vector or a gene's list
// these are the names; for the class slot they are the package.
const std::vector<std::string>& Names(const RDataNode& node) {
  return *(*node.attr_->obj_->pair_list_)[0]->value_->obj_->string_vec_;
}

// With sigma_sq 4 and rescale 2, scores are multiplied by 4 / 2 = 2, so 1 and -1 become 2 and -2.
// Covariances are multiplied by 4 / 2^2 = 1 and keep their values.
TEST(SeqMetaBuilderTest, ScalesByResidualVarianceAndRescale) {
  const GeneMap genes = {{"G", {kA, kB}}};
  SnpInfoMap snp_info;
  snp_info[kA].score = 1.0;
  snp_info[kA].maf = 0.125;
  snp_info[kB].score = -1.0;
  snp_info[kB].maf = 0.5;
  const CovarianceMap covariances = {
      {{kA, kA}, 2.0}, {{kA, kB}, 0.5}, {{kB, kB}, 3.0}};
  SeqMetaStudy study = Input("study", 321, genes, snp_info, covariances);
  study.rescale = 2.0;
  study.sigma_sq = 4.0;
  RDataTree tree;
  ASSERT_TRUE(Build(study, &tree));
  const RDataNode& root = tree.root;
  EXPECT_EQ("study", *(*root.obj_->pair_list_)[0]->tag_);
  EXPECT_EQ((std::vector<double>{2, -2}), *Element(root, 0, 0).obj_->real_vec_);
  EXPECT_EQ((std::vector<std::string>{"1:100", "1:200"}),
            Names(Element(root, 0, 0)));
  // Column c owns the cells p[c] to p[c + 1] - 1. Column 0 has cell 0 (row 0, value 2); column 1
  // has cells 1 and 2 (rows 0 and 1, values 0.5 and 3). The lower triangle is not stored.
  EXPECT_EQ((std::vector<int>{0, 0, 1}), *SlotValue(root, 0, 0).obj_->int_vec_);
  EXPECT_EQ((std::vector<int>{0, 1, 3}), *SlotValue(root, 0, 1).obj_->int_vec_);
  EXPECT_EQ((std::vector<int>{2, 2}), *SlotValue(root, 0, 2).obj_->int_vec_);
  EXPECT_EQ((std::vector<double>{2, 0.5, 3}),
            *SlotValue(root, 0, 4).obj_->real_vec_);
  EXPECT_EQ((std::vector<int>{321}), *Element(root, 0, 2).obj_->int_vec_);
  EXPECT_EQ((std::vector<double>{0.125, 0.5}),
            *Element(root, 0, 3).obj_->real_vec_);
  EXPECT_EQ((std::vector<double>{2}), *Element(root, 0, 4).obj_->real_vec_);
}

// R needs the object bits where R itself sets them (the seqMeta list and the
// S4 matrix) and nowhere else; each cell name is pooled once.
TEST(SeqMetaBuilderTest, MarksObjectsAndPoolsEachCellNameOnce) {
  // Two genes with the same variant make the builder write the same cell names twice, which is
  // what puts the pooling to the test.
  const GeneMap genes = {{"G", {kA}}, {"H", {kA}}};
  SnpInfoMap snp_info;
  snp_info[kA].score = 1.0;
  const CovarianceMap covariances = {{{kA, kA}, 1.0}};
  RDataTree tree;
  ASSERT_TRUE(Build(Input("obj", 10, genes, snp_info, covariances), &tree));
  const RDataNode& root = tree.root;
  EXPECT_TRUE(MainNode(root).is_object_);
  EXPECT_FALSE((*MainNode(root).obj_->list_)[0]->is_object_);
  // The bit belongs to the S4 object inside the cov element, not to the node that wraps it.
  EXPECT_FALSE(Element(root, 0, 1).is_object_);
  EXPECT_TRUE(Element(root, 0, 1).obj_->class_node_->is_object_);
  EXPECT_FALSE(Element(root, 0, 0).is_object_);
  std::vector<std::string> pooled;
  for (const RDataTag& tag : tree.tags) pooled.push_back(*tag);
  // The order matters as well as the content: a name enters the pool at its first use, so the
  // object's name and the attributes of the main list come before the slots of the first gene's
  // matrix.
  const std::vector<std::string> expected = {
      "obj", "dim", "dimnames", "family", "class", "names",   "i",
      "p",   "Dim", "Dimnames", "x",      "uplo",  "factors", "package"};
  EXPECT_EQ(expected, pooled);
  // Matrix's own slots and the list of cached factorizations.
  EXPECT_EQ(0u, SlotValue(root, 0, 6).obj_->list_->size());
  EXPECT_EQ((std::vector<std::string>{"U"}),
            *SlotValue(root, 0, 5).obj_->string_vec_);
  EXPECT_EQ((std::vector<std::string>{"dsCMatrix"}),
            *SlotValue(root, 0, 7).obj_->string_vec_);
  EXPECT_EQ((std::vector<std::string>{"Matrix"}), Names(SlotValue(root, 0, 7)));
  EXPECT_EQ((std::vector<std::string>{"scores", "cov", "n", "maf", "sey"}),
            Names(*(*MainNode(root).obj_->list_)[0]));
}

TEST(SeqMetaBuilderTest, GenesInNameOrder) {
  const GeneMap genes = {{"B", {kB}}, {"A", {kA}}};
  SnpInfoMap snp_info;
  snp_info[kA].score = 1.0;
  snp_info[kB].score = 2.0;
  const CovarianceMap covariances = {{{kA, kA}, 1.0}, {{kB, kB}, 1.0}};
  RDataTree tree;
  ASSERT_TRUE(Build(Input("obj", 10, genes, snp_info, covariances), &tree));
  const RDataNode& root = tree.root;
  // The main list's first attribute is dim and its second dimnames; the gene names are the first
  // entry of dimnames.
  const RDataNode& dimnames =
      *(*MainNode(root).attr_->obj_->pair_list_)[1]->value_;
  EXPECT_EQ((std::vector<std::string>{"A", "B"}),
            *(*dimnames.obj_->list_)[0]->obj_->string_vec_);
  EXPECT_EQ((std::vector<std::string>{"1:100"}), Names(Element(root, 0, 0)));
  EXPECT_EQ((std::vector<std::string>{"1:200"}), Names(Element(root, 1, 0)));
}

TEST(SeqMetaBuilderTest, UpperTriangleLeavesOutZeros) {
  struct Case {
    const char* name;
    CovarianceMap covariances;
    std::vector<int> i;
    std::vector<int> p;
    std::vector<double> x;
  };
  // Three variants give four column pointers, even when no cell is stored. In the second case
  // column 2 lacks the zero for (kA, kC), so its rows are 1 and 2 and p ends 3, 5. In the third a
  // magnitude of exactly 1e-6 still counts as zero, while 1.5e-6 is kept as the single cell in row
  // 1 of column 1.
  const Case kCases[] = {
      {"all zero",
       {{{kA, kA}, 0},
        {{kA, kB}, 0},
        {{kB, kB}, 0},
        {{kA, kC}, 0},
        {{kB, kC}, 0},
        {{kC, kC}, 0}},
       {},
       {0, 0, 0, 0},
       {}},
      {"pair stored in the other orientation",
       {{{kA, kA}, 1},
        {{kB, kA}, 0.5},
        {{kB, kB}, 2},
        {{kC, kA}, 0},
        {{kC, kB}, 0.25},
        {{kC, kC}, 3}},
       {0, 0, 1, 1, 2},
       {0, 1, 3, 5},
       {1, 0.5, 2, 0.25, 3}},
      {"within 1e-6 of zero",
       {{{kA, kA}, 1e-6},
        {{kA, kB}, -1e-6},
        {{kB, kB}, 1.5e-6},
        {{kA, kC}, 0},
        {{kB, kC}, 0},
        {{kC, kC}, 0}},
       {1},
       {0, 0, 1, 1},
       {1.5e-6}},
  };
  for (const Case& c : kCases) {
    // With both constants 1 the scaling factor is 1, so the expected values are the input values
    // and the cutoff applies to them unchanged.
    const DsCMatrix m = Compute(1.0, 1.0, {kA, kB, kC}, c.covariances);
    EXPECT_EQ(c.i, m.i) << c.name;
    EXPECT_EQ(c.p, m.p) << c.name;
    EXPECT_EQ(c.x, m.x) << c.name;
  }
}

TEST(SeqMetaBuilderTest, MissingValuesFailTheGene) {
  struct Case {
    const char* name;
    CovarianceMap covariances;
    bool has_score_b;
    const char* printed;
    ChromosomeStyle style = ChromosomeStyle::kPlain;
  };
  // For a double, min() is the smallest positive normal number, not the most negative one. It lies
  // far below the 1e-6 cutoff, so unless the marker is recognised first the pair would pass as a
  // zero cell instead of failing the gene.
  const double kMissing = std::numeric_limits<double>::min();
  // The text is compared exactly: the cause comes first, then the line naming the gene. A pair is
  // printed with the later variant first, and the chromosome style changes just the position text.
  // Values stored under both orientations of a pair must agree, or the lookup itself reports
  // before the pair counts as not found.
  const Case kCases[] = {
      {"pair missing",
       {{{kA, kA}, 1}, {{kB, kB}, 1}},
       true,
       "ERROR: Unable to construct covariance matrix for SeqMeta. Couldn't "
       "find covariance for Positions (1:200, 1:100).\n"
       "ERROR in generating seqMeta output for gene G'. Aborting.\n"},
      {"pair holding the missing-cell marker",
       {{{kA, kA}, 1}, {{kA, kB}, kMissing}, {{kB, kB}, 1}},
       true,
       "ERROR: Unable to construct covariance matrix for SeqMeta. Couldn't "
       "find covariance for Positions (1:200, 1:100).\n"
       "ERROR in generating seqMeta output for gene G'. Aborting.\n"},
      {"pair stored twice with different values",
       {{{kA, kA}, 1}, {{kA, kB}, 0.5}, {{kB, kA}, 0.75}, {{kB, kB}, 1}},
       true,
       "ERROR in Looking up Covariance: two different covariance values were "
       "found for Positions 1:200 and 1:100. Aborting.\n"
       "ERROR: Unable to construct covariance matrix for SeqMeta. Couldn't "
       "find covariance for Positions (1:200, 1:100).\n"
       "ERROR in generating seqMeta output for gene G'. Aborting.\n"},
      {"score missing",
       {{{kA, kA}, 1}, {{kA, kB}, 1}, {{kB, kB}, 1}},
       false,
       "ERROR: Unable to find score for Position 1:200\n"
       "ERROR in generating seqMeta output for gene G'. Aborting.\n"},
      {"pair missing, chr",
       {{{kA, kA}, 1}, {{kB, kB}, 1}},
       true,
       "ERROR: Unable to construct covariance matrix for SeqMeta. Couldn't "
       "find covariance for Positions (chr1:200, chr1:100).\n"
       "ERROR in generating seqMeta output for gene G'. Aborting.\n",
       ChromosomeStyle::kChr},
      {"score missing, chr",
       {{{kA, kA}, 1}, {{kA, kB}, 1}, {{kB, kB}, 1}},
       false,
       "ERROR: Unable to find score for Position chr1:200\n"
       "ERROR in generating seqMeta output for gene G'. Aborting.\n",
       ChromosomeStyle::kChr},
  };
  for (const Case& c : kCases) {
    const GeneMap genes = {{"G", {kA, kB}}};
    SnpInfoMap snp_info;
    snp_info[kA].score = 1.0;
    // Indexing the map would create a record, so the missing score is made by not touching kB at
    // all.
    if (c.has_score_b) snp_info[kB].score = 1.0;
    RDataTree tree;
    // Must exist before the build starts, since the messages go to standard output.
    corvane_testing::CaptureStdout capture;
    SeqMetaStudy study = Input("obj", 10, genes, snp_info, c.covariances);
    study.chr_style = c.style;
    EXPECT_FALSE(Build(study, &tree)) << c.name;
    EXPECT_EQ(c.printed, capture.Text()) << c.name;
  }
}

// What a build printed and built.
struct Built {
  bool ok = false;
  std::string printed;
  // The tree as text, so that two builds can be compared by value rather than by their pointers.
  std::string tree;
  std::vector<std::string> tags;
};

// Does not require success: failed builds are compared too, including the partial tree they leave
// behind.
Built BuildOn(const SeqMetaStudy& study, int threads) {
  Built built;
  RDataTree tree;
  corvane_testing::CaptureStdout capture;
  built.ok = Build(study, &tree, threads);
  built.printed = capture.Text();
  built.tree = corvane_rdata_testing::TreeText(tree.root);
  for (const RDataTag& tag : tree.tags) built.tags.push_back(*tag);
  return built;
}

// Genes are built in units of a few genes each, on any number of threads: a
// study of many units comes out in name order, and of two failing genes in
// different units only the first in name order reports; the tree then ends
// with that gene as far as it was built. One thread and several print and
// build the same.
TEST(SeqMetaBuilderTest, ManyGenesKeepNameOrderAndTheFirstFailureReports) {
  // Owns the maps that a SeqMetaStudy points to, so good and bad must stay alive as long as the
  // inputs made from them.
  struct Study {
    GeneMap genes;
    SnpInfoMap snp_info;
    CovarianceMap covariances;
  };
  // Sixty genes of 100 variants, about a dozen to a unit, and last by name
  // one of 800, a unit of its own. Gene G20 lacks the pair of its 4th
  // and 8th variants and gene G45 the record of its first variant.
  const auto make_study = [](bool with_faults) {
    Study study;
    const auto add_gene = [&](const std::string& name, uint64_t first,
                              uint64_t size) {
      std::vector<Position> positions;
      for (uint64_t v = 0; v < size; ++v) {
        const Position p{static_cast<Chromosome>(1), first + v};
        positions.push_back(p);
        // Skips the record after the position has been listed, so the gene still names a variant
        // that has no score.
        if (with_faults && name == "G45" && v == 0) continue;
        // The gene's first position doubles as its score, which lets the checks below tell from a
        // score which gene landed at which index.
        study.snp_info[p].score = static_cast<double>(first);
        study.snp_info[p].maf = 0.1;
      }
      for (uint64_t a = 0; a < size; ++a) {
        for (uint64_t b = a; b < size; ++b) {
          if (with_faults && name == "G20" && a == 3 && b == 7) continue;
          study.covariances.Insert(positions[a], positions[b], 1.0);
        }
      }
      study.genes[name] = positions;
    };
    for (int g = 0; g < 60; ++g) {
      // The padded zero makes name order equal number order; without it G10 would sort before G2.
      // Starts are 1000 apart and genes 100 long, so no two genes share a variant or a pair.
      add_gene((g < 10 ? "G0" : "G") + std::to_string(g), 1000 * (g + 1), 100);
    }
    add_gene("Z", 1000000, 800);
    return study;
  };

  const Study good = make_study(false);
  const Study bad = make_study(true);
  const SeqMetaStudy good_input =
      Input("obj", 10, good.genes, good.snp_info, good.covariances);
  const SeqMetaStudy bad_input =
      Input("obj", 10, bad.genes, bad.snp_info, bad.covariances);
  // The run on one thread is the reference for the runs on two and three.
  const Built good_built = BuildOn(good_input, 1);
  const Built bad_built = BuildOn(bad_input, 1);
  for (int threads : {2, 3}) {
    const Built good_again = BuildOn(good_input, threads);
    EXPECT_TRUE(good_again.ok) << threads;
    EXPECT_EQ(good_built.printed, good_again.printed) << threads;
    // Compared inside EXPECT_TRUE so that a mismatch does not print both trees in full.
    EXPECT_TRUE(good_built.tree == good_again.tree) << threads;
    EXPECT_EQ(good_built.tags, good_again.tags) << threads;
    const Built bad_again = BuildOn(bad_input, threads);
    EXPECT_FALSE(bad_again.ok) << threads;
    EXPECT_EQ(bad_built.printed, bad_again.printed) << threads;
    EXPECT_TRUE(bad_built.tree == bad_again.tree) << threads;
    EXPECT_EQ(bad_built.tags, bad_again.tags) << threads;
  }

  RDataTree tree;
  ASSERT_TRUE(Build(good_input, &tree, 1));
  const RDataNode& root = tree.root;
  ASSERT_EQ(61u, MainNode(root).obj_->list_->size());
  for (int g = 0; g < 61; ++g) {
    const double first = g < 60 ? 1000.0 * (g + 1) : 1000000.0;
    const std::vector<double>& scores = *Element(root, g, 0).obj_->real_vec_;
    // Fatal, because scores[0] is read next.
    ASSERT_EQ(g < 60 ? 100u : 800u, scores.size()) << g;
    EXPECT_EQ(first, scores[0]) << g;
    // All covariances are 1, so the whole upper triangle is stored: 100 * 101 / 2 = 5050 cells,
    // and 800 * 801 / 2 = 320400 for Z.
    EXPECT_EQ(g < 60 ? 5050u : 320400u,
              SlotValue(root, g, 4).obj_->real_vec_->size())
        << g;
  }

  // G20 starts at 1000 * 21 = 21000, so its 4th and 8th variants are 21003 and 21007. G45 fails as
  // well but must leave no text.
  EXPECT_EQ(
      "ERROR: Unable to construct covariance matrix for SeqMeta. Couldn't "
      "find covariance for Positions (1:21007, 1:21003).\n"
      "ERROR in generating seqMeta output for gene G20'. Aborting.\n",
      bad_built.printed);
  // Built again because BuildOn keeps just the text of a tree, while the checks below need its
  // nodes.
  RDataTree bad_tree;
  corvane_testing::CaptureStdout capture;
  EXPECT_FALSE(Build(bad_input, &bad_tree, 1));
  // G00 to G19 whole, then G20 with its scores and the start of its cov.
  const auto& genes = *MainNode(bad_tree.root).obj_->list_;
  ASSERT_EQ(21u, genes.size());
  EXPECT_EQ(5u, genes[19]->obj_->list_->size());
  EXPECT_EQ(2u, genes[20]->obj_->list_->size());
}

// Built, written and read back: the model comes back as the builder scaled
// it (scores by sigma_sq / rescale = 2, covariances by sigma_sq / rescale^2
// = 1), with the zeros the matrix does not store.
TEST(SeqMetaBuilderTest, WrittenTreeReadsBackIntoTheScaledModel) {
  // G2 lists kC before kB although the covariance is keyed (kB, kC), so the builder has to find
  // the pair in the other orientation. kB is in both genes, so its variance is written twice and
  // both copies must agree when read into one map.
  const GeneMap genes = {{"G1", {kA, kB}}, {"G2", {kC, kB}}};
  SnpInfoMap snp_info;
  snp_info[kA].score = 1.5;
  snp_info[kA].maf = 0.125;
  snp_info[kB].score = -0.25;
  snp_info[kB].maf = 0.5;
  snp_info[kC].score = 3.0;
  snp_info[kC].maf = 0.0625;
  const CovarianceMap covariances = {{{kA, kA}, 2.0},
                                     {{kA, kB}, 0.0},
                                     {{kB, kB}, 0.75},
                                     {{kB, kC}, -0.5},
                                     {{kC, kC}, 1.25}};
  SeqMetaStudy study = Input("study", 64, genes, snp_info, covariances);
  study.rescale = 2.0;
  study.sigma_sq = 4.0;
  RDataTree built;
  ASSERT_TRUE(Build(study, &built));
  corvane_testing::ScratchDir dir;
  const std::string file = dir.File("study.RData");
  ASSERT_TRUE(PrintToSeqMeta(built.root, file));

  RDataTree tree;
  // Bound before the file is read; it stays valid because the read fills this same tree object.
  const RDataNode& root = tree.root;
  // Starting values that differ from the expected ones, so a field the reader leaves unset shows
  // up as a failure.
  int n = -1;
  int num_variants = 0;
  double sey = -1.0;
  GeneMap read_genes;
  SnpInfoMap read_snp_info;
  CovarianceMap read_covariances;
  DroppedVariants dropped;
  corvane_testing::CaptureStdout capture;
  ASSERT_TRUE(ReadRDataFile(file, &tree)) << capture.Text();
  ASSERT_TRUE(ReadSeqMetaObject(root, "",
                                {&n, &num_variants, &sey, &read_genes,
                                 &read_snp_info, &read_covariances, &dropped}))
      << capture.Text();
  EXPECT_EQ(64, n);
  // Counted per gene, 2 + 2, so kB counts twice although the study has three distinct variants.
  EXPECT_EQ(4, num_variants);
  EXPECT_EQ(2.0, sey);
  EXPECT_EQ(genes, read_genes);
  // The scores are 1.5, -0.25 and 3 times 2. These numbers are exact in binary, so they can be
  // compared without a tolerance.
  EXPECT_EQ(3.0, read_snp_info.at(kA).score);
  EXPECT_EQ(-0.5, read_snp_info.at(kB).score);
  EXPECT_EQ(6.0, read_snp_info.at(kC).score);
  EXPECT_EQ(0.125, read_snp_info.at(kA).maf);
  EXPECT_EQ(0.5, read_snp_info.at(kB).maf);
  EXPECT_EQ(0.0625, read_snp_info.at(kC).maf);
  // Keys follow each gene's own order: G2 is (C, B).
  const CovarianceMap expected = {{{kA, kA}, 2.0},
                                  {{kA, kB}, 0.0},
                                  {{kB, kB}, 0.75},
                                  {{kC, kB}, -0.5},
                                  {{kC, kC}, 1.25}};
  EXPECT_EQ(expected, read_covariances);
}

}  // namespace
}  // namespace corvane
