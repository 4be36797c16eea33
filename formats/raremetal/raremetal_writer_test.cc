/*
 * Checks the score and covariance files and the study lists that the RAREMETAL writer leaves,
 * against text worked out by hand or built a second way in the test. Small studies held in maps
 * cover columns, scaling, pair lookup, skipped positions and error messages. Larger ones have
 * thousands of rows, so that work shared between threads, and covariances read gene by gene, can
 * be compared with a plain run on one thread. The writer reports a failure by printing and
 * returning false, so a CaptureStdout has to exist before the call whose message is compared. What
 * a failing run leaves in its files is checked as well.
 */
#include "formats/raremetal/raremetal_writer.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/executor.h"
#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_testing::CaptureStdout;
using corvane_testing::FileExists;
using corvane_testing::MapCovarianceSource;
using corvane_testing::ReadBgzfFile;
using corvane_testing::ReadFile;
using corvane_testing::ScratchDir;

// The six count lines repeat num_samples, so this text fits only a run with 100 samples; the
// covariance header below holds no count and serves runs of other sizes too.
const char kScoreHeader100[] =
    "##ProgramName=RareMetalWorker\n"
    "##Version=4.13.5\n"
    "##Samples=100\n"
    "##AnalyzedSamples=100\n"
    "##Families=100\n"
    "##AnalyzedFamilies=100\n"
    "##Founders=100\n"
    "##AnalyzedFounders=100\n"
    "#CHROM\tPOS\tREF\tALT\tN_INFORMATIVE\tFOUNDER_AF\tALL_AF\t"
    "INFORMATIVE_ALT_AC\tCALL_RATE\tHWE_PVALUE\tN_REF\tN_HET\tN_ALT\tU_STAT\t"
    "SQRT_V_STAT\tALT_EFFSIZE\tPVALUE\n";
const char kCovHeader[] =
    "#CHROM\tCURRENT_POS\tMARKERS_IN_WINDOW\tCOV_MATRICES\n";

// Chromosomes are given as numbers here; 23 is X, which the rows show as "X" or "chrX" according
// to the study's style.
Position Pos(int chr, uint64_t pos) {
  Position p;
  p.chr = static_cast<Chromosome>(chr);
  p.pos = pos;
  return p;
}

// The variant of the worked example: alleles A and G, score 2, all counts.
SnpInfo CountedSnp() {
  SnpInfo info;
  info.major_allele = "A";
  info.minor_allele = "G";
  info.score = 2;
  // The counts agree with each other and with Hardy-Weinberg proportions. 81 + 18 + 1 = 100, and
  // the alternate allele frequency is (18 + 2 x 1) / 200 = 0.1, for which 81, 18 and 1 are exactly
  // the expected numbers, so the p-value is 1. Many expected rows below rest on these numbers.
  info.n_obs = 100;
  info.n_hom_major = 81;
  info.n_het = 18;
  info.n_hom_minor = 1;
  return info;
}

// Writes one variant at 1:100 with self-covariance 4 and returns the score
// file's last line.
std::string ScoreRowOfOneSnp(const SnpInfo& info, int num_samples,
                             double rescale) {
  ScratchDir dir;
  const Position p = Pos(1, 100);
  const WindowMap windows = {{p, p}};
  const SnpInfoMap snps = {{p, info}};
  const CovarianceMap covariances = {{{p, p}, 4.0}};
  // EXPECT rather than ASSERT, since a gtest ASSERT can't be used in a function that returns a
  // value. The {} is an empty set of positions to skip; RareMetalStudy holds it by reference,
  // which works because the temporary lives until the call has finished.
  EXPECT_TRUE(PrintToRareMetal({num_samples, rescale, 1.0, 1.0},
                               {windows, {}, snps, covariances},
                               dir.File("score.txt"), dir.File("cov.txt")));
  const std::string text = ReadFile(dir.File("score.txt"));
  // The search starts one character before the final newline and so finds the end of the line
  // before the last. Starting at the end would find the final newline itself and return an empty
  // row. The returned row keeps its newline.
  const size_t start = text.rfind('\n', text.size() - 2);
  return text.substr(start + 1);
}

TEST(RareMetalWriterTest, WorkedExampleFiles) {
  ScratchDir dir;
  const Position p = Pos(1, 100);
  const WindowMap windows = {{p, p}};
  const SnpInfoMap snps = {{p, CountedSnp()}};
  const CovarianceMap covariances = {{{p, p}, 4.0}};
  CaptureStdout capture;
  ASSERT_TRUE(PrintToRareMetal({100, 1.0, 1.0, 1.0},
                               {windows, {}, snps, covariances},
                               dir.File("score.txt"), dir.File("cov.txt")));
  EXPECT_EQ("", capture.Text());
  // Traced from the record: 20 alternate alleles of 200 give 0.1 for both frequencies, and 100
  // observations of 100 samples a call rate of 1. SQRT_V_STAT is the root of the self-covariance
  // 4, the effect is 2 / 4 = 0.5, and z = 2 / 2 = 1 has the two-sided p-value 0.317311.
  EXPECT_EQ(std::string(kScoreHeader100) +
                "1\t100\tA\tG\t100\t0.1\t0.1\t20\t1\t1\t81\t18\t1\t2\t2\t0.5\t"
                "0.317311\n",
            ReadFile(dir.File("score.txt")));
  // The covariance file holds the value divided by the number of samples, 4 / 100, while the score
  // file's SQRT_V_STAT comes from the undivided 4.
  EXPECT_EQ(std::string(kCovHeader) + "1\t100\t100\t0.04\n",
            ReadFile(dir.File("cov.txt")));
}

