/*
 * Runs the MASS writer on small hand-made studies and compares the file it leaves, byte for byte,
 * and the text it prints with what is expected. Helpers build positions and records, and a larger
 * generated study also produces its own expected rows, so one run can be checked on one and on two
 * threads. Failure tests compare the partial file as well as the message, since the point where a
 * row stops is part of the contract. The last test feeds a written file to the MASS reader and
 * compares the resulting maps with the originals.
 */
#include "formats/mass/mass_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/executor.h"
#include "formats/mass/mass_reader.h"
#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_testing::CaptureStdout;
using corvane_testing::FailingCovarianceSource;
using corvane_testing::FileExists;
using corvane_testing::ReadFile;
using corvane_testing::ScratchDir;
using corvane_testing::SourcePath;

// The number is cast straight to the chromosome type, so callers pass 23 for the chromosome that
// messages print as X and data rows print as 23.
Position Pos(int chr, uint64_t pos) {
  Position position;
  position.chr = static_cast<Chromosome>(chr);
  position.pos = pos;
  return position;
}

// Fills four fields and leaves the others, such as the genotype counts and missing rate, at their
// defaults. Callers pass -1 for a value the record lacks, which makes the writer derive that
// column.
SnpInfo Info(int n_obs, int mac, double maf, double score) {
  SnpInfo info;
  info.n_obs = n_obs;
  info.mac = mac;
  info.maf = maf;
  info.score = score;
  return info;
}

// Writes one gene "G" of the single variant 1:1 with variance 1 and returns
// the file's data row.
std::string WriteOneVariant(int num_samples, const SnpInfo& info) {
  ScratchDir dir;
  const std::string out_file = dir.File("out.mass");
  const Position p = Pos(1, 1);
  // The maps are temporaries that the study refers to, and they live until the end of this full
  // expression, so the study cannot be kept for a later call.
  EXPECT_TRUE(PrintToMass(num_samples, 1.0, 1.0, out_file,
                          {{{"G", {p}}}, {{p, info}}, {{{p, p}, 1.0}}}));
  const std::string contents = ReadFile(out_file);
  const std::string header = "#Samples=" + std::to_string(num_samples) + "\n";
  // A non-fatal check is needed here because gtest's ASSERT macros return without a value, which a
  // function returning a string cannot do.
  EXPECT_EQ(header, contents.substr(0, header.size()));
  return contents.substr(header.size());
}

// Traces each fallback for a missing column. The "all set" row is inconsistent on purpose: MAC 10
// with N 900 would give a MAF near 0.0056, not 0.2, and the counts do not add up to N, so the row
// matches only if stored values are copied and not recomputed.
TEST(MassWriterTest, PrintToMassDerivesMissingColumns) {
  struct Case {
    const char* name;
    int num_samples;
    SnpInfo info;
    // With -1.0 the rate counts as absent and N is the sample total. Put into the formula it would
    // give 1000 * (1 + 1) = 2000 instead of 1000.
    double missing_rate;
    const char* columns;  // MAF, MAC, N, hom-major, het, hom-minor, score
  };
  SnpInfo counted = Info(900, 10, 0.2, 0.5);
  counted.n_hom_major = 1;
  counted.n_het = 2;
  counted.n_hom_minor = 3;
  // Worked values: a missing rate of 0.1 gives N = 1000 * 0.9 = 900, while the derived counts use
  // the total, 1000 - 10 = 990. For 6 samples at rate 0.25, N is 4.5 and becomes 5, where rounding
  // to even would give 4. MAF is 10 / (2 * 500) = 0.01, and MAC is 2 * 100 * 0.25 = 50, from N and
  // not from the 1000 samples. MAC prints with six significant digits, but the heterozygote count
  // made from it prints in full.
  const Case kCases[] = {
      {"all set", 1000, counted, -1.0, "0.2\t10\t900\t1\t2\t3\t0.5"},
      {"N from missing rate; counts from total samples and MAC", 1000,
       Info(-1, 10, 0.01, 0.5), 0.1, "0.01\t10\t900\t990\t10\t0\t0.5"},
      {"N from total samples", 1000, Info(-1, 10, 0.01, 0.5), -1.0,
       "0.01\t10\t1000\t990\t10\t0\t0.5"},
      {"N rounds halves away from zero", 6, Info(-1, 1, 0.1, 0.5), 0.25,
       "0.1\t1\t5\t5\t1\t0\t0.5"},
      {"MAF from MAC and N", 1000, Info(500, 10, -1.0, 0.5), -1.0,
       "0.01\t10\t500\t990\t10\t0\t0.5"},
      {"MAC from stored MAF and N", 1000, Info(100, -1, 0.25, 0.5), -1.0,
       "0.25\t50\t100\t950\t50\t0\t0.5"},
      {"MAC written as a double", 2000000, Info(2000000, 1234567, 0.3, 0.5),
       -1.0, "0.3\t1.23457e+06\t2000000\t765433\t1234567\t0\t0.5"},
      {"counts beyond the int range", 1000, Info(1000, -1, 1e10, 0.5), -1.0,
       "1e+10\t2e+13\t1000\t-2147483648\t-2147483648\t0\t0.5"},
  };
  // Copied by value because the missing rate is set on the case's record before writing, and the
  // table itself is const.
  for (Case c : kCases) {
    c.info.missing_rate = c.missing_rate;
    EXPECT_EQ(std::string("G\t1:1\t") + c.columns + "\t1\n",
              WriteOneVariant(c.num_samples, c.info))
        << c.name;
  }
}

