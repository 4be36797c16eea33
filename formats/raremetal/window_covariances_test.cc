/*
 * Checks that window covariances become the right gene covariances, and covers the sigma estimate,
 * the check of skipped variants and the in-place rescaling. The gene tests on hand-written rows
 * share one helper, which computes the genes twice: once from the full rows, and once from rows
 * split between a spill and a reduced map. It compares the two runs and returns the first, so the
 * expected numbers in a test are those of the whole reading. The last test instead runs the group,
 * score and covariance readers on sample files and feeds their output through the sigma, gene and
 * sanity steps in that order.
 */
#include "formats/raremetal/window_covariances.h"

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "formats/raremetal/raremetal_covariance_reader.h"
#include "formats/raremetal/raremetal_group_reader.h"
#include "formats/raremetal/raremetal_score_reader.h"
#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_testing::CaptureStdout;
using corvane_testing::ExpectSourceGivesWholeMapPairs;
using corvane_testing::SourcePath;

// Uses EXPECT rather than ASSERT because gtest's fatal assertions need a function returning void.
// A text that does not parse marks the test as failed but still hands back a position.
Position Pos(const std::string& text) {
  Position p;
  EXPECT_TRUE(ParsePosition(text, &p)) << text;
  return p;
}

// Keeps the order of its arguments. A covariance is stored under one orientation, so swapping a
// and b names a different key.
std::pair<Position, Position> Pair(const std::string& a, const std::string& b) {
  return {Pos(a), Pos(b)};
}

// What one run of ComputeCovarianceByGene left behind, including what it printed. When ok is
// false, skip and covariances still hold the entries added before the failure.
struct GeneResult {
  bool ok = false;
  std::set<Position> skip;
  CovarianceMap covariances;
  std::string output;
};

// Starts from an empty map and skip set, so a pair found already stored can come only from this
// run. A null `shared` asks for every pair; otherwise only pairs of two shared positions are
// stored.
GeneResult ComputeWith(const GeneCovarianceScale& scale, const GeneMap& genes,
                       const WindowCovarianceMap& windows,
                       const std::vector<Position>* shared) {
  GeneResult result;
  CaptureStdout capture;
  // The capture is alive before this call, so an ERROR line ends up in result.output, where the
  // two readings can be compared.
  result.ok = ComputeCovarianceByGene(scale, genes, windows, &result.skip,
                                      &result.covariances, shared);
  result.output = capture.Text();
  return result;
}

// The whole reading's result, once a reading gene by gene has been checked
// against it: the same outcome and messages, and, when it succeeds, a
// source giving every gene exactly the whole map's pairs.
GeneResult ByGene(const GeneMap& genes, const WindowCovarianceMap& windows,
                  int num_samples = 100, double sigma = 1.0,
                  double rescale = 1.0, double factor = 1.0) {
  // The braces fill the struct by position: num_samples, sigma, rescale, factor. Three of them are
  // doubles, so a changed member order would still compile and give wrong scales.
  const GeneCovarianceScale scale = {num_samples, sigma, rescale, factor};
  GeneResult whole = ComputeWith(scale, genes, windows, nullptr);
  // The rows set aside as the reader sets them aside.
  auto spill = std::make_unique<WindowRowSpill>(SharedGenePositions(genes));
  // A copy, since the loop below cuts rows down while the caller's map, often the one shared by
  // several tests, must stay whole.
  WindowCovarianceMap kept = windows;
  for (auto& [position, row] : kept) {
    if (!spill->Takes(position)) continue;
    spill->Add(position, row);
    // The self-covariance is looked up before the row is replaced, as the pointer refers into the
    // old row. The reduced row keeps that one value because ComputeCovarianceByGene still asks
    // whether an unshared variant has one; without it the variant would land in skip and differ
    // from the whole reading. A variant that had none gets an empty row and is skipped in both
    // readings.
    const double* self = FindNeighbour(position, row, position);
    row = self == nullptr ? WindowRow() : WindowRow{{position.pos, *self}};
  }
  std::string error;
  // Comes after the last Add and before the source below reads any row back.
  EXPECT_TRUE(spill->Finish(&error)) << error;
  // Uses spill->shared() while `spill` still owns the object; it is moved into the source further
  // down.
  GeneResult by_gene = ComputeWith(scale, genes, kept, &spill->shared());
  EXPECT_EQ(whole.ok, by_gene.ok);
  EXPECT_EQ(whole.skip, by_gene.skip);
  EXPECT_EQ(whole.output, by_gene.output);
  // A failed run leaves a partial map, so there is no whole result to hold the source against.
  if (whole.ok && by_gene.ok) {
    // The source keeps a reference to by_gene.covariances, which is declared earlier and so
    // outlives it.
    const WindowGeneCovariances source(scale, std::move(kept), std::move(spill),
                                       by_gene.covariances);
    ExpectSourceGivesWholeMapPairs(source, genes, whole.covariances);
  }
  return whole;
}