TEST(RareMetalWriterTest, DerivesMissingColumnsFromWhatTheRecordHolds) {
  // With a frequency alone, the 50 samples of the run stand in for the observations: 2 x 50 x 0.1
  // = 10 alternate alleles, written as 10 heterozygotes, no alternate homozygotes and 50 - 10 = 40
  // reference homozygotes.
  SnpInfo no_counts;
  no_counts.maf = 0.1;
  no_counts.score = 2;
  SnpInfo missing_rate = no_counts;
  // A missing rate lowers the informative count to 50 x 0.9 = 45, and the rest follows from it: 2
  // x 45 x 0.1 = 9 alleles and 45 - 9 = 36 reference homozygotes.
  missing_rate.missing_rate = 0.1;
  SnpInfo with_mac = no_counts;
  // The allele count and the frequency disagree on purpose: 0.2 alone would give 2 x 50 x 0.2 = 20
  // alleles. The row shows 7, so a stored count wins over a derived one, while the frequency
  // columns keep 0.2.
  with_mac.mac = 7;
  with_mac.maf = 0.2;
  SnpInfo empty_alleles = CountedSnp();
  empty_alleles.major_allele = "";
  empty_alleles.minor_allele = "";
  SnpInfo out_of_equilibrium = CountedSnp();
  // Ten heterozygotes and nobody else, 10 of 20 samples observed, so the call rate is 0.5. The
  // p-value is that of the exact test: with 10 copies of either allele, ten heterozygotes have
  // probability 1024 / 184756 and none at all 252 / 184756. The second is the less likely, so both
  // count, and their sum is 0.00690641.
  out_of_equilibrium.n_hom_major = 0;
  out_of_equilibrium.n_het = 10;
  out_of_equilibrium.n_hom_minor = 0;
  out_of_equilibrium.n_obs = 10;
  struct Case {
    const char* name;
    SnpInfo info;
    int num_samples;
    const char* row;
  };
  const Case kCases[] = {
      {"no counts", no_counts, 50,
       "1\t100\tA\tT\t50\t0.1\t0.1\t10\t1\t1\t40\t10\t0\t2\t2\t0.5\t"
       "0.317311\n"},
      {"missing rate", missing_rate, 50,
       "1\t100\tA\tT\t45\t0.1\t0.1\t9\t1\t1\t36\t9\t0\t2\t2\t0.5\t"
       "0.317311\n"},
      {"minor allele count", with_mac, 50,
       "1\t100\tA\tT\t50\t0.2\t0.2\t7\t1\t1\t43\t7\t0\t2\t2\t0.5\t"
       "0.317311\n"},
      {"empty alleles", empty_alleles, 100,
       "1\t100\tA\tT\t100\t0.1\t0.1\t20\t1\t1\t81\t18\t1\t2\t2\t0.5\t"
       "0.317311\n"},
      {"Hardy-Weinberg p below 1", out_of_equilibrium, 20,
       "1\t100\tA\tG\t10\t0.5\t0.5\t10\t0.5\t0.00690641\t0\t10\t0\t2\t2\t"
       "0.5\t0.317311\n"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.row, ScoreRowOfOneSnp(c.info, c.num_samples, 1.0)) << c.name;
  }
}

// The effect size is the score over the variance, so it doubles where the others shrink: 2 / 4 =
// 0.5 becomes 1 / 1. In the covariance file 4 is divided by 2 squared and by 100 samples, giving
// 0.01.
TEST(RareMetalWriterTest, RescaleMovesScoreAndItsSquareRootOfVarianceAlike) {
  // U_STAT halves, the covariance quarters, SQRT_V_STAT halves, so the
  // p-value stays that of rescale 1.
  EXPECT_EQ(
      "1\t100\tA\tG\t100\t0.1\t0.1\t20\t1\t1\t81\t18\t1\t1\t1\t1\t0.317311\n",
      ScoreRowOfOneSnp(CountedSnp(), 100, 2.0));
  ScratchDir dir;
  const Position p = Pos(1, 100);
  // A second run is needed for the covariance file because ScoreRowOfOneSnp hands back just the
  // score row. The maps are temporaries inside the braces and last until the end of this
  // statement, which covers the whole call.
  ASSERT_TRUE(
      PrintToRareMetal({100, 2.0, 1.0, 1.0},
                       {{{p, p}}, {}, {{p, CountedSnp()}}, {{{p, p}, 4.0}}},
                       dir.File("score.txt"), dir.File("cov.txt")));
  EXPECT_EQ(std::string(kCovHeader) + "1\t100\t100\t0.01\n",
            ReadFile(dir.File("cov.txt")));
}