TEST(MassWriterTest, PrintToMassRescalesScoresAndCovariances) {
  struct Case {
    double rescale;
    double sigma_sq;
    const char* row;
  };
  // For rescale 2 and sigma_sq 0.5 the score is 3 / (2 * 0.5) = 3 and the covariances are divided
  // by 2 * 0.5 * 2 = 2, giving 0.25 and 0.5. With sigma_sq 1 the divisors are 2 and 4. With
  // rescale 1 and sigma_sq 0.1 both are 0.1, giving 30, 5 and 10.
  const Case kCases[] = {
      {2.0, 0.5, "G\t1:1\t0.1\t2\t10\t8\t2\t0\t3\t0.25\t0.5\n"},
      {2.0, 1.0, "G\t1:1\t0.1\t2\t10\t8\t2\t0\t1.5\t0.125\t0.25\n"},
      {1.0, 0.1, "G\t1:1\t0.1\t2\t10\t8\t2\t0\t30\t5\t10\n"},
  };
  const Position p = Pos(1, 1);
  const Position q = Pos(1, 2);
  const SnpInfo info = Info(10, 2, 0.1, 3.0);
  // The variance of p differs from its covariance with q, so swapped columns in the first row
  // would show. The pair is stored as (q, p), which makes the row of p depend on a lookup in the
  // other orientation.
  const CovarianceMap covariances = {
      {{p, p}, 0.5}, {{q, p}, 1.0}, {{q, q}, 1.0}};
  ScratchDir dir;
  const std::string out_file = dir.File("out.mass");
  for (const Case& c : kCases) {
    ASSERT_TRUE(PrintToMass(10, c.rescale, c.sigma_sq, out_file,
                            {{{"G", {p, q}}}, {{p, info}, {q, info}},
                             covariances}));
    const std::string contents = ReadFile(out_file);
    // The sample line "#Samples=10" and its newline take 12 characters, so the row starts at
    // offset 12. The search starts there too, and the + 1 keeps the row's own newline.
    const std::string first_row =
        contents.substr(12, contents.find('\n', 12) + 1 - 12);
    EXPECT_EQ(c.row, first_row) << c.rescale << " " << c.sigma_sq;
  }
}

