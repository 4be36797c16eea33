#include "formats/mass/mass_reader.h"

#include <limits>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_testing::CaptureStdout;
using corvane_testing::ScratchDir;
using corvane_testing::WriteFile;

Position Pos(int chr, uint64_t pos) {
  Position position;
  position.chr = static_cast<Chromosome>(chr);
  position.pos = pos;
  return position;
}

TEST(MassReaderTest, GetNumSamplesReadsFirstLineOrExplains) {
  struct Case {
    const char* contents;
    bool ok;
    int num_samples;
    const char* printed;  // {FILE} stands for the file's path
  };
  const Case kCases[] = {
      {"#Samples=2000\nG\t1:1\n", true, 2000, ""},
      {"#Samples = 1 000\r\n", true, 1000, ""},
      {"#NumSamples=0", true, 0, ""},
      {"", false, 0,
       "ERROR in reading first line of MASS file '{FILE}'. Aborting.\n"},
      {"Samples=10\n", false, 0,
       "ERROR in reading first line ('#Samples') of MASS file: Expected num "
       "Samples on first line of mass file '{FILE}', but first line "
       "(Samples=10) is not a comment. Aborting.\n"},
      {"#samples=10\n", false, 0,
       "ERROR in reading first line ('#Samples') of MASS file: Expected num "
       "samples on first line of mass file '{FILE}', but found on top line "
       "'#samples=10', which does not specify Samples. Aborting.\n"},
      {"# Samples:2000\r\n", false, 0,
       "ERROR in reading first line ('#Samples') of MASS file: Expected num "
       "samples on first line of mass file '{FILE}', but found on first line "
       "'# Samples:2000', which does not have the expected equals sign. "
       "Aborting.\n"},
      {"#Samples=1=2\n", false, 0,
       "ERROR in reading first line ('#Samples') of MASS file: Expected num "
       "samples on first line of mass file '{FILE}', but found on first line "
       "'#Samples=1=2', which does not have the expected equals sign. "
       "Aborting.\n"},
      {"#Samples=ten\n", false, 0,
       "ERROR in reading first line ('#Samples') of MASS file: Expected num "
       "samples on first line of mass file '{FILE}', but found on first line "
       "'#Samples=ten', which cannot be parsed as an integer. Aborting.\n"},
  };
  ScratchDir dir;
  for (const Case& c : kCases) {
    FileInfo file;
    file.name = dir.File("study.mass");
    WriteFile(file.name, c.contents);
    int num_samples = -7;
    CaptureStdout capture;
    EXPECT_EQ(c.ok, GetNumSamplesFromMassFile(file, &num_samples))
        << c.contents;
    std::string expected = c.printed;
    const size_t at = expected.find("{FILE}");
    if (at != std::string::npos) expected.replace(at, 6, file.name);
    EXPECT_EQ(expected, capture.Text()) << c.contents;
    if (c.ok) {
      EXPECT_EQ(c.num_samples, num_samples) << c.contents;
    }
  }
}

TEST(MassReaderTest, GetNumSamplesUsesTheBlocksCommentPrefix) {
  ScratchDir dir;
  FileInfo file;
  file.name = dir.File("study.mass");
  file.comment_char = "%";
  WriteFile(file.name, "%Samples=12\n");
  int num_samples = 0;
  EXPECT_TRUE(GetNumSamplesFromMassFile(file, &num_samples));
  EXPECT_EQ(12, num_samples);

  WriteFile(file.name, "#Samples=12\n");
  CaptureStdout capture;
  EXPECT_FALSE(GetNumSamplesFromMassFile(file, &num_samples));
  EXPECT_NE(std::string::npos, capture.Text().find("is not a comment"));
}

TEST(MassReaderTest, GetNumSamplesReportsMissingFile) {
  ScratchDir dir;
  FileInfo file;
  file.name = dir.File("absent.mass");
  int num_samples = 0;
  CaptureStdout capture;
  EXPECT_FALSE(GetNumSamplesFromMassFile(file, &num_samples));
  EXPECT_EQ("ERROR: Unable to open MASS input file '" + file.name + "'.\n",
            capture.Text());
}