TEST(RareMetalWriterTest, ScoreAndCovarianceFactorsScaleTheirColumns) {
  ScratchDir dir;
  const Position p = Pos(1, 100);
  // The braces follow the field order of RareMetalScaling: samples, rescale, cov_factor, then
  // score_factor. So 4 scales the covariance and 3 the score; swapping them would still compile.
  ASSERT_TRUE(
      PrintToRareMetal({100, 1.0, 4.0, 3.0},
                       {{{p, p}}, {}, {{p, CountedSnp()}}, {{{p, p}, 4.0}}},
                       dir.File("score.txt"), dir.File("cov.txt")));
  // U = 3 x 2, w = 4 x 4: SQRT_V 4, effect 6/16, z = 1.5.
  EXPECT_NE(std::string::npos,
            ReadFile(dir.File("score.txt")).find("\t6\t4\t0.375\t0.133614\n"));
  EXPECT_EQ(std::string(kCovHeader) + "1\t100\t100\t0.16\n",
            ReadFile(dir.File("cov.txt")));
}

// Three variants in one window on chromosome 1 and one on X; the pair of the
// first and last is stored reversed only.
struct WindowFixture {
  Position a = Pos(1, 100);
  Position b = Pos(1, 200);
  Position c = Pos(1, 300);
  Position x = Pos(23, 50);
  // An entry pairs a variant with the last position of its window. The list is in position order
  // with one entry per variant, so a row's markers can be read as the run of entries from its own
  // to the window's end; x stands alone on its chromosome.
  WindowMap windows = {{a, c}, {b, c}, {c, c}, {x, x}};
  SnpInfoMap snps = {{a, CountedSnp()},
                     {b, CountedSnp()},
                     {c, CountedSnp()},
                     {x, CountedSnp()}};
  // The values differ from pair to pair, so with 100 samples a written 0.01 to 0.07 tells which
  // pair was looked up.
  CovarianceMap covariances = {{{a, a}, 1.0}, {{a, b}, 2.0}, {{c, a}, 3.0},
                               {{b, b}, 4.0}, {{b, c}, 5.0}, {{c, c}, 6.0},
                               {{x, x}, 7.0}};
};

TEST(RareMetalWriterTest, WindowRowsListEveryMarkerThroughTheWindowEnd) {
  WindowFixture f;
  ScratchDir dir;
  ASSERT_TRUE(PrintToRareMetal({100, 1.0, 1.0, 1.0},
                               {f.windows, {}, f.snps, f.covariances},
                               dir.File("score.txt"), dir.File("cov.txt")));
  EXPECT_EQ(std::string(kCovHeader) +
                "1\t100\t100,200,300\t0.01,0.02,0.03\n"
                "1\t200\t200,300\t0.04,0.05\n"
                "1\t300\t300\t0.06\n"
                "X\t50\t50\t0.07\n",
            ReadFile(dir.File("cov.txt")));
}

TEST(RareMetalWriterTest, EitherOrientationOfAPairIsFound) {
  // Every pair stored in both orientations, with equal values, or only the
  // other way round: the file is the same as with one orientation.
  WindowFixture both;
  WindowFixture reversed;
  // The loop walks a fresh fixture, not one of the two being changed, so inserting and erasing
  // can't disturb the iteration. The temporary fixture lives as long as the loop.
  for (const auto& [pair, value] : WindowFixture().covariances) {
    both.covariances[{pair.second, pair.first}] = value;
    // The erase has to come before the insert. A self pair such as (a, a) is its own reverse, so
    // erasing last would remove the value just stored and the run would fail for want of a
    // self-covariance.
    reversed.covariances.erase(pair);
    reversed.covariances[{pair.second, pair.first}] = value;
  }
  ScratchDir dir;
  ASSERT_TRUE(PrintToRareMetal({100, 1.0, 1.0, 1.0},
                               {WindowFixture().windows,
                                {},
                                WindowFixture().snps,
                                WindowFixture().covariances},
                               dir.File("score.txt"), dir.File("cov.txt")));
  // Read before the loop, whose runs write over the same two files.
  const std::string expected = ReadFile(dir.File("cov.txt"));
  for (const WindowFixture* f : {&both, &reversed}) {
    ASSERT_TRUE(PrintToRareMetal({100, 1.0, 1.0, 1.0},
                                 {f->windows, {}, f->snps, f->covariances},
                                 dir.File("score.txt"), dir.File("cov.txt")));
    EXPECT_EQ(expected, ReadFile(dir.File("cov.txt")));
  }
}