// A at 1:100 lists B at 1:200 with 0.5; both have self-covariances.
const WindowCovarianceMap& Windows() {
  // Built on the first call and deliberately never deleted, so no destructor runs at program exit.
  static const WindowCovarianceMap* windows = new WindowCovarianceMap{
      {Pos("1:100"), {{100, 0.2}, {200, 0.5}}},
      {Pos("1:200"), {{200, 0.3}}},
      {Pos("1:2000200"), {{2000200, 0.4}}},
      {Pos("2:100"), {{100, 0.1}}},
  };
  return *windows;
}

// With 100 samples and the other factors at 1, each entry is 100 times its window value: 0.2 gives
// 20, 0.5 gives 50 and 0.3 gives 30.
TEST(WindowCovariancesTest, ScalesWindowCovarianceBySampleCount) {
  GeneResult result = ByGene({{"G", {Pos("1:100"), Pos("1:200")}}}, Windows());
  ASSERT_TRUE(result.ok) << result.output;
  const CovarianceMap expected = {
      {Pair("1:100", "1:100"), 20.0},
      {Pair("1:100", "1:200"), 50.0},
      {Pair("1:200", "1:200"), 30.0},
  };
  EXPECT_EQ(expected, result.covariances);
  EXPECT_TRUE(result.skip.empty());
  EXPECT_EQ("", result.output);
}

// The row of 1:200 does not list 1:100, so the value 0.5 is found by the second lookup, on the row
// of 1:100. The key still follows the gene's list order.
TEST(WindowCovariancesTest, ReversedGeneOrderKeysPairInListOrder) {
  GeneResult result = ByGene({{"G", {Pos("1:200"), Pos("1:100")}}}, Windows());
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(3u, result.covariances.size());
  ASSERT_EQ(1u, result.covariances.count(Pair("1:200", "1:100")));
  EXPECT_DOUBLE_EQ(50.0, result.covariances.at(Pair("1:200", "1:100")));
}

TEST(WindowCovariancesTest, FirstGeneInNameOrderCreatesSharedPair) {
  // ALPHA lists (B, A) and BETA (A, B): only ALPHA's orientation is stored.
  GeneResult result = ByGene({{"BETA", {Pos("1:100"), Pos("1:200")}},
                              {"ALPHA", {Pos("1:200"), Pos("1:100")}}},
                             Windows());
  // BETA is written first here, but the map visits ALPHA first. When BETA comes to (1:100, 1:200),
  // the reversed key is already stored and the pair is passed over.
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(1u, result.covariances.count(Pair("1:200", "1:100")));
  EXPECT_EQ(0u, result.covariances.count(Pair("1:100", "1:200")));
  EXPECT_EQ(3u, result.covariances.size());
}