// Two genes sharing variant 1:200; upper-triangle values (9s) differ from the
// lower triangle to show they are not stored.
TEST(MassReaderTest, GetInfoReadsGenesRecordsAndLowerTriangles) {
  ScratchDir dir;
  FileInfo file;
  file.name = dir.File("study.mass");
  WriteFile(file.name,
            "#Samples=100\r\n"
            "GENE2\t1:200\t0.05\t10\t100\t90\t10\t0\t1.5\t2\t9\r\n"
            "GENE2\tX:7\t0.01\t2\t99\t97\t2\t0\t-0.25\t0.5\t1\r\n"
            "\n"
            "# a comment between genes\n"
            "GENE1\t1:200\t0.05\t10\t100\t90\t10\t0\t1.5\t2\r\n");
  int num_snps = 0;
  GeneMap genes;
  SnpInfoMap snp_info;
  CovarianceMap covariances;
  DroppedVariants dropped;
  CaptureStdout capture;
  ASSERT_TRUE(GetInfoFromMassFile(file, &num_snps,
                                  {&genes, &snp_info, &covariances, &dropped}));
  EXPECT_EQ("", capture.Text());

  EXPECT_EQ(3, num_snps);
  const Position p = Pos(1, 200);
  const Position x = Pos(23, 7);
  EXPECT_EQ((GeneMap{{"GENE1", {p}}, {"GENE2", {p, x}}}), genes);

  ASSERT_EQ(2u, snp_info.size());
  const SnpInfo& info = snp_info.at(x);
  EXPECT_EQ(0.01, info.maf);
  EXPECT_EQ(2, info.mac);
  EXPECT_EQ(99, info.n_obs);
  EXPECT_EQ(97, info.n_hom_major);
  EXPECT_EQ(2, info.n_het);
  EXPECT_EQ(0, info.n_hom_minor);
  EXPECT_EQ(-0.25, info.score);
  EXPECT_EQ(-1.0, info.missing_rate);
  EXPECT_EQ(-1.0, info.sqrt_v);
  EXPECT_EQ("A", info.major_allele);
  EXPECT_EQ("T", info.minor_allele);
  EXPECT_EQ(1.5, snp_info.at(p).score);

  const CovarianceMap expected = {{{p, p}, 2.0}, {{x, p}, 0.5}, {{x, x}, 1.0}};
  EXPECT_EQ(expected, covariances);
}

TEST(MassReaderTest, GetInfoOfFileWithoutDataRowsIsEmpty) {
  ScratchDir dir;
  FileInfo file;
  file.name = dir.File("study.mass");
  WriteFile(file.name, "#Samples=100\n");
  int num_snps = -1;
  GeneMap genes;
  SnpInfoMap snp_info;
  CovarianceMap covariances;
  DroppedVariants dropped;
  EXPECT_TRUE(GetInfoFromMassFile(file, &num_snps,
                                  {&genes, &snp_info, &covariances, &dropped}));
  EXPECT_EQ(0, num_snps);
  EXPECT_TRUE(genes.empty());
  EXPECT_TRUE(snp_info.empty());
  EXPECT_TRUE(covariances.empty());
}

TEST(MassReaderTest, GetInfoSubstitutesMissingCells) {
  ScratchDir dir;
  FileInfo file;
  file.name = dir.File("study.mass");
  file.delimiter = ",";
  WriteFile(file.name, "#Samples=10\nG,2:5,NA,,n/a,1,2,3,NA,4\n");
  int num_snps = 0;
  GeneMap genes;
  SnpInfoMap snp_info;
  CovarianceMap covariances;
  DroppedVariants dropped;
  ASSERT_TRUE(GetInfoFromMassFile(file, &num_snps,
                                  {&genes, &snp_info, &covariances, &dropped}));
  const SnpInfo& info = snp_info.at(Pos(2, 5));
  EXPECT_EQ(std::numeric_limits<double>::min(), info.maf);
  EXPECT_EQ(std::numeric_limits<double>::min(), info.score);
  EXPECT_EQ(std::numeric_limits<int32_t>::min(), info.mac);
  EXPECT_EQ(std::numeric_limits<int32_t>::min(), info.n_obs);
  EXPECT_EQ(1, info.n_hom_major);
}