TEST(RareMetalWriterTest, GzNamesWriteTheSameTextCompressedAndIndexed) {
  WindowFixture f;
  ScratchDir dir;
  // The same study is written under both kinds of name in one directory, so the plain files serve
  // as the expected text for the compressed ones.
  for (const char* ending : {"", ".gz"}) {
    ASSERT_TRUE(PrintToRareMetal(
        {100, 1.0, 1.0, 1.0}, {f.windows, {}, f.snps, f.covariances},
        dir.File(std::string("score.txt") + ending),
        dir.File(std::string("cov.txt") + ending)));
  }
  for (const char* name : {"score.txt", "cov.txt"}) {
    std::string text;
    ASSERT_TRUE(ReadBgzfFile(dir.File(name) + ".gz", &text)) << name;
    EXPECT_EQ(ReadFile(dir.File(name)), text) << name;
    // The index lies beside the compressed file, under its full name with .tbi added.
    EXPECT_TRUE(FileExists(dir.File(name) + ".gz.tbi")) << name;
  }
}

TEST(RareMetalWriterTest, SkippedPositionLeavesRowsAndMarkerLists) {
  WindowFixture f;
  ScratchDir dir;
  // Position b stays in the windows, the records and the covariances, so its absence from the
  // files comes from the skip set alone. Row a drops the marker 200 together with its value 0.02,
  // which keeps the two comma lists the same length.
  ASSERT_TRUE(PrintToRareMetal({100, 1.0, 1.0, 1.0},
                               {f.windows, {f.b}, f.snps, f.covariances},
                               dir.File("score.txt"), dir.File("cov.txt")));
  EXPECT_EQ(std::string(kCovHeader) +
                "1\t100\t100,300\t0.01,0.03\n"
                "1\t300\t300\t0.06\n"
                "X\t50\t50\t0.07\n",
            ReadFile(dir.File("cov.txt")));
  const std::string score = ReadFile(dir.File("score.txt"));
  EXPECT_EQ(std::string::npos, score.find("\n1\t200\t"));
  EXPECT_NE(std::string::npos, score.find("\nX\t50\tA\tG\t"));
}

TEST(RareMetalWriterTest, MissingPairContributesZero) {
  WindowFixture f;
  // This is the one orientation in which the fixture stores the pair. Erasing (a, c) would remove
  // nothing, and row a would still show 0.03.
  f.covariances.erase({f.c, f.a});
  ScratchDir dir;
  ASSERT_TRUE(PrintToRareMetal({100, 1.0, 1.0, 1.0},
                               {f.windows, {}, f.snps, f.covariances},
                               dir.File("score.txt"), dir.File("cov.txt")));
  EXPECT_NE(std::string::npos,
            ReadFile(dir.File("cov.txt"))
                .find("\n1\t100\t100,200,300\t0.01,0.02,0\n"));
}

TEST(RareMetalWriterTest, NumbersAreWrittenAsADefaultStreamWritesThem) {
  // The mix covers numbers that a default stream writes in exponent form (1234567 as 1.23457e+06),
  // a whole number that it doesn't, rounding to six digits, a negative and a very small value. The
  // first becomes a self-covariance, hence a positive one there.
  const std::vector<double> values = {1234567.0,      100000.0, 1e-05,
                                      0.000123456789, -0.5,     1.0 / 3,
                                      12.0,           2.5e-300};
  ScratchDir dir;
  const Position p = Pos(1, 1);
  WindowMap windows;
  SnpInfoMap snps;
  CovarianceMap covariances = {{{p, p}, 1.0}};
  std::ostringstream expected;
  expected << kCovHeader << "1\t1\t1";
  for (size_t i = 1; i <= values.size(); ++i) {
    const Position q = Pos(1, i);
    // Each window reaches the last position, so the row of position 1 lists all eight markers and
    // thereby all the values. With one sample and factors of 1, nothing rescales them.
    windows.emplace_back(q, Pos(1, values.size()));
    snps[q] = CountedSnp();
    covariances[{q, q}] = 1.0;
    if (i > 1) {
      covariances[{p, q}] = values[i - 1];
      expected << "," << i;
    }
  }
  // Set after the loop, whose first pass stores 1 for this same pair, position 1 with itself.
  covariances[{p, p}] = values[0];
  expected << "\t";
  for (size_t i = 0; i < values.size(); ++i) {
    expected << (i > 0 ? "," : "") << values[i];
  }
  expected << "\n";
  ASSERT_TRUE(PrintToRareMetal({1, 1.0, 1.0, 1.0},
                               {windows, {}, snps, covariances},
                               dir.File("score.txt"), dir.File("cov.txt")));
  const std::string cov = ReadFile(dir.File("cov.txt"));
  // Just the header and the first row are compared; the rows of the other positions follow in the
  // file.
  EXPECT_EQ(expected.str(), cov.substr(0, expected.str().size()));
}