TEST(MassWriterTest, PrintToMassWritesWholeFile) {
  const Position a = Pos(1, 100);
  const Position b = Pos(1, 200);
  const Position x = Pos(23, 20);
  const Position y = Pos(24, 30);
  // Gene names sort bytewise (upper case first); "abc" keeps its list order.
  const GeneMap genes = {{"abc", {y, x}}, {"BRCA", {a, b}}};
  // The four records cover different gaps. b lacks MAC: 2 * 200 * 0.015 = 6. x lacks both N and
  // MAC, so N must be settled first, as 100, before MAC can be 2 * 100 * 0.1 = 20. y gets N = 100
  // * 0.75 = 75 and then MAF = 3 / (2 * 75) = 0.02.
  SnpInfoMap snp_info;
  snp_info[a] = Info(100, 10, 0.05, 1.5);
  snp_info[a].n_hom_major = 90;
  snp_info[a].n_het = 10;
  snp_info[a].n_hom_minor = 0;
  snp_info[b] = Info(200, -1, 0.015, -0.5);
  snp_info[x] = Info(-1, -1, 0.1, 0.001);
  snp_info[y] = Info(-1, 3, -1.0, 1234567.0);
  snp_info[y].missing_rate = 0.25;
  snp_info[y].n_hom_major = 70;
  snp_info[y].n_het = 3;
  snp_info[y].n_hom_minor = 2;
  // Each pair in one orientation only; both rows of the pair get the value.
  const CovarianceMap covariances = {{{a, a}, 2.0},   {{b, a}, 0.1234567},
                                     {{b, b}, 3.0},   {{x, x}, 5.0},
                                     {{x, y}, -2e-7}, {{y, y}, 4.0}};
  ScratchDir dir;
  const std::string out_file = dir.File("out.mass");
  CaptureStdout capture;
  ASSERT_TRUE(
      PrintToMass(100, 1.0, 1.0, out_file, {genes, snp_info, covariances}));
  // A successful write prints nothing, so text here would mean a warning or a failed lookup.
  EXPECT_EQ("", capture.Text());
  EXPECT_EQ(ReadFile(SourcePath("testdata/mass/two_genes.expected")),
            ReadFile(out_file));
}

// A position listed twice gets two identical rows and two columns in the rows of its gene, so the
// matrix is 3 by 3 although the gene has two distinct variants. The 9.0 entries would expose a
// writer that took in stored pairs with a position outside the gene.
TEST(MassWriterTest, PrintToMassWritesVariantListedTwiceInFull) {
  const Position p = Pos(1, 5);
  const Position q = Pos(1, 3);
  const Position other = Pos(1, 4);
  const SnpInfo info = Info(10, 2, 0.1, 3.0);
  // (p, other) and (other, q) belong to no pair of the gene.
  const CovarianceMap covariances = {{{p, p}, 1.0},
                                     {{p, q}, 0.5},
                                     {{p, other}, 9.0},
                                     {{q, q}, 2.0},
                                     {{other, q}, 9.0}};
  ScratchDir dir;
  const std::string out_file = dir.File("out.mass");
  ASSERT_TRUE(PrintToMass(10, 1.0, 1.0, out_file,
                          {{{"G", {p, q, p}}}, {{p, info}, {q, info}},
                           covariances}));
  const std::string row_p = "G\t1:5\t0.1\t2\t10\t8\t2\t0\t3\t1\t0.5\t1\n";
  const std::string row_q = "G\t1:3\t0.1\t2\t10\t8\t2\t0\t3\t0.5\t2\t0.5\n";
  EXPECT_EQ("#Samples=10\n" + row_p + row_q + row_p, ReadFile(out_file));
}

// An empty study is valid input: the call succeeds and the sample line is still written.
TEST(MassWriterTest, PrintToMassWritesOnlySampleLineForNoGenes) {
  ScratchDir dir;
  const std::string out_file = dir.File("out.mass");
  ASSERT_TRUE(PrintToMass(42, 1.0, 1.0, out_file, {{}, {}, {}}));
  EXPECT_EQ("#Samples=42\n", ReadFile(out_file));
}