TEST(MassReaderTest, SharedPairAcceptsCovarianceEqualWithinTolerance) {
  ScratchDir dir;
  FileInfo file;
  file.name = dir.File("study.mass");
  WriteFile(file.name,
            "#Samples=10\n"
            "A\t1:1\t0.1\t2\t10\t8\t2\t0\t1\t1\t0.5\n"
            "A\t1:2\t0.1\t2\t10\t8\t2\t0\t2\t0.5\t1\n"
            "B\t1:1\t0.1\t2\t10\t8\t2\t0\t1\t1\t0.5000001\n"
            "B\t1:2\t0.1\t2\t10\t8\t2\t0\t2\t0.5000001\t1\n");
  int num_snps = 0;
  GeneMap genes;
  SnpInfoMap snp_info;
  CovarianceMap covariances;
  DroppedVariants dropped;
  ASSERT_TRUE(GetInfoFromMassFile(file, &num_snps,
                                  {&genes, &snp_info, &covariances, &dropped}));
  EXPECT_EQ(3u, covariances.size());
  EXPECT_EQ(0.5, covariances.at({Pos(1, 2), Pos(1, 1)}));
}

// Rows on the mitochondrion and an unplaced contig are dropped with their
// columns of the gene's covariances; a gene of such rows only is left with
// no positions.
// Everything GetInfoFromMassFile fills from one file.
struct MassRead {
  bool ok = false;
  int num_snps = 0;
  GeneMap genes;
  SnpInfoMap snp_info;
  CovarianceMap covariances;
  DroppedVariants dropped;
  std::string output;
};

MassRead ReadMass(const std::string& text) {
  ScratchDir dir;
  FileInfo file;
  file.name = dir.File("study.mass");
  WriteFile(file.name, text);
  MassRead read;
  CaptureStdout capture;
  read.ok = GetInfoFromMassFile(
      file, &read.num_snps,
      {&read.genes, &read.snp_info, &read.covariances, &read.dropped});
  read.output = capture.Text();
  return read;
}

TEST(MassReaderTest, DropsVariantsOnOtherContigsWithTheirColumns) {
  const MassRead read = ReadMass(
      "#Samples=10\n"
      "A\t1:1\t0.1\t2\t10\t8\t2\t0\t1\t1\t9\t0.5\n"
      "A\tMT:5\t0.2\t4\t10\t6\t4\t0\t3\t9\t9\t9\n"
      "A\t1:2\t0.1\t2\t10\t8\t2\t0\t2\t0.5\t9\t1\n"
      "B\tchrUn_GL000195v1:7\t0.1\t2\t10\t8\t2\t0\t2\t1\n");
  ASSERT_TRUE(read.ok) << read.output;
  EXPECT_EQ("", read.output);
  EXPECT_EQ(2, read.num_snps);
  const GeneMap expected_genes = {{"A", {Pos(1, 1), Pos(1, 2)}}, {"B", {}}};
  EXPECT_EQ(expected_genes, read.genes);
  EXPECT_EQ(2u, read.snp_info.size());
  const CovarianceMap expected_covariances = {{{Pos(1, 1), Pos(1, 1)}, 1},
                                              {{Pos(1, 2), Pos(1, 1)}, 0.5},
                                              {{Pos(1, 2), Pos(1, 2)}, 1}};
  EXPECT_EQ(expected_covariances, read.covariances);
  std::vector<std::string> listed;
  for (const DroppedVariant& entry : read.dropped.entries()) {
    EXPECT_EQ(DropReason::kOtherChromosome, entry.reason);
    listed.push_back(entry.variant + " " + entry.gene);
  }
  EXPECT_EQ((std::vector<std::string>{"MT:5 A", "chrUn_GL000195v1:7 B"}),
            listed);
}