TEST(RareMetalWriterTest, ConflictingPairFails) {
  WindowFixture f;
  // The fixture holds 2 for (a, b), so the pair now has two unequal values. Equal values in both
  // orientations are accepted, as the orientation test shows.
  f.covariances[{f.b, f.a}] = 2.5;
  ScratchDir dir;
  CaptureStdout capture;
  EXPECT_FALSE(PrintToRareMetal({100, 1.0, 1.0, 1.0},
                                {f.windows, {}, f.snps, f.covariances},
                                dir.File("score.txt"), dir.File("cov.txt")));
  EXPECT_EQ(
      "ERROR in Looking up Covariance: two different covariance values were "
      "found for Positions 1:100 and 1:200. Aborting.\n",
      capture.Text());
}

TEST(RareMetalWriterTest, RefusesVariantsWithoutSelfCovarianceOrWindow) {
  WindowFixture no_self;
  // Variant x comes last in position order, so the three rows on chromosome 1 are written before
  // the failure and the message has to name X, in the style chosen for the study.
  no_self.covariances.erase({no_self.x, no_self.x});
  WindowFixture no_window;
  no_window.windows.pop_back();  // x's, the last
  struct Case {
    const char* name;
    // A reference, so the two fixtures must outlive the table; they are declared ahead of it in
    // the same scope.
    const WindowFixture& f;
    const char* before;  // the message up to the position
    const char* after;
  };
  const Case kCases[] = {
      {"no self-covariance", no_self,
       "ERROR: Unable to find self-covariance for SNP Position: ", "\n"},
      {"no window", no_window,
       "ERROR Unable to find covariance info for SNP Position ",
       ". Aborting.\n"},
  };
  // The message names the position, and the score file ends with the
  // failing row's CHROM and POS, in the study's style.
  const struct {
    ChromosomeStyle style;
    std::string chr;
  } kStyles[] = {{ChromosomeStyle::kPlain, "X"},
                 {ChromosomeStyle::kChr, "chrX"}};
  for (const Case& c : kCases) {
    for (const auto& s : kStyles) {
      ScratchDir dir;
      CaptureStdout capture;
      EXPECT_FALSE(PrintToRareMetal(
          {100, 1.0, 1.0, 1.0},
          {c.f.windows, {}, c.f.snps, c.f.covariances, s.style},
          dir.File("score.txt"), dir.File("cov.txt")))
          << c.name;
      EXPECT_EQ(c.before + s.chr + ":50" + c.after, capture.Text()) << c.name;
      const std::string score = ReadFile(dir.File("score.txt"));
      const std::string row = "\n" + s.chr + "\t50\t";
      // Guards the subtraction below: with a score file shorter than the row the unsigned
      // difference would wrap around and substr would throw.
      ASSERT_GE(score.size(), row.size()) << c.name;
      EXPECT_EQ(row, score.substr(score.size() - row.size())) << c.name;
    }
  }
}

// A study of many rows whose windows differ widely in length, so that the
// work on them is shared unevenly: every row is written once, in position
// order, with its own markers and values.
TEST(RareMetalWriterTest, ManyRowsOfUnevenWindowsAreWrittenInOrder) {
  const size_t kRows = 10000;
  std::vector<Position> positions;
  for (size_t k = 0; k < kRows; ++k) positions.push_back(Pos(1, 1000 * k + 7));
  // Most windows hold up to 23 markers; those of rows 5000 to 5599, 300.
  auto window_end = [&](size_t k) {
    // For row 3, 3 x 7 % 23 = 21, so its window runs through row 24. The minimum below cuts the
    // windows of the last rows at the end of the study.
    const size_t length = k >= 5000 && k < 5600 ? 300 : (k * 7) % 23;
    return std::min(kRows - 1, k + length);
  };
  // (k, j) holds row k's number and how far j is from k.
  auto value = [](size_t k, size_t j) {
    // Row 1000 and marker 1002 give 3 + 0.002 = 3.002, so a value taken from the wrong row or
    // marker shows up. Three digits before the point and three after it fit the six that %g
    // prints. Row 0 and the later multiples of 997 have self-covariance 0, which must still count
    // as stored.
    return static_cast<double>(k % 997) + static_cast<double>(j - k) / 1000;
  };
  WindowMap windows;
  SnpInfoMap snps;
  CovarianceMap covariances;
  std::string expected = kCovHeader;
  for (size_t k = 0; k < kRows; ++k) {
    windows.emplace_back(positions[k], positions[window_end(k)]);
    snps[positions[k]] = CountedSnp();
    std::string markers;
    std::string values;
    for (size_t j = k; j <= window_end(k); ++j) {
      // One marker in five has its pairs stored the other way round, so a single row mixes both
      // kinds of lookup.
      if (j % 5 == 4) {
        covariances.Insert(positions[j], positions[k], value(k, j));
      } else {
        covariances.Insert(positions[k], positions[j], value(k, j));
      }
      char text[32];
      std::snprintf(text, sizeof(text), "%s%g", j == k ? "" : ",", value(k, j));
      values += text;
      markers += (j == k ? "" : ",") + std::to_string(positions[j].pos);
    }
    expected += "1\t" + std::to_string(positions[k].pos) + "\t" + markers +
                "\t" + values + "\n";
  }
  ScratchDir dir;
  // One sample and factors of 1 leave the covariances as stored, so the text built with %g can be
  // compared directly.
  ASSERT_TRUE(PrintToRareMetal({1, 1.0, 1.0, 1.0},
                               {windows, {}, snps, covariances},
                               dir.File("score.txt"), dir.File("cov.txt")));
  EXPECT_EQ(expected, ReadFile(dir.File("cov.txt")));
  // The score file's rows come in the same order.
  std::istringstream score(ReadFile(dir.File("score.txt")));
  std::string line;
  size_t k = 0;
  while (std::getline(score, line)) {
    if (line[0] == '#') continue;
    // Stops the test before positions[k] is read past its end, should the file hold too many rows;
    // the check after the loop catches too few.
    ASSERT_LT(k, kRows);
    EXPECT_EQ(0u, line.find("1\t" + std::to_string(positions[k].pos) + "\t"))
        << line;
    ++k;
  }
  EXPECT_EQ(kRows, k);
}