TEST(WindowCovariancesTest, OverlappingGenesKeepFirstGenesOrientation) {
  // 1:100 and 1:200 each list the other, with different values, so the
  // orientation a pair is stored in decides its value.
  // 1:250 and 1:450 are in one gene each.
  const WindowCovarianceMap windows = {
      {Pos("1:100"), {{100, 0.2}, {200, 0.5}, {250, 0.15}, {300, 0.1}}},
      {Pos("1:200"), {{100, 0.7}, {200, 0.3}, {300, 0.6}}},
      {Pos("1:250"), {{250, 0.25}, {300, 0.35}}},
      {Pos("1:300"), {{300, 0.4}, {400, 0.8}, {450, 0.05}}},
      {Pos("1:400"), {{400, 0.9}}},
      {Pos("1:450"), {{450, 0.45}}},
  };
  GeneResult result = ByGene(
      {{"ALPHA", {Pos("1:200"), Pos("1:100")}},
       {"BETA",
        {Pos("1:100"), Pos("1:250"), Pos("1:200"), Pos("1:300"), Pos("1:400")}},
       {"GAMMA", {Pos("1:450"), Pos("1:400"), Pos("1:300")}},
       {"REPEAT", {Pos("1:300"), Pos("1:200"), Pos("1:300"), Pos("1:400")}}},
      windows);
  ASSERT_TRUE(result.ok) << result.output;
  // ALPHA has 1:200 first, so its row is tried first and gives 0.7 x 100 = 70. Taking BETA's
  // orientation would read 0.5 from the row of 1:100 and give 50.
  EXPECT_DOUBLE_EQ(70.0, result.covariances.at(Pair("1:200", "1:100")));
  EXPECT_EQ(0u, result.covariances.count(Pair("1:100", "1:200")));
  // BETA stores this pair before GAMMA, which lists the two the other way round, and before
  // REPEAT, whose pairs are all stored by then.
  EXPECT_DOUBLE_EQ(80.0, result.covariances.at(Pair("1:300", "1:400")));
  EXPECT_EQ(0u, result.covariances.count(Pair("1:400", "1:300")));
  EXPECT_DOUBLE_EQ(15.0, result.covariances.at(Pair("1:100", "1:250")));
  // Neither row lists the other variant, though both are in BETA, so the pair is stored as zero
  // rather than left out.
  EXPECT_EQ(0.0, result.covariances.at(Pair("1:250", "1:200")));
  // The row of 1:450 holds just itself; the 0.05 comes from the row of 1:300. Because 1:450 is in
  // one gene, the source has to work this pair out from a row read back and a row kept.
  EXPECT_DOUBLE_EQ(5.0, result.covariances.at(Pair("1:450", "1:300")));
}

TEST(WindowCovariancesTest, PairsNoWindowCoversAreZero) {
  GeneResult result = ByGene(
      {{"G", {Pos("1:100"), Pos("1:2000200"), Pos("2:100")}}}, Windows());
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(0.0, result.covariances.at(Pair("1:100", "1:2000200")));
  // Both variants have the number 100 on their chromosome, and each row has an entry for 100. The
  // zero shows that the chromosome counts too: matching by number alone would give 20.
  EXPECT_EQ(0.0, result.covariances.at(Pair("1:100", "2:100")));
  EXPECT_EQ(0.0, result.covariances.at(Pair("1:2000200", "2:100")));
  EXPECT_DOUBLE_EQ(40.0, result.covariances.at(Pair("1:2000200", "1:2000200")));
}

TEST(WindowCovariancesTest, RescaleFactorAndSigmaScaleEveryEntry) {
  // 100 x (3 x 0.5) x 2 / 2^2 = 75; zero entries stay 0.
  GeneResult result =
      ByGene({{"G", {Pos("1:100"), Pos("1:200"), Pos("2:100")}}}, Windows(),
             100, /*sigma=*/2.0, /*rescale=*/2.0, /*factor=*/3.0);
  ASSERT_TRUE(result.ok);
  EXPECT_DOUBLE_EQ(75.0, result.covariances.at(Pair("1:100", "1:200")));
  // 100 x (3 x 0.2) x 2 / 2^2 = 30.
  EXPECT_DOUBLE_EQ(30.0, result.covariances.at(Pair("1:100", "1:100")));
  EXPECT_EQ(0.0, result.covariances.at(Pair("1:200", "2:100")));
}

TEST(WindowCovariancesTest, RepeatedPositionNeedsSelfCovariance) {
  GeneResult with_self =
      ByGene({{"G", {Pos("1:100"), Pos("1:200"), Pos("1:100")}}}, Windows());
  ASSERT_TRUE(with_self.ok) << with_self.output;
  // The second 1:100 adds nothing: its self pair and its pair with 1:200 are already stored, the
  // latter in the other orientation.
  EXPECT_EQ(3u, with_self.covariances.size());
  EXPECT_DOUBLE_EQ(20.0, with_self.covariances.at(Pair("1:100", "1:100")));

  // 3:5 has no row. Its first self pair puts it in skip, its pair with 1:100 is stored as zero,
  // and then the repeat at the third index stops the run.
  GeneResult without_self = ByGene(
      {{"A", {Pos("1:100")}}, {"G", {Pos("3:5"), Pos("1:100"), Pos("3:5")}}},
      Windows());
  EXPECT_FALSE(without_self.ok);
  EXPECT_EQ(
      "ERROR in computing Covariance by gene: For gene 'G', RareMetal's Gene "
      "Grouping file lists Position 3:5 multiple times. Aborting.\n",
      without_self.output);
  // Entries of the earlier gene and of G before the repeat stay.
  EXPECT_EQ(1u, without_self.covariances.count(Pair("1:100", "1:100")));
  EXPECT_EQ(1u, without_self.covariances.count(Pair("3:5", "1:100")));
}