TEST(MassWriterTest, PrintToMassRefusesZeroDivisorsBeforeTouchingFile) {
  struct Case {
    double rescale;
    double sigma_sq;
    const char* printed;
  };
  // The first rescale is 1e-07, not exactly 0, and is still refused, so the check treats values
  // very close to zero as zero. The message prints both values, whichever of them is at fault.
  const Case kCases[] = {
      {1e-07, 1.0,
       "ERROR: Invalid value for rescale (1e-07) or sigma_sq (1): they must "
       "be non-zero. Aborting.\n"},
      {2.5, 0.0,
       "ERROR: Invalid value for rescale (2.5) or sigma_sq (0): they must be "
       "non-zero. Aborting.\n"},
  };
  ScratchDir dir;
  const std::string out_file = dir.File("out.mass");
  for (const Case& c : kCases) {
    CaptureStdout capture;
    // An empty study with usable divisors is written successfully, so this failure can come only
    // from the divisor check. The file must not exist afterwards, which shows that the check runs
    // before the file is opened.
    EXPECT_FALSE(PrintToMass(10, c.rescale, c.sigma_sq, out_file, {{}, {}, {}}));
    EXPECT_EQ(c.printed, capture.Text());
    EXPECT_FALSE(FileExists(out_file));
  }
}

TEST(MassWriterTest, PrintToMassReportsMissingRecordOrCovariance) {
  const Position p = Pos(1, 1);
  const Position q = Pos(23, 2);
  const SnpInfo info = Info(10, 2, 0.1, 3.0);
  struct Case {
    const char* name;
    SnpInfoMap snp_info;
    CovarianceMap covariances;
    const char* printed;
    // The exact text left in the file. A missing record stops the row after its position, because
    // gene and position are written before the record is needed. A missing covariance stops it
    // after the last value found, with no trailing tab or newline.
    const char* written;
    // Placed last with a default so that the cases in plain style can leave it out.
    ChromosomeStyle style = ChromosomeStyle::kPlain;
  };
  // When the two orientations of a pair hold different values, two lines are printed: the lookup
  // reports the conflict, naming the position 23:2, and then the writer reports the covariance as
  // not found, naming it X:2 in the study's style.
  const Case kCases[] = {
      {"no record",
       {{q, info}},
       {{{p, p}, 1.0}, {{q, p}, 0.5}, {{q, q}, 1.0}},
       "ERROR in Printing Mass File: unable to find score information for "
       "Position 1:1 on gene 'G'. Aborting.\n",
       "#Samples=10\nG\t1:1"},
      {"no covariance",
       {{p, info}, {q, info}},
       {{{p, p}, 1.0}, {{q, q}, 1.0}},
       "ERROR in Printing Mass file: unable to find covariance for positions "
       "1:1 and X:2\n",
       "#Samples=10\nG\t1:1\t0.1\t2\t10\t8\t2\t0\t3\t1"},
      {"two different covariances",
       {{p, info}, {q, info}},
       {{{p, p}, 1.0}, {{p, q}, 0.5}, {{q, p}, 0.25}, {{q, q}, 1.0}},
       "ERROR in Looking up Covariance: two different covariance values were "
       "found for Positions 1:1 and 23:2. Aborting.\n"
       "ERROR in Printing Mass file: unable to find covariance for positions "
       "1:1 and X:2\n",
       "#Samples=10\nG\t1:1\t0.1\t2\t10\t8\t2\t0\t3\t1"},
      // Messages name positions in the study's style; rows keep numbers.
      {"no record, chr",
       {{q, info}},
       {{{p, p}, 1.0}, {{q, p}, 0.5}, {{q, q}, 1.0}},
       "ERROR in Printing Mass File: unable to find score information for "
       "Position chr1:1 on gene 'G'. Aborting.\n",
       "#Samples=10\nG\t1:1", ChromosomeStyle::kChr},
      {"no covariance, chr",
       {{p, info}, {q, info}},
       {{{p, p}, 1.0}, {{q, q}, 1.0}},
       "ERROR in Printing Mass file: unable to find covariance for positions "
       "chr1:1 and chrX:2\n",
       "#Samples=10\nG\t1:1\t0.1\t2\t10\t8\t2\t0\t3\t1",
       ChromosomeStyle::kChr},
  };
  ScratchDir dir;
  const std::string out_file = dir.File("out.mass");
  // All cases share one path. Each run replaces the file, so a row left from an earlier case would
  // make the comparison fail.
  for (const Case& c : kCases) {
    CaptureStdout capture;
    EXPECT_FALSE(PrintToMass(
        10, 1.0, 1.0, out_file,
        {{{"G", {p, q}}}, c.snp_info, c.covariances, c.style}))
        << c.name;
    EXPECT_EQ(c.printed, capture.Text()) << c.name;
    EXPECT_EQ(c.written, ReadFile(out_file)) << c.name;
  }
}