// What a run of PrintToRareMetal printed and left in its files.
struct RareMetalRun {
  bool ok = false;
  std::string printed;
  std::string score;
  std::string cov;
};

RareMetalRun WriteOnThreads(int threads, const RareMetalStudy& study,
                            const ScratchDir& dir) {
  RareMetalRun run;
  // The thread count isn't an argument of the writer but a setting that outlasts this call, so it
  // is set before the run and put back to 0 after it, or later tests would run with this count.
  SetRunThreads(threads);
  {
    CaptureStdout capture;
    run.ok = PrintToRareMetal({100, 1.0, 1.0, 1.0}, study,
                              dir.File("score.txt"), dir.File("cov.txt"));
    // The text is taken while the capture still exists; the inner braces end the capture before
    // the files are read.
    run.printed = capture.Text();
  }
  SetRunThreads(0);
  run.score = ReadFile(dir.File("score.txt"));
  run.cov = ReadFile(dir.File("cov.txt"));
  return run;
}

// Rows are formatted in chunks, several at a time on two threads. A row
// that cannot be completed in the middle of the study prints and leaves
// exactly what one thread does: every earlier row in order, then the
// failing row as far as it got.
TEST(RareMetalWriterTest, OneAndTwoThreadsFailAlikeInTheMiddle) {
  const size_t kRows = 10000;
  // Row 6000 has position 1000 x 6000 + 7 = 6000007, the number in the messages and in the partial
  // rows below.
  const size_t kFailing = 6000;
  std::vector<Position> positions;
  for (size_t k = 0; k < kRows; ++k) positions.push_back(Pos(1, 1000 * k + 7));
  WindowMap windows;
  SnpInfoMap snps;
  CovarianceMap covariances;
  for (size_t k = 0; k < kRows; ++k) {
    // Windows of 40 markers, of which only the first three pairs are stored.
    windows.emplace_back(positions[k], positions[std::min(kRows - 1, k + 39)]);
    SnpInfo info = CountedSnp();
    // Scores run from -8 to 8, so negative and zero ones occur. The cast comes before the
    // subtraction, as k is unsigned and 0 - 8 would wrap around.
    info.score = static_cast<double>(k % 17) - 8;
    snps[positions[k]] = info;
    covariances.Insert(positions[k], positions[k], 1.0 + k % 5);
    // Alternate orientations, so rows need both kinds of lookup.
    for (size_t j = k + 1; j < std::min(kRows, k + 3); ++j) {
      if (k % 2 == 0) {
        covariances.Insert(positions[k], positions[j], 0.25 * (k % 3));
      } else {
        covariances.Insert(positions[j], positions[k], 0.5);
      }
    }
  }
  // The records before the failing row, which is itself left out. A study with these records alone
  // ends just ahead of the failure.
  const SnpInfoMap earlier(snps.begin(), snps.find(positions[kFailing]));
  struct Case {
    const char* name;
    WindowMap windows;
    CovarianceMap covariances;
    const char* message;
    const char* cov_row;  // what the failing row leaves in the cov file
  };
  Case missing_self{"no self-covariance", windows, covariances,
                    "ERROR: Unable to find self-covariance for SNP Position: "
                    "1:6000007\n",
                    "1\t6000007\t"};
  // The three cases are full copies, each with one change at row 6000. Earlier rows look up pairs
  // such as (5999, 6000) but not this self pair, so they are unaffected.
  missing_self.covariances.erase({positions[kFailing], positions[kFailing]});
  Case no_window{"no window", windows, covariances,
                 "ERROR Unable to find covariance info for SNP Position "
                 "1:6000007. Aborting.\n",
                 "1\t6000007\t"};
  // The index equals the row number because the windows were added in row order. Removing the
  // entry also takes marker 6000007 out of the lists of the earlier rows whose windows reach it,
  // which is why the comparison run below uses the case's own windows.
  no_window.windows.erase(no_window.windows.begin() + kFailing);
  Case conflict{"conflicting pair", windows, covariances,
                "ERROR in Looking up Covariance: two different covariance "
                "values were found for Positions 1:6000007 and 1:6001007. "
                "Aborting.\n",
                "1\t6000007\t6000007,6001007"};
  // Row 6000 is even, so its pair with row 6001 is stored forward, with 0.25 x (6000 % 3) = 0. The
  // reversed entry of 99 contradicts it. Row 6000 is the first to look the pair up and has put
  // both markers in the covariance file by then, but no value.
  conflict.covariances.Insert(positions[kFailing + 1], positions[kFailing],
                              99.0);
  for (const Case& c : {missing_self, no_window, conflict}) {
    // The rows before the failing one, written by a run that succeeds.
    ScratchDir earlier_dir;
    const RareMetalRun before = WriteOnThreads(
        1, {c.windows, {}, earlier, c.covariances}, earlier_dir);
    ASSERT_TRUE(before.ok) << c.name;
    for (const int threads : {1, 2}) {
      ScratchDir dir;
      const RareMetalRun run = WriteOnThreads(
          threads, {c.windows, {}, snps, c.covariances}, dir);
      EXPECT_FALSE(run.ok) << c.name << " on " << threads;
      EXPECT_EQ(c.message, run.printed) << c.name << " on " << threads;
      // Compared inside EXPECT_TRUE so that a mismatch doesn't print files of thousands of rows.
      // The failing row's chromosome and position end the score file in each of the three cases.
      EXPECT_TRUE(before.score + "1\t6000007\t" == run.score)
          << c.name << " on " << threads;
      EXPECT_TRUE(before.cov + c.cov_row == run.cov)
          << c.name << " on " << threads;
    }
  }
}