TEST(WindowCovariancesTest, VariantWithoutSelfCovarianceIsSkippedAndChecked) {
  const std::string kNoSelf =
      "ERROR: No self-covariance found for SNP Position 1:150, but it appears ";
  SnpInfoMap scored = {{Pos("1:100"), SnpInfo()}, {Pos("1:200"), SnpInfo()}};
  SnpInfoMap scored_with_c = scored;
  scored_with_c[Pos("1:150")] = SnpInfo();
  struct Case {
    const char* name;
    GeneMap genes;
    const SnpInfoMap* snp_info;
    std::string message;  // empty: the check passes
  };
  // 1:150 has no window row. On its own it stores no pair, so just a score record can make it an
  // error. With a neighbour a zero pair is stored, and the slightly different wording of the last
  // two messages tells which side of the pair was matched.
  const Case kCases[] = {
      {"alone, unscored", {{"C", {Pos("1:150")}}}, &scored, ""},
      {"alone, scored",
       {{"C", {Pos("1:150")}}},
       &scored_with_c,
       kNoSelf + "in RareMetal Score file.\n"},
      {"first member of a pair",
       {{"C", {Pos("1:150"), Pos("1:200")}}},
       &scored,
       kNoSelf + "in RareMetal Covariance file.\n"},
      {"second member of a pair",
       {{"C", {Pos("1:100"), Pos("1:150")}}},
       &scored,
       kNoSelf + "in RareMetal's Covariance file.\n"},
  };
  for (const Case& c : kCases) {
    GeneResult result = ByGene(c.genes, Windows());
    ASSERT_TRUE(result.ok) << c.name;
    EXPECT_EQ(std::set<Position>{Pos("1:150")}, result.skip) << c.name;
    CaptureStdout capture;
    EXPECT_EQ(c.message.empty(), SanityCheckSnpsToSkip(result.skip, *c.snp_info,
                                                       result.covariances))
        << c.name;
    EXPECT_EQ(c.message, capture.Text()) << c.name;
  }
}

TEST(WindowCovariancesTest, SanityCheckReportsFirstScoredSkipInPositionOrder) {
  // 1:300 has no score record, so it is passed over; 2:5 comes before X:1 in position order,
  // although the records below are written the other way round.
  const std::set<Position> skip = {Pos("1:300"), Pos("2:5"), Pos("X:1")};
  const SnpInfoMap snp_info = {{Pos("X:1"), SnpInfo()},
                               {Pos("2:5"), SnpInfo()}};
  CaptureStdout capture;
  EXPECT_FALSE(SanityCheckSnpsToSkip(skip, snp_info, CovarianceMap()));
  EXPECT_EQ(
      "ERROR: No self-covariance found for SNP Position 2:5, but it appears "
      "in RareMetal Score file.\n",
      capture.Text());
}

TEST(WindowCovariancesTest, SigmaFromFirstVariantWithSelfCovariance) {
  SnpInfo first;
  first.sqrt_v = 3.0;
  SnpInfo second;
  second.sqrt_v = 8.0;
  struct Case {
    const char* name;
    WindowCovarianceMap windows;
    bool ok;
    double sigma;
  };
  // Variants 1:10 (sqrt_v 3) and 1:20 (sqrt_v 8), N = 100.
  const Case kCases[] = {
      {"first variant", {{Pos("1:10"), {{10, 0.09}}}}, true, 1.0},
      {"earlier row without self",
       {{Pos("1:10"), {{20, 0.5}}},
        {Pos("1:20"), {{20, 0.16}}}},
       true,
       2.0},
      {"row of an unscored variant only",
       {{Pos("1:5"), {{5, 0.09}}}},
       false,
       -1.0},
      {"no rows", {}, false, -1.0},
      {"zero self-covariance is skipped",
       {{Pos("1:10"), {{10, 0.0}}},
        {Pos("1:20"), {{20, 0.16}}}},
       true,
       2.0},
      {"negative self-covariance only",
       {{Pos("1:10"), {{10, -0.09}}}},
       false,
       -1.0},
  };
  const SnpInfoMap snp_info = {{Pos("1:10"), first}, {Pos("1:20"), second}};
  for (const Case& c : kCases) {
    // Starts at a value no case expects, so the -1.0 of a failed search must have been written by
    // the function.
    double sigma = 42.0;
    CaptureStdout capture;
    EXPECT_EQ(c.ok,
              GetSigmaFromRareMetalFiles(100, c.windows, snp_info, &sigma))
        << c.name;
    EXPECT_DOUBLE_EQ(c.sigma, sigma) << c.name;
    EXPECT_EQ("", capture.Text()) << c.name;
  }
}