// What a run of PrintToMass printed and left in its file.
struct MassRun {
  bool ok = false;
  std::string printed;
  std::string written;
};

MassRun WriteOnThreads(int threads, const MassStudy& study,
                       const std::string& out_file) {
  MassRun run;
  // The thread count is set outside the call and outlasts it, so it is set to 0 again after the
  // run, and one run's choice does not carry over to whatever runs next.
  SetRunThreads(threads);
  {
    // The inner block ends the capture before the thread count is reset and the file is read, so
    // the captured text has to be copied out inside it.
    CaptureStdout capture;
    run.ok = PrintToMass(10, 1.0, 1.0, out_file, study);
    run.printed = capture.Text();
  }
  SetRunThreads(0);
  run.written = ReadFile(out_file);
  return run;
}

// Every variant has variance 1 and covariance 0.5 with the others of its
// gene, pairs stored one way; the row text a writer makes of it, the first
// `columns` covariances of row i.
struct EvenStudy {
  GeneMap genes;
  SnpInfoMap snp_info;
  CovarianceMap covariances;

  // Genes must be in place before this is called, since records and pairs are made from their
  // lists. Genes added later would have neither.
  void Fill() {
    for (const auto& [name, list] : genes) {
      for (size_t i = 0; i < list.size(); ++i) {
        snp_info[list[i]] = Info(10, 2, 0.1, 3.0);
        // Stopping at i stores each pair once, as (later, earlier), plus the variances. A gene of
        // 600 variants gets 600 * 601 / 2 = 180300 entries. Tests that erase or contradict a pair
        // depend on this orientation.
        for (size_t j = 0; j <= i; ++j) {
          covariances.Insert(list[i], list[j], i == j ? 1.0 : 0.5);
        }
      }
    }
  }
  // The fixed text follows from the record set in Fill and 10 samples: MAC 2 gives counts 8, 2 and
  // 0. There is no newline at the end, so a value of `columns` below the gene's size gives exactly
  // what a failing row leaves behind. The row is written for chromosome 1, which holds for lists
  // made by Consecutive.
  std::string Row(const std::string& gene, size_t i, size_t columns) const {
    const std::vector<Position>& list = genes.at(gene);
    std::string text = gene + "\t1:" + std::to_string(list[i].pos) +
                       "\t0.1\t2\t10\t8\t2\t0\t3";
    for (size_t j = 0; j < columns; ++j) text += i == j ? "\t1" : "\t0.5";
    return text;
  }
  // Rows [0, last) of a gene, or all of them.
  std::string Rows(const std::string& gene, size_t last = SIZE_MAX) const {
    const size_t n = genes.at(gene).size();
    std::string text;
    // The limit is capped at the gene's size, so the default SIZE_MAX means the whole gene. These
    // rows are complete, with all n covariances and a newline.
    for (size_t i = 0; i < std::min(n, last); ++i) {
      text += Row(gene, i, n) + "\n";
    }
    return text;
  }
};

// Position k of the list is `first` + k on chromosome 1, so an expected message can be worked out
// from an index: row 350 of a list starting at 1000 is 1:1350.
std::vector<Position> Consecutive(uint64_t first, size_t count) {
  std::vector<Position> list;
  for (size_t k = 0; k < count; ++k) list.push_back(Pos(1, first + k));
  return list;
}