// A study read gene by gene is written a chunk of rows at a time from the
// pairs of the genes holding the chunk's variants: the files and messages
// are those of the whole map, for genes that overlap, a gene of 700
// variants spread over several chunks and pairs stored in either
// orientation; and a pair stored both ways with two values fails alike.
TEST(RareMetalWriterTest, GeneByGeneCovariancesWriteTheSameFiles) {
  const size_t kRows = 3000;
  std::vector<Position> positions;
  for (size_t k = 0; k < kRows; ++k) positions.push_back(Pos(2, 100 * k + 3));
  GeneMap genes;
  // Genes of 30 variants start 25 apart, so neighbours share 5. The last starts at 1175 and ends
  // at 1204, overlapping Mid, which begins at 1195. Mid, Large and Tail share one variant at each
  // join, so there is no row without a gene and thus a self-covariance.
  for (size_t first = 0; first + 30 <= 1225; first += 25) {
    genes["G" + std::to_string(first)] = std::vector<Position>(
        positions.begin() + first, positions.begin() + first + 30);
  }
  genes["Mid"] =
      std::vector<Position>(positions.begin() + 1195, positions.begin() + 1301);
  genes["Large"] =
      std::vector<Position>(positions.begin() + 1300, positions.begin() + 2000);
  genes["Tail"] =
      std::vector<Position>(positions.begin() + 1999, positions.end());
  WindowMap windows;
  SnpInfoMap snps;
  for (size_t k = 0; k < kRows; ++k) {
    // Windows hold up to 151 markers, more than a small gene does. Row 0 shares a gene with rows 1
    // to 29 only, so its pairs with rows 30 to 150 aren't stored and must come out as 0 from
    // either source.
    windows.emplace_back(positions[k], positions[std::min(kRows - 1, k + 150)]);
    snps[positions[k]] = CountedSnp();
  }
  CovarianceMap covariances;
  for (const auto& [name, list] : genes) {
    for (size_t i = 0; i < list.size(); ++i) {
      for (size_t j = i; j < list.size(); ++j) {
        // Of the pair's positions, so that genes sharing it agree.
        const uint64_t a = list[i].pos / 100;
        const uint64_t b = list[j].pos / 100;
        const double value = 1.0 / static_cast<double>(1 + a % 5 + b % 7);
        if ((a + b) % 3 == 1) {
          covariances.Insert(list[j], list[i], value);
        } else {
          covariances.Insert(list[i], list[j], value);
        }
      }
    }
  }
  CovarianceMap conflicting = covariances;
  // Rows 1600 and 1601 lie inside Large and share no other gene. Their pair is stored forward as
  // 1/6 since 3201 % 3 = 0; the reversed 9 differs from that and from the 8 inserted next, so the
  // lookup finds a conflict at row 1600.
  conflicting.Insert(positions[1601], positions[1600], 9.0);
  conflicting.Insert(positions[1600], positions[1601], 8.0);
  for (const CovarianceMap* map : {&covariances, &conflicting}) {
    const MapCovarianceSource source(*map);
    ScratchDir whole_dir;
    const RareMetalRun whole =
        WriteOnThreads(1, {windows, {}, snps, *map}, whole_dir);
    // Confirms that the reference run itself succeeds with the first map and fails with the
    // second; otherwise two runs failing alike would pass the comparisons below.
    EXPECT_EQ(map == &covariances, whole.ok) << whole.printed;
    for (const int threads : {1, 2}) {
      ScratchDir dir;
      // The covariance map handed over is empty, so the values written can come only from the gene
      // source.
      const RareMetalRun run = WriteOnThreads(threads,
                                              {windows,
                                               {},
                                               snps,
                                               CovarianceMap(),
                                               ChromosomeStyle::kPlain,
                                               &genes,
                                               &source},
                                              dir);
      EXPECT_EQ(whole.ok, run.ok) << threads;
      EXPECT_EQ(whole.printed, run.printed) << threads;
      EXPECT_TRUE(whole.score == run.score) << threads;
      EXPECT_TRUE(whole.cov == run.cov) << threads;
    }
  }
}

