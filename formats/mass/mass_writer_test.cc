#include "formats/mass/mass_writer.h"

#include <cmath>
#include <string>

#include "formats/mass/mass_reader.h"
#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_testing::CaptureStdout;
using corvane_testing::FileExists;
using corvane_testing::ReadFile;
using corvane_testing::ScratchDir;
using corvane_testing::SourcePath;

Position Pos(int chr, uint64_t pos) {
  Position position;
  position.chr = static_cast<Chromosome>(chr);
  position.pos = pos;
  return position;
}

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
  EXPECT_TRUE(PrintToMass(num_samples, 1.0, 1.0, out_file, {{"G", {p}}},
                          {{p, info}}, {{{p, p}, 1.0}}));
  const std::string contents = ReadFile(out_file);
  const std::string header = "#Samples=" + std::to_string(num_samples) + "\n";
  EXPECT_EQ(header, contents.substr(0, header.size()));
  return contents.substr(header.size());
}

TEST(MassWriterTest, PrintToMassDerivesMissingColumns) {
  struct Case {
    const char* name;
    int num_samples;
    SnpInfo info;
    double missing_rate;
    const char* columns;  // MAF, MAC, N, hom-major, het, hom-minor, score
  };
  SnpInfo counted = Info(900, 10, 0.2, 0.5);
  counted.n_hom_major = 1;
  counted.n_het = 2;
  counted.n_hom_minor = 3;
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
  const Case kCases[] = {
      {2.0, 0.5, "G\t1:1\t0.1\t2\t10\t8\t2\t0\t3\t0.25\t0.5\n"},
      {2.0, 1.0, "G\t1:1\t0.1\t2\t10\t8\t2\t0\t1.5\t0.125\t0.25\n"},
      {1.0, 0.1, "G\t1:1\t0.1\t2\t10\t8\t2\t0\t30\t5\t10\n"},
  };
  const Position p = Pos(1, 1);
  const Position q = Pos(1, 2);
  const SnpInfo info = Info(10, 2, 0.1, 3.0);
  const CovarianceMap covariances = {
      {{p, p}, 0.5}, {{q, p}, 1.0}, {{q, q}, 1.0}};
  ScratchDir dir;
  const std::string out_file = dir.File("out.mass");
  for (const Case& c : kCases) {
    ASSERT_TRUE(PrintToMass(10, c.rescale, c.sigma_sq, out_file,
                            {{"G", {p, q}}}, {{p, info}, {q, info}},
                            covariances));
    const std::string contents = ReadFile(out_file);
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
      PrintToMass(100, 1.0, 1.0, out_file, genes, snp_info, covariances));
  EXPECT_EQ("", capture.Text());
  EXPECT_EQ(ReadFile(SourcePath("testdata/mass/two_genes.expected")),
            ReadFile(out_file));
}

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
  ASSERT_TRUE(PrintToMass(10, 1.0, 1.0, out_file, {{"G", {p, q, p}}},
                          {{p, info}, {q, info}}, covariances));
  const std::string row_p = "G\t1:5\t0.1\t2\t10\t8\t2\t0\t3\t1\t0.5\t1\n";
  const std::string row_q = "G\t1:3\t0.1\t2\t10\t8\t2\t0\t3\t0.5\t2\t0.5\n";
  EXPECT_EQ("#Samples=10\n" + row_p + row_q + row_p, ReadFile(out_file));
}

TEST(MassWriterTest, PrintToMassWritesOnlySampleLineForNoGenes) {
  ScratchDir dir;
  const std::string out_file = dir.File("out.mass");
  ASSERT_TRUE(PrintToMass(42, 1.0, 1.0, out_file, {}, {}, {}));
  EXPECT_EQ("#Samples=42\n", ReadFile(out_file));
}

TEST(MassWriterTest, PrintToMassRefusesZeroDivisorsBeforeTouchingFile) {
  struct Case {
    double rescale;
    double sigma_sq;
    const char* printed;
  };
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
    EXPECT_FALSE(PrintToMass(10, c.rescale, c.sigma_sq, out_file, {}, {}, {}));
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
    const char* written;
  };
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
  };
  ScratchDir dir;
  const std::string out_file = dir.File("out.mass");
  for (const Case& c : kCases) {
    CaptureStdout capture;
    EXPECT_FALSE(PrintToMass(10, 1.0, 1.0, out_file, {{"G", {p, q}}},
                             c.snp_info, c.covariances))
        << c.name;
    EXPECT_EQ(c.printed, capture.Text()) << c.name;
    EXPECT_EQ(c.written, ReadFile(out_file)) << c.name;
  }
}