// Large genes are written in bands of rows and small genes in runs, several
// at a time on two threads. A failure anywhere prints and leaves exactly
// what one thread does: every row before the failing one, then the failing
// row as far as it got.
TEST(MassWriterTest, OneAndTwoThreadsFailAlikeInsideBandsAndRuns) {
  // A small gene, a gene of 600 variants (several bands), a hundred genes
  // of 30 (several runs) and a small gene again.
  EvenStudy study;
  study.genes["A"] = Consecutive(100, 3);
  study.genes["B"] = Consecutive(1000, 600);
  // Names run from G100 to G199, all with three digits, so text order equals number order and all
  // of them fall between B and Z. Starts lie 100 apart with 30 variants per gene, so no position
  // is shared and spoiling one gene leaves the others intact.
  for (int g = 0; g < 100; ++g) {
    study.genes["G" + std::to_string(100 + g)] =
        Consecutive(10000 + 100 * g, 30);
  }
  study.genes["Z"] = Consecutive(50000, 2);
  study.Fill();
  const std::vector<Position>& b = study.genes["B"];
  const std::vector<Position>& g150 = study.genes["G150"];
  const std::string header = "#Samples=10\n";
  std::string all_rows;
  // Rows are joined in the map's own order, which has to agree with the name order in which the
  // writer puts genes into the file.
  for (const auto& gene : study.genes) all_rows += study.Rows(gene.first);

  struct Case {
    const char* name;
    // Each case holds its own copy of the study, so it can be spoiled after being added without
    // affecting the complete study that the expected text is built from.
    EvenStudy study;
    bool ok;
    std::string printed;
    std::string written;
  };
  std::vector<Case> cases;
  cases.push_back({"complete", study, true, "", header + all_rows});
  // Row 350 of B, in its fourth band, fails at column 420.
  const std::string b_until_350 = header + study.Rows("A") +
                                  study.Rows("B", 350) +
                                  study.Row("B", 350, 420);
  // The broken pair is needed twice: by row 350 at column 420 and by row 420 at column 350. Only
  // the earlier row may be reported, even if another thread reaches the later one first, so the
  // message names 1:1350 before 1:1420.
  const std::string no_covariance =
      "ERROR in Printing Mass file: unable to find covariance for positions "
      "1:1350 and 1:1420\n";
  cases.push_back({"missing pair in a band", study, false, no_covariance,
                   b_until_350});
  // Fill stores the later variant first, so this is the key that exists. Erasing the pair the
  // other way round would remove nothing and the write would succeed.
  cases.back().study.covariances.erase({b[420], b[350]});
  cases.push_back({"conflicting pair in a band", study, false,
                   "ERROR in Looking up Covariance: two different covariance "
                   "values were found for Positions 1:1350 and 1:1420. "
                   "Aborting.\n" +
                       no_covariance,
                   b_until_350});
  // Adds the opposite orientation with 0.25 beside the stored 0.5. The two entries contradict each
  // other, so the lookup fails instead of choosing one.
  cases.back().study.covariances.Insert(b[350], b[420], 0.25);
  // Row 7 of G150, in the middle of the runs, lacks its record.
  std::string g_until_150 = header + study.Rows("A") + study.Rows("B");
  for (int g = 100; g < 150; ++g) {
    g_until_150 += study.Rows("G" + std::to_string(g));
  }
  cases.push_back({"missing record in a run", study, false,
                   "ERROR in Printing Mass File: unable to find score "
                   "information for Position 1:15007 on gene 'G150'. "
                   "Aborting.\n",
                   g_until_150 + study.Rows("G150", 7) + "G150\t1:15007"});
  // G150 starts at 10000 + 100 * 50 = 15000, so its entry 7 is 1:15007, the position in the
  // expected message. The genes after it are intact, and none of their rows may reach the file.
  cases.back().study.snp_info.erase(g150[7]);

  ScratchDir dir;
  const std::string out_file = dir.File("out.mass");
  for (const Case& c : cases) {
    // The study only refers to the maps of the case, which stay alive and unchanged through both
    // runs.
    const MassStudy mass_study{c.study.genes, c.study.snp_info,
                               c.study.covariances};
    for (const int threads : {1, 2}) {
      const MassRun run = WriteOnThreads(threads, mass_study, out_file);
      EXPECT_EQ(c.ok, run.ok) << c.name << " on " << threads;
      EXPECT_EQ(c.printed, run.printed) << c.name << " on " << threads;
      // Compared as a plain condition because EXPECT_EQ would print both texts on a mismatch, and
      // each holds hundreds of thousands of characters.
      EXPECT_TRUE(c.written == run.written) << c.name << " on " << threads;
    }
  }
}