TEST(WindowCovariancesTest, RescaleMultipliesScoresAndCovariances) {
  SnpInfo info;
  info.score = 1.5;
  info.sqrt_v = 0.5;
  info.maf = 0.25;
  info.n_obs = 10;
  SnpInfoMap snp_info = {{Pos("1:1"), info}};
  RescaleSnpInfo(2.0, &snp_info);
  EXPECT_DOUBLE_EQ(3.0, snp_info.at(Pos("1:1")).score);
  EXPECT_DOUBLE_EQ(1.0, snp_info.at(Pos("1:1")).sqrt_v);
  // Allele frequency and observation count are not on the score's scale and must stay as they
  // were.
  EXPECT_DOUBLE_EQ(0.25, snp_info.at(Pos("1:1")).maf);
  EXPECT_EQ(10, snp_info.at(Pos("1:1")).n_obs);

  CovarianceMap covariances = {{Pair("1:1", "1:1"), 0.5},
                               {Pair("1:1", "1:2"), -2.0}};
  RescaleCovariances(0.25, &covariances);
  EXPECT_DOUBLE_EQ(0.125, covariances.at(Pair("1:1", "1:1")));
  EXPECT_DOUBLE_EQ(-0.5, covariances.at(Pair("1:1", "1:2")));
}

TEST(WindowCovariancesTest, StudyFromRareMetalWorkerFiles) {
  FileInfo group_file;
  group_file.name = SourcePath("testdata/raremetal_in/study.group.txt");
  FileInfo score_file;
  score_file.name = SourcePath("testdata/raremetal_in/study.score.txt");
  FileInfo cov_file;
  cov_file.name = SourcePath("testdata/raremetal_in/study.cov.txt");
  GeneMap genes;
  int num_samples = 0;
  int num_snps = 0;
  SnpInfoMap snp_info;
  WindowCovarianceMap windows;
  DroppedVariants dropped;
  ASSERT_TRUE(GetInfoFromRareMetalGroupFile(group_file, &genes, &dropped));
  // Sets num_samples, which both the sigma estimate and the scaling below depend on.
  ASSERT_TRUE(GetInfoFromRareMetalScoreFile(score_file, &num_samples, &num_snps,
                                            &snp_info));
  ASSERT_TRUE(GetInfoFromRareMetalCovarianceFile(cov_file, &windows));

  // The 45 analysed samples scale the covariances: 1:100 has SQRT_V_STAT 0.9
  // and self-covariance 0.018, and 0.9 / sqrt(0.018 x 45) = 1.
  double sigma = 0.0;
  ASSERT_TRUE(
      GetSigmaFromRareMetalFiles(num_samples, windows, snp_info, &sigma));
  EXPECT_DOUBLE_EQ(1.0, sigma);

  std::set<Position> skip;
  CovarianceMap covariances;
  ASSERT_TRUE(ComputeCovarianceByGene({num_samples, sigma, 1.0, 1.0}, genes,
                                      windows, &skip, &covariances));
  EXPECT_TRUE(SanityCheckSnpsToSkip(skip, snp_info, covariances));
  EXPECT_TRUE(skip.empty());
  // Three pairs on chromosome 1 and one on X: no zero entry joins X:300 to the others, as pairs
  // are formed within a gene.
  ASSERT_EQ(4u, covariances.size());
  // With sigma at 1 this is 0.018 x 45 = 0.81, the square of the variant's SQRT_V_STAT of 0.9.
  EXPECT_DOUBLE_EQ(0.81, covariances.at(Pair("1:100", "1:100")));
  EXPECT_DOUBLE_EQ(0.09, covariances.at(Pair("1:100", "1:250")));
  EXPECT_DOUBLE_EQ(1.44, covariances.at(Pair("1:250", "1:250")));
  EXPECT_DOUBLE_EQ(0.2475, covariances.at(Pair("X:300", "X:300")));
}

}  // namespace
}  // namespace corvane