// Rows of large genes and runs of small genes are formatted two parts at a
// time; a failure anywhere leaves the file exactly as a row-by-row writer
// would: every row before the failing one, then the failing row as far as
// it got.
TEST(MassWriterTest, FailureInsideLargeGeneOrRunOfGenesKeepsRowOrder) {
  const SnpInfo info = Info(10, 2, 0.1, 3.0);
  auto positions = [](uint64_t first, size_t count) {
    std::vector<Position> list;
    for (size_t k = 0; k < count; ++k) list.push_back(Pos(1, first + k));
    return list;
  };
  // Every variant has variance 1 and covariance 0.5 with the others of
  // its gene, except the pairs listed as missing.
  auto study = [&](const GeneMap& genes, const std::vector<Position>& missing,
                   SnpInfoMap* snp_info, CovarianceMap* covariances) {
    for (const auto& [name, list] : genes) {
      for (size_t i = 0; i < list.size(); ++i) {
        (*snp_info)[list[i]] = info;
        for (size_t j = 0; j <= i; ++j) {
          covariances->Insert(list[i], list[j], i == j ? 1.0 : 0.5);
        }
      }
    }
    for (size_t k = 0; k + 1 < missing.size(); k += 2) {
      covariances->erase({missing[k], missing[k + 1]});
    }
  };
  auto row = [](const std::string& gene, const std::vector<Position>& list,
                size_t i, size_t columns) {
    std::string text = gene + "\t1:" + std::to_string(list[i].pos) +
                       "\t0.1\t2\t10\t8\t2\t0\t3";
    for (size_t j = 0; j < columns; ++j) text += i == j ? "\t1" : "\t0.5";
    return text;
  };
  auto rows = [&](const std::string& gene, const std::vector<Position>& list) {
    std::string text;
    for (size_t i = 0; i < list.size(); ++i) {
      text += row(gene, list, i, list.size()) + "\n";
    }
    return text;
  };

  const std::vector<Position> small = positions(100, 3);
  const std::vector<Position> large = positions(1000, 300);
  const std::vector<Position> tail = positions(5000, 2);
  ScratchDir dir;
  const std::string out_file = dir.File("out.mass");
  {
    // The large gene misses the pair of its rows 200 and 260, both in its
    // second half: row 200 fails at column 260.
    const GeneMap genes = {{"A", small}, {"B", large}, {"C", tail}};
    SnpInfoMap snp_info;
    CovarianceMap covariances;
    study(genes, {large[260], large[200]}, &snp_info, &covariances);
    CaptureStdout capture;
    EXPECT_FALSE(PrintToMass(10, 1.0, 1.0, out_file, genes, snp_info,
                             covariances));
    EXPECT_EQ(capture.Text(),
              "ERROR in Printing Mass file: unable to find covariance for "
              "positions 1:1200 and 1:1260\n");
    std::string expected = "#Samples=10\n" + rows("A", small);
    for (size_t i = 0; i < 200; ++i) {
      expected += row("B", large, i, large.size()) + "\n";
    }
    expected += row("B", large, 200, 260);
    EXPECT_EQ(ReadFile(out_file), expected);

    // With the pair present the whole study is written.
    covariances.Insert(large[260], large[200], 0.5);
    EXPECT_TRUE(PrintToMass(10, 1.0, 1.0, out_file, genes, snp_info,
                            covariances));
    EXPECT_EQ(ReadFile(out_file), "#Samples=10\n" + rows("A", small) +
                                      rows("B", large) + rows("C", tail));
  }
  {
    // A run of small genes, the fourth of which lacks a record.
    GeneMap genes;
    for (int g = 0; g < 6; ++g) {
      genes["G" + std::to_string(g)] = positions(100 + 10 * g, 3);
    }
    SnpInfoMap snp_info;
    CovarianceMap covariances;
    study(genes, {}, &snp_info, &covariances);
    snp_info.erase(genes["G3"][1]);
    CaptureStdout capture;
    EXPECT_FALSE(PrintToMass(10, 1.0, 1.0, out_file, genes, snp_info,
                             covariances));
    EXPECT_EQ(capture.Text(),
              "ERROR in Printing Mass File: unable to find score information "
              "for Position 1:131 on gene 'G3'. Aborting.\n");
    EXPECT_EQ(ReadFile(out_file),
              "#Samples=10\n" + rows("G0", genes["G0"]) +
                  rows("G1", genes["G1"]) + rows("G2", genes["G2"]) +
                  row("G3", genes["G3"], 0, 3) + "\nG3\t1:131");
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
  const Case kCases[] = {
      {no_dir.c_str(), "': Unable to open file. Make sure directory exists.\n"},
      {"/dev/full", "': Unable to write to file. Aborting.\n"},
  };
  for (const Case& c : kCases) {
    const std::string expected =
        std::string("ERROR in trying to write file '") + c.path + c.ending;
    {
      CaptureStdout capture;
      EXPECT_FALSE(
          PrintToMass(10, 1.0, 1.0, c.path, genes, snp_info, covariances));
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
  ASSERT_TRUE(PrintMassScriptFile("b.mass", script));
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
  EXPECT_NEAR(expected, actual, 5e-6 * std::fabs(expected)) << what;
}

// Data rows carry X as 23, which the reader takes back as X.
TEST(MassWriterTest, WrittenFileReadsBackIntoSameModel) {
  const Position a = Pos(3, 1000);
  const Position b = Pos(3, 1010);
  const Position x = Pos(23, 5);
  const GeneMap genes = {{"G1", {a, b, x}}, {"G2", {x, a}}};
  SnpInfoMap snp_info;
  const Position positions[] = {a, b, x};
  for (int i = 0; i < 3; ++i) {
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
      PrintToMass(2000, 1.0, 1.0, file.name, genes, snp_info, covariances));

  int num_samples = 0;
  int num_snps = 0;
  GeneMap read_genes;
  SnpInfoMap read_info;
  CovarianceMap read_covariances;
  ASSERT_TRUE(GetNumSamplesFromMassFile(file, &num_samples));
  ASSERT_TRUE(GetInfoFromMassFile(file, &num_snps, &read_genes, &read_info,
                                  &read_covariances));
  EXPECT_EQ(2000, num_samples);
  EXPECT_EQ(5, num_snps);
  EXPECT_EQ(genes, read_genes);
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