// A gene whose covariances cannot be loaded stops the file there, whether
// it is written whole (loaded in its unit) or in bands (loaded once for
// all its bands).
TEST(MassWriterTest, StopsAtAGeneWhoseCovariancesCannotBeLoaded) {
  const FailingCovarianceSource source;
  ScratchDir dir;
  const std::string out_file = dir.File("out.mass");
  // The covariance map is filled completely for both sizes, so a writer that ignored the failing
  // source and used the map would succeed and be caught here.
  for (const size_t size : {3, 600}) {
    EvenStudy study;
    study.genes["A"] = Consecutive(100, size);
    study.Fill();
    const MassStudy mass_study{study.genes, study.snp_info, study.covariances,
                               ChromosomeStyle::kPlain, &source};
    for (const int threads : {1, 2}) {
      const MassRun run = WriteOnThreads(threads, mass_study, out_file);
      EXPECT_FALSE(run.ok) << size << " on " << threads;
      // The source's message must appear exactly once, also for the 600-variant gene, whose bands
      // share one load, and the writer adds no line of its own.
      EXPECT_EQ("ERROR reading A again.\n", run.printed) << size;
      EXPECT_EQ("#Samples=10\n", run.written) << size;
    }
  }
}

TEST(MassWriterTest, WritersReportUnopenableAndFullFiles) {
  ScratchDir dir;
  const std::string no_dir = dir.File("absent/out.txt");
  const Position p = Pos(1, 1);
  const GeneMap genes = {{"G", {p}}};
  const SnpInfoMap snp_info = {{p, Info(10, 2, 0.1, 3.0)}};
  const CovarianceMap covariances = {{{p, p}, 1.0}};
  struct Case {
    const char* path;
    const char* ending;
  };
  // The first path fails on opening because its directory does not exist. On Linux /dev/full opens
  // normally but refuses writes as if the disk were full, and with buffered output such an error
  // may not surface until the buffer is flushed. The table points into `no_dir`, which must
  // outlive it.
  const Case kCases[] = {
      {no_dir.c_str(), "': Unable to open file. Make sure directory exists.\n"},
      {"/dev/full", "': Unable to write to file. Aborting.\n"},
  };
  for (const Case& c : kCases) {
    // Both writers share this wording, so one expected text per path serves for the score file and
    // the script file.
    const std::string expected =
        std::string("ERROR in trying to write file '") + c.path + c.ending;
    {
      CaptureStdout capture;
      EXPECT_FALSE(
          PrintToMass(10, 1.0, 1.0, c.path, {genes, snp_info, covariances}));
      EXPECT_EQ(expected, capture.Text());
    }
    {
      CaptureStdout capture;
      EXPECT_FALSE(PrintMassScriptFile("study.mass", c.path));
      EXPECT_EQ(expected, capture.Text());
    }
  }
}

TEST(MassWriterTest, PrintMassScriptFileAppendsOneBlockPerStudy) {
  ScratchDir dir;
  const std::string script = dir.File("mass_script.txt");
  ASSERT_TRUE(PrintMassScriptFile("out/a.mass", script));
  // The second call must leave the first block in place. This is the opposite of PrintToMass,
  // which replaces its file.
  ASSERT_TRUE(PrintMassScriptFile("b.mass", script));
  // Column numbers count from 1 and must follow the row layout: gene, position, MAF, MAC, N, three
  // genotype counts, then the score in column 9. SKIP = 1 matches the single sample line above the
  // rows. A change to the row layout has to be made here and in the script writer together.
  const std::string block_tail =
      "SKIP = 1\nGENE_ID_COLUMN = 1\nGVAR_ID_COLUMN = 2\nMAC_COLUMN = 4\n"
      "N_OBS_COLUMN = 5\nSCORE_COLUMN = 9\n";
  EXPECT_EQ(
      "\n## === STUDY INFORMATION === ##\nFILE = out/a.mass\n" + block_tail +
          "\n## === STUDY INFORMATION === ##\nFILE = b.mass\n" + block_tail,
      ReadFile(script));
}