TEST(RareMetalWriterTest, OutputFileFailures) {
  ScratchDir dir;
  const std::string good = dir.File("good.txt");
  const std::string missing_dir = dir.File("no/such/dir.txt");
  struct Case {
    std::string score_file;
    std::string cov_file;
    std::string message;
  };
  // Both ways of failing are tried on both files: a path in a directory that doesn't exist can't
  // be opened, while /dev/full, a Linux device, opens but refuses what is written to it. The whole
  // captured text is compared, so a second message would fail the case.
  const Case kCases[] = {
      {missing_dir, good,
       "ERROR in trying to write file '" + missing_dir +
           "': Unable to open file. Make sure directory exists.\n"},
      {good, missing_dir,
       "ERROR in trying to write file '" + missing_dir +
           "': Unable to open file. Make sure directory exists.\n"},
      {"/dev/full", good,
       "ERROR in trying to write file '/dev/full': Unable to write to file. "
       "Aborting.\n"},
      {good, "/dev/full",
       "ERROR in trying to write file '/dev/full': Unable to write to file. "
       "Aborting.\n"},
  };
  const WindowFixture f;
  for (const Case& c : kCases) {
    CaptureStdout capture;
    EXPECT_FALSE(PrintToRareMetal({100, 1.0, 1.0, 1.0},
                                  {f.windows, {}, f.snps, f.covariances},
                                  c.score_file, c.cov_file))
        << c.message;
    EXPECT_EQ(c.message, capture.Text());
  }
}

TEST(RareMetalWriterTest, ListFilesAccumulateStudySections) {
  ScratchDir dir;
  const std::string score_list = dir.File("score_files.txt");
  const std::string cov_list = dir.File("cov_files.txt");
  // The named files don't exist: their names go into the lists as given. The first call creates
  // both lists and the second adds a section with its own heading after the first one.
  ASSERT_TRUE(AddFilesToList(score_list, cov_list, "out/s1.txt", "out/c1.txt"));
  ASSERT_TRUE(AddFilesToList(score_list, cov_list, "out/s2.txt", "out/c2.txt"));
  EXPECT_EQ(
      "## === STUDY INFORMATION === ##\nout/s1.txt\n"
      "## === STUDY INFORMATION === ##\nout/s2.txt\n",
      ReadFile(score_list));
  EXPECT_EQ(
      "## === STUDY INFORMATION === ##\nout/c1.txt\n"
      "## === STUDY INFORMATION === ##\nout/c2.txt\n",
      ReadFile(cov_list));
}

TEST(RareMetalWriterTest, ListFileFailures) {
  ScratchDir dir;
  const std::string missing_dir = dir.File("no/such/list.txt");
  struct Case {
    std::string score_list;
    std::string cov_list;
    std::string message;
  };
  // In the last case the score list can be written and the covariance list can't, so the call must
  // return false although half of its work succeeded.
  const Case kCases[] = {
      {missing_dir, dir.File("cov_files.txt"),
       "ERROR in trying to write file '" + missing_dir +
           "': Unable to open file. Make sure directory exists.\n"},
      {"/dev/full", dir.File("cov_files.txt"),
       "ERROR in trying to write file '/dev/full': Unable to write to file. "
       "Aborting.\n"},
      {dir.File("score_files.txt"), "/dev/full",
       "ERROR in trying to write file '/dev/full': Unable to write to file. "
       "Aborting.\n"},
  };
  for (const Case& c : kCases) {
    CaptureStdout capture;
    EXPECT_FALSE(AddFilesToList(c.score_list, c.cov_list, "s.txt", "c.txt"));
    EXPECT_EQ(c.message, capture.Text());
  }
}

}  // namespace
}  // namespace corvane