// Each case is the data rows after "#Samples=10"; {FILE} stands for the path.
TEST(MassReaderTest, GetInfoRefusesBadRows) {
  struct Case {
    const char* name;
    const char* rows;
    const char* printed;
  };
  const Case kCases[] = {
      {"position without colon", "G\t1-100\t0.1\t2\t10\t8\t2\t0\t1\t1\n",
       "ERROR in getting info from Mass file: Unable to parse position "
       "'1-100' on data row 2 in {FILE}. Aborting.\n"},
      {"chromosome beyond Y", "G\t27:100\t0.1\t2\t10\t8\t2\t0\t1\t1\n",
       "ERROR in getting info from Mass file: Unable to parse data row 2 in "
       "{FILE}: Unrecognized chromosome '27'. Aborting.\n"},
      {"blank in the chromosome", "G\tchr 1:100\t0.1\t2\t10\t8\t2\t0\t1\t1\n",
       "ERROR in getting info from Mass file: Unable to parse data row 2 in "
       "{FILE}: Unrecognized chromosome 'chr 1'. Aborting.\n"},
      {"letter after the number", "G\t1x:100\t0.1\t2\t10\t8\t2\t0\t1\t1\n",
       "ERROR in getting info from Mass file: Unable to parse data row 2 in "
       "{FILE}: Unrecognized chromosome '1x'. Aborting.\n"},
      {"position not a number",
       "G\t1:1\t0.1\t2\t10\t8\t2\t0\t1\t1\n"
       "G\t1:abc\t0.1\t2\t10\t8\t2\t0\t1\t1\n",
       "ERROR in getting info from Mass file: Unable to parse data row 3 in "
       "{FILE}: Unable to parse position 'abc' as an integer. Aborting.\n"},
      {"no score column", "G\t1:1\t0.1\t2\t10\t8\t2\t0\n",
       "ERROR in getting info from Mass file: Unable to parse data row 2 in "
       "{FILE}: Expected at least 9 columns (the score is column 9), but found "
       "8. Aborting.\n"},
      {"seven columns", "G\t1:1\t0.1\t2\t10\t8\t2\n",
       "ERROR in getting info from Mass file: Unable to read MASS file "
       "'{FILE}'. Aborted with error:\n"
       "ERROR in CsvUtils::ReadCsv. Attempting to read column 8 of line 2: "
       "'G\t1:1\t0.1\t2\t10\t8\t2', but only parsed 7 columns.\n"},
      {"count not a number", "G\t1:1\t0.1\tten\t10\t8\t2\t0\t1\t1\n",
       "ERROR in getting info from Mass file: Unable to read MASS file "
       "'{FILE}'. Aborted with error:\n"
       "ERROR in CsvUtils::ReadCsv. Attempting to read column 4 of line 2 "
       "('G\t1:1\t0.1\tten\t10\t8\t2\t0\t1\t1'): expected INT value, but "
       "observed 'ten'.\n"},
      {"row without covariance", "G\tX:1\t0.1\t2\t10\t8\t2\t0\t1\n",
       "ERROR in reading covariance info from MASS file: Found 1 snp(s) for "
       "this gene, but row for position 23:1 has 0 covariances listed. "
       "Aborting.\n"
       "ERROR in getting info from Mass file: Unable to combine covariances "
       "for gene 'G'. See row 1\n"},
      {"trailing delimiter adds a cell",
       "G\t1:1\t0.1\t2\t10\t8\t2\t0\t1\t1\t\n",
       "ERROR in reading covariance info from MASS file: Found 1 snp(s) for "
       "this gene, but row for position 1:1 has 2 covariances listed. "
       "Aborting.\n"
       "ERROR in getting info from Mass file: Unable to combine covariances "
       "for gene 'G'. See row 1\n"},
      {"short middle row, then another gene",
       "G\t1:1\t0.1\t2\t10\t8\t2\t0\t1\t1\t0\t0\n"
       "G\t1:2\t0.1\t2\t10\t8\t2\t0\t1\t0\t1\n"
       "G\t1:3\t0.1\t2\t10\t8\t2\t0\t1\t0\t0\t1\n"
       "H\t1:9\t0.1\t2\t10\t8\t2\t0\t1\t1\n",
       "ERROR in reading covariance info from MASS file: Found 3 snp(s) for "
       "this gene, but row for position 1:2 has 2 covariances listed. "
       "Aborting.\n"
       "ERROR in getting info from Mass file: Unable to combine covariances "
       "for gene 'G'. See row 5\n"},
      {"score differs between genes",
       "A\tX:5\t0.1\t2\t10\t8\t2\t0\t0.123456\t1\n"
       "B\tX:5\t0.1\t2\t10\t8\t2\t0\t0.123457\t1\n",
       "ERROR in getting info from Mass file on row 3 in {FILE}: Already have "
       "seen Chromosome X and position 5 on a previous line, and the "
       "information about this SNP is not consistent on these lines. "
       "Aborting.\n"},
      {"shared pair with other covariance",
       "A\t1:1\t0.1\t2\t10\t8\t2\t0\t1\t1\t0.5\n"
       "A\t1:2\t0.1\t2\t10\t8\t2\t0\t2\t0.5\t1\n"
       "B\t1:1\t0.1\t2\t10\t8\t2\t0\t1\t1\t0.6\n"
       "B\t1:2\t0.1\t2\t10\t8\t2\t0\t2\t0.6\t1\n",
       "ERROR in reading covariance info from MASS file: For Positions 1:2 and "
       "1:1, multiple (and non-matching) covariances were found: 0.5 and 0.6. "
       "Aborting.\n"
       "ERROR in getting info from Mass file: Unable to combine covariances "
       "for gene 'B'. See row 4\n"},
      {"gene split into two blocks",
       "G\t1:1\t0.1\t2\t10\t8\t2\t0\t1\t1\n"
       "H\t1:5\t0.1\t2\t10\t8\t2\t0\t1\t1\n"
       "G\t1:2\t0.1\t2\t10\t8\t2\t0\t1\t0\t1\n",
       "WARNING while getting info from Mass file: Gene' G' appeared in a "
       "non-contiguous block in the input file. This may lead to an error.\n"
       "ERROR in reading covariance info from MASS file: Unable to find "
       "covariance information for SNP at position 1:1. Aborting.\n"
       "ERROR in getting info from Mass file: Unable to combine covariances "
       "for gene 'G'. See row 3\n"},
      // A malformed line anywhere wins over what earlier rows would print.
      {"warning and fault, then a malformed line",
       "G\t1:1\t0.1\t2\t10\t8\t2\t0\t1\t1\n"
       "H\t1:5\t0.1\t2\t10\t8\t2\t0\t1\t1\n"
       "G\t1:abc\t0.1\t2\t10\t8\t2\t0\t1\t0\t1\n"
       "G\t1:3\t0.1\t2\n",
       "ERROR in getting info from Mass file: Unable to read MASS file "
       "'{FILE}'. Aborted with error:\n"
       "ERROR in CsvUtils::ReadCsv. Attempting to read column 5 of line 5: "
       "'G\t1:3\t0.1\t2', but only parsed 4 columns.\n"},
  };
  ScratchDir dir;
  for (const Case& c : kCases) {
    FileInfo file;
    file.name = dir.File("study.mass");
    WriteFile(file.name, std::string("#Samples=10\n") + c.rows);
    int num_snps = 0;
    GeneMap genes;
    SnpInfoMap snp_info;
    CovarianceMap covariances;
    DroppedVariants dropped;
    CaptureStdout capture;
    EXPECT_FALSE(GetInfoFromMassFile(
        file, &num_snps, {&genes, &snp_info, &covariances, &dropped}))
        << c.name;
    std::string expected = c.printed;
    const size_t at = expected.find("{FILE}");
    if (at != std::string::npos) expected.replace(at, 6, file.name);
    EXPECT_EQ(expected, capture.Text()) << c.name;
  }
}

TEST(MassReaderTest, UpdateGeneCovariancesStoresLowerTriangleInRowOrder) {
  // Row order need not be position order: the key is (row, earlier column).
  const Position a = Pos(2, 50);
  const Position b = Pos(1, 900);
  const std::map<Position, std::vector<double>> rows = {{a, {1.0, 0.25}},
                                                        {b, {0.5, 2.0}}};
  CovarianceMap covariances;
  ASSERT_TRUE(UpdateGeneCovariancesFromMassFile({a, b}, rows, &covariances));
  const CovarianceMap expected = {{{a, a}, 1.0}, {{b, a}, 0.5}, {{b, b}, 2.0}};
  EXPECT_EQ(expected, covariances);
}

}  // namespace
}  // namespace corvane