// Equal to six significant digits, the precision the file keeps.
void ExpectSixDigits(double expected, double actual, const std::string& what) {
  // Rounding to six digits moves a value by at most half a unit in the last digit, which relative
  // to the value is largest near 1.00000, at 5e-6. For example, 98765.4321 is written as 98765.4,
  // off by 0.0321 where about 0.49 is allowed. An expected 0 has to come back as exactly 0.
  EXPECT_NEAR(expected, actual, 5e-6 * std::fabs(expected)) << what;
}

// Data rows carry X as 23, which the reader takes back as X.
TEST(MassWriterTest, WrittenFileReadsBackIntoSameModel) {
  const Position a = Pos(3, 1000);
  const Position b = Pos(3, 1010);
  const Position x = Pos(23, 5);
  // x and a occur in both genes and in a different order, so the reader meets the same records and
  // the same pair twice and must still keep each gene's own list order.
  const GeneMap genes = {{"G1", {a, b, x}}, {"G2", {x, a}}};
  SnpInfoMap snp_info;
  const Position positions[] = {a, b, x};
  for (int i = 0; i < 3; ++i) {
    // The values carry more than six significant digits, so rounding really takes place: for i = 2
    // the MAF 0.0264513578 is written as 0.0264514.
    SnpInfo info = Info(1990 + i, 7 + i, 0.00176 + i * 0.0123456789,
                        -3.14159265 * (i + 1));
    info.n_hom_major = 1980 + i;
    info.n_het = 5 + i;
    info.n_hom_minor = i;
    snp_info[positions[i]] = info;
  }
  // Some pairs in one orientation, some in the other.
  const CovarianceMap covariances = {
      {{a, a}, 12.3456789}, {{a, b}, 0.000123456789}, {{b, b}, 7.0},
      {{x, a}, -1.5e-9},    {{b, x}, 98765.4321},     {{x, x}, 1.0 / 3}};
  ScratchDir dir;
  FileInfo file;
  file.name = dir.File("study.mass");
  ASSERT_TRUE(
      PrintToMass(2000, 1.0, 1.0, file.name,
                  {genes, snp_info, covariances}));

  int num_samples = 0;
  int num_snps = 0;
  GeneMap read_genes;
  SnpInfoMap read_info;
  CovarianceMap read_covariances;
  ASSERT_TRUE(GetNumSamplesFromMassFile(file, &num_samples));
  DroppedVariants dropped;
  ASSERT_TRUE(GetInfoFromMassFile(
      file, &num_snps, {&read_genes, &read_info, &read_covariances, &dropped}));
  EXPECT_EQ(2000, num_samples);
  // The count is of data rows, 3 for G1 and 2 for G2, although there are just three distinct
  // variants.
  EXPECT_EQ(5, num_snps);
  EXPECT_EQ(genes, read_genes);
  // Fatal if the sizes differ. With equal sizes, finding every original position through at()
  // below proves that both maps hold the same positions.
  ASSERT_EQ(snp_info.size(), read_info.size());
  for (const auto& entry : snp_info) {
    const SnpInfo& want = entry.second;
    const SnpInfo& got = read_info.at(entry.first);
    const std::string where = PrintPosition(entry.first);
    EXPECT_EQ(want.n_obs, got.n_obs) << where;
    EXPECT_EQ(want.mac, got.mac) << where;
    EXPECT_EQ(want.n_hom_major, got.n_hom_major) << where;
    EXPECT_EQ(want.n_het, got.n_het) << where;
    EXPECT_EQ(want.n_hom_minor, got.n_hom_minor) << where;
    ExpectSixDigits(want.maf, got.maf, where);
    ExpectSixDigits(want.score, got.score, where);
  }
  for (const auto& gene : genes) {
    for (const Position& p : gene.second) {
      // Goes through the ordered pairs, so both orientations of a pair are looked up in the
      // original and in the map read back, whichever way either of them stores it.
      for (const Position& q : gene.second) {
        double want = 0.0;
        double got = 0.0;
        ASSERT_TRUE(LookupCovariance(p, q, covariances, &want));
        ASSERT_TRUE(LookupCovariance(p, q, read_covariances, &got));
        ExpectSixDigits(want, got, PrintPosition(p) + " " + PrintPosition(q));
      }
    }
  }
}

}  // namespace
}  // namespace corvane
