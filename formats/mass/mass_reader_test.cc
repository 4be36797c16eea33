/*
 * Checks the MASS reader by writing small score files to a scratch directory, reading them and
 * comparing the filled maps and the exact printed text. The sample-count tests call their function
 * directly. Tests of data rows mostly go through ReadMass, which reads one file whole, reads it
 * again gene by gene through ExpectByGeneReadAlike and returns the whole read's result, so both
 * readers are held to the same outcome. Tests that need the covariance source itself or hand-made
 * rows call the reader directly. Output is captured during each read because the error lines are
 * part of what is checked.
 */
#include "formats/mass/mass_reader.h"

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_testing::CaptureStdout;
using corvane_testing::ExpectSourceGivesWholeMapPairs;
using corvane_testing::FileForm;
using corvane_testing::PairsAmong;
using corvane_testing::ScratchDir;
using corvane_testing::WriteFile;
using corvane_testing::WriteFileInForm;

// The chromosome is given by number, so X is 23: Pos(23, 7) is the variant a file writes as X:7.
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
    // Compared only when ok is true; the zeros in the failing cases are filler.
    int num_samples;
    const char* printed;  // {FILE} stands for the file's path
  };
  // The accepted cases show that text may stand between the comment prefix and "Samples", and that
  // "1 000" reads as 1000. The refused ones show that the match is case-sensitive and that exactly
  // one equals sign is needed: "#Samples=1=2" gets the same message as a line with none.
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
    // A value that no case expects, so a successful read that leaves the output untouched cannot
    // pass.
    int num_samples = -7;
    // Created anew for each case, so the text compared below holds only what this case printed.
    CaptureStdout capture;
    EXPECT_EQ(c.ok, GetNumSamplesFromMassFile(file, &num_samples))
        << c.contents;
    std::string expected = c.printed;
    const size_t at = expected.find("{FILE}");
    // Successful cases expect no output and have no placeholder, and std::string::replace would
    // throw at npos, hence the guard. 6 is the length of "{FILE}"; one replacement is enough
    // because no expected text names the file twice.
    if (at != std::string::npos) expected.replace(at, 6, file.name);
    EXPECT_EQ(expected, capture.Text()) << c.contents;
    if (c.ok) {
      EXPECT_EQ(c.num_samples, num_samples) << c.contents;
    }
  }
}

// The prefix that marks the first line as a comment is taken from FileInfo, not fixed to "#".
TEST(MassReaderTest, GetNumSamplesUsesTheBlocksCommentPrefix) {
  ScratchDir dir;
  FileInfo file;
  file.name = dir.File("study.mass");
  file.comment_char = "%";
  WriteFile(file.name, "%Samples=12\n");
  int num_samples = 0;
  EXPECT_TRUE(GetNumSamplesFromMassFile(file, &num_samples));
  EXPECT_EQ(12, num_samples);

  // comment_char is still "%", so the usual "#" line now counts as an ordinary line and is
  // refused.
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
  // A file that cannot be opened has its own message, different from the one for a file that opens
  // but has no first line.
  EXPECT_EQ("ERROR: Unable to open MASS input file '" + file.name + "'.\n",
            capture.Text());
}

// Everything GetInfoFromMassFile fills from one file.
struct MassRead {
  bool ok = false;
  int num_snps = 0;
  GeneMap genes;
  SnpInfoMap snp_info;
  CovarianceMap covariances;
  DroppedVariants dropped;
  // What the read printed to standard output, error and warning lines together.
  std::string output;
};

// Flattens the entries to "variant gene" strings, such as "MT:5 A", in the order they are listed,
// so that two lists compare with one equality. The drop reason is left out and has to be checked
// separately.
std::vector<std::string> DroppedList(const DroppedVariants& dropped) {
  std::vector<std::string> listed;
  for (const DroppedVariant& entry : dropped.entries()) {
    listed.push_back(entry.variant + " " + entry.gene);
  }
  return listed;
}

// Reads `file` gene by gene and expects it to print and keep what the whole
// read `whole` did, its shared map to hold the whole read's values, and
// every gene to load exactly the pairs the whole read stored among the
// gene's positions.
void ExpectByGeneReadAlike(const FileInfo& file, const MassRead& whole) {
  MassRead read;
  // Declared after `read` so that it is destroyed first: the source needs read.covariances to
  // outlive it.
  std::unique_ptr<GeneCovarianceSource> source;
  {
    // The capture lasts only for this block, so failure messages of the expectations below are not
    // swallowed by it.
    CaptureStdout capture;
    read.ok = GetInfoFromMassFileByGene(
        file, &read.num_snps,
        {&read.genes, &read.snp_info, &read.covariances, &read.dropped},
        &source);
    read.output = capture.Text();
  }
  EXPECT_EQ(whole.ok, read.ok);
  EXPECT_EQ(whole.output, read.output);
  // After a failure the maps hold whatever was filled before it and no source is promised, so only
  // the outcome and the printed text are compared.
  if (!whole.ok || !read.ok) return;
  EXPECT_EQ(whole.num_snps, read.num_snps);
  EXPECT_EQ(whole.genes, read.genes);
  EXPECT_EQ(whole.snp_info.size(), read.snp_info.size());
  EXPECT_EQ(DroppedList(whole.dropped), DroppedList(read.dropped));
  // Checked in one direction only, because the gene-by-gene map holds just the pairs of shared
  // positions. Values must be exactly equal, and at() throws if this map has a pair that the whole
  // read lacks.
  for (const auto& [pair, value] : read.covariances) {
    EXPECT_EQ(value, whole.covariances.at(pair));
  }
  // Covers the pairs set aside from the shared map: each gene is loaded from the source and
  // compared with the whole read.
  ExpectSourceGivesWholeMapPairs(*source, read.genes, whole.covariances);
}

// Writes `text` in `form` and reads it whole, and gene by gene expecting
// the same; gives what the whole read did. *path, when given, receives the
// file's name.
MassRead ReadMass(const std::string& text, const std::string& delimiter = "\t",
                  FileForm form = FileForm::kPlain,
                  std::string* path = nullptr) {
  ScratchDir dir;
  FileInfo file;
  file.name = dir.File("study.mass");
  file.delimiter = delimiter;
  WriteFileInForm(file.name, text, form);
  if (path != nullptr) *path = file.name;
  MassRead read;
  {
    CaptureStdout capture;
    read.ok = GetInfoFromMassFile(
        file, &read.num_snps,
        {&read.genes, &read.snp_info, &read.covariances, &read.dropped});
    read.output = capture.Text();
  }
  // Runs for failing files too, so a test that expects an error through ReadMass also pins the
  // gene-by-gene reader to the same message.
  ExpectByGeneReadAlike(file, read);
  return read;
}

// Two genes sharing variant 1:200; upper-triangle values (9s) differ from the
// lower triangle to show they are not stored.
TEST(MassReaderTest, GetInfoReadsGenesRecordsAndLowerTriangles) {
  // The input also mixes in CRLF line ends, a blank line and a comment line between genes, none of
  // which may count as a data row or end the read.
  const MassRead read = ReadMass(
      "#Samples=100\r\n"
      "GENE2\t1:200\t0.05\t10\t100\t90\t10\t0\t1.5\t2\t9\r\n"
      "GENE2\tX:7\t0.01\t2\t99\t97\t2\t0\t-0.25\t0.5\t1\r\n"
      "\n"
      "# a comment between genes\n"
      "GENE1\t1:200\t0.05\t10\t100\t90\t10\t0\t1.5\t2\r\n");
  ASSERT_TRUE(read.ok);
  EXPECT_EQ("", read.output);
  const int num_snps = read.num_snps;
  const GeneMap& genes = read.genes;
  const SnpInfoMap& snp_info = read.snp_info;
  const CovarianceMap& covariances = read.covariances;

  // Counts rows, not distinct variants: 1:200 stands on two rows, so three rows give only two
  // records.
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
  // The file has no columns for the missing rate, sqrt_v or the alleles, so these checks fix the
  // values a record gets in their place.
  EXPECT_EQ(-1.0, info.missing_rate);
  EXPECT_EQ(-1.0, info.sqrt_v);
  EXPECT_EQ("A", info.major_allele);
  EXPECT_EQ("T", info.minor_allele);
  EXPECT_EQ(1.5, snp_info.at(p).score);

  // Row 1 of GENE2 gives 2 and leaves out the 9 right of the diagonal; row 2 gives 0.5 and 1.
  // GENE1 repeats the pair (1:200, 1:200) with the same 2, so it adds nothing.
  const CovarianceMap expected = {{{p, p}, 2.0}, {{x, p}, 0.5}, {{x, x}, 1.0}};
  EXPECT_EQ(expected, covariances);
}

// A file with only its first line is a valid, empty study, not an error.
TEST(MassReaderTest, GetInfoOfFileWithoutDataRowsIsEmpty) {
  const MassRead read = ReadMass("#Samples=100\n");
  EXPECT_TRUE(read.ok);
  EXPECT_EQ(0, read.num_snps);
  EXPECT_TRUE(read.genes.empty());
  EXPECT_TRUE(read.snp_info.empty());
  EXPECT_TRUE(read.covariances.empty());
}

// Tries three spellings of a missing cell: NA, an empty cell and n/a. The comma delimiter also
// shows that the delimiter comes from FileInfo.
TEST(MassReaderTest, GetInfoSubstitutesMissingCells) {
  const MassRead read =
      ReadMass("#Samples=10\nG,2:5,NA,,n/a,1,2,3,NA,4\n", ",");
  ASSERT_TRUE(read.ok);
  const SnpInfo& info = read.snp_info.at(Pos(2, 5));
  // For double, min() is the smallest positive normal number, not the most negative one; for
  // int32_t below it is the most negative. Code that tests for a missing value has to treat the
  // two types differently.
  EXPECT_EQ(std::numeric_limits<double>::min(), info.maf);
  EXPECT_EQ(std::numeric_limits<double>::min(), info.score);
  EXPECT_EQ(std::numeric_limits<int32_t>::min(), info.mac);
  EXPECT_EQ(std::numeric_limits<int32_t>::min(), info.n_obs);
  EXPECT_EQ(1, info.n_hom_major);
}

// Read gene by gene, both genes load the first value too.
TEST(MassReaderTest, SharedPairAcceptsCovarianceEqualWithinTolerance) {
  const MassRead read = ReadMass(
      "#Samples=10\n"
      "A\t1:1\t0.1\t2\t10\t8\t2\t0\t1\t1\t0.5\n"
      "A\t1:2\t0.1\t2\t10\t8\t2\t0\t2\t0.5\t1\n"
      "B\t1:1\t0.1\t2\t10\t8\t2\t0\t1\t1\t0.5000001\n"
      "B\t1:2\t0.1\t2\t10\t8\t2\t0\t2\t0.5000001\t1\n");
  ASSERT_TRUE(read.ok);
  // Gene B's three pairs have the same keys as gene A's, so none is added. Its 0.5000001 differs
  // from the stored 0.5 by 1e-7, which FloatEq accepts, and the first value stays.
  EXPECT_EQ(3u, read.covariances.size());
  EXPECT_EQ(0.5, read.covariances.at({Pos(1, 2), Pos(1, 1)}));
}

// Rows on the mitochondrion and an unplaced contig are dropped with their
// columns of the gene's covariances; a gene of such rows only is left with
// no positions.
TEST(MassReaderTest, DropsVariantsOnOtherContigsWithTheirColumns) {
  // Rows are as wide as the gene has variants in the file, dropped ones included. In gene A the MT
  // variant is second, so the second cell goes from each kept row: "1 9 0.5" becomes 1 and 0.5, of
  // which only the 1 is in the lower triangle.
  const MassRead read = ReadMass(
      "#Samples=10\n"
      "A\t1:1\t0.1\t2\t10\t8\t2\t0\t1\t1\t9\t0.5\n"
      "A\tMT:5\t0.2\t4\t10\t6\t4\t0\t3\t9\t9\t9\n"
      "A\t1:2\t0.1\t2\t10\t8\t2\t0\t2\t0.5\t9\t1\n"
      "B\tchrUn_GL000195v1:7\t0.1\t2\t10\t8\t2\t0\t2\t1\n");
  ASSERT_TRUE(read.ok) << read.output;
  EXPECT_EQ("", read.output);
  // Four data rows are read, but the MT and chrUn rows are not counted.
  EXPECT_EQ(2, read.num_snps);
  const GeneMap expected_genes = {{"A", {Pos(1, 1), Pos(1, 2)}}, {"B", {}}};
  EXPECT_EQ(expected_genes, read.genes);
  EXPECT_EQ(2u, read.snp_info.size());
  const CovarianceMap expected_covariances = {{{Pos(1, 1), Pos(1, 1)}, 1},
                                              {{Pos(1, 2), Pos(1, 1)}, 0.5},
                                              {{Pos(1, 2), Pos(1, 2)}, 1}};
  EXPECT_EQ(expected_covariances, read.covariances);
  for (const DroppedVariant& entry : read.dropped.entries()) {
    EXPECT_EQ(DropReason::kOtherChromosome, entry.reason);
  }
  // Variants are listed as the file writes them, since their contigs have no chromosome number to
  // print instead.
  EXPECT_EQ((std::vector<std::string>{"MT:5 A", "chrUn_GL000195v1:7 B"}),
            DroppedList(read.dropped));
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
  for (const Case& c : kCases) {
    std::string path;
    // The delimiter and form are the defaults, spelled out only to reach the path argument, which
    // the expected text needs.
    const MassRead read = ReadMass(std::string("#Samples=10\n") + c.rows, "\t",
                                   FileForm::kPlain, &path);
    EXPECT_FALSE(read.ok) << c.name;
    std::string expected = c.printed;
    const size_t at = expected.find("{FILE}");
    if (at != std::string::npos) expected.replace(at, 6, path);
    EXPECT_EQ(expected, read.output) << c.name;
  }
}

// A data row of variant `variant` in `gene`: its record is made of its
// score alone, so that rows of one variant in two genes agree.
std::string Row(const std::string& gene, const std::string& variant,
                const std::string& score, const std::string& covariances) {
  // `covariances` is the row's cells already joined by tabs. It must not end in a tab, because a
  // trailing delimiter counts as one more cell.
  return gene + "\t" + variant + "\t0.1\t2\t10\t8\t2\t0\t" + score + "\t" +
         covariances + "\n";
}

// Gene A's rows are not in position order and hold a dropped variant; A and
// B share 1:10 and 1:20 but list them in opposite orders, so each stores
// its own orientation of the pair; 1:40 is in B and C; 1:30 in A only.
const char kThreeGenes[] = "#Samples=10\n";
// The 9s in gene A fill the row and column of MT:1, which are dropped, so a 9 among the stored
// values would mean that the wrong column was removed.
std::string ThreeGenes() {
  return std::string(kThreeGenes) + Row("A", "1:30", "1", "1\t0.1\t9\t0.2") +
         Row("A", "1:10", "2", "0.1\t2\t9\t0.3") +
         Row("A", "MT:1", "9", "9\t9\t9\t9") +
         Row("A", "1:20", "3", "0.2\t0.3\t9\t3") +
         Row("B", "1:20", "3", "3\t0.4\t0.35") +
         Row("B", "1:40", "4", "0.4\t4\t0.5") +
         Row("B", "1:10", "2", "0.35\t0.5\t2") + Row("C", "1:40", "4", "4");
}

TEST(MassReaderTest, ByGeneKeepsOnlyPairsOfSharedPositions) {
  const MassRead whole = ReadMass(ThreeGenes());
  ASSERT_TRUE(whole.ok) << whole.output;
  // Keys are ordered pairs. Gene A lists 1:10 before 1:20 and stores (1:20, 1:10); gene B lists
  // them the other way round and stores (1:10, 1:20). The differing values 0.3 and 0.35 are
  // therefore no conflict within the read.
  EXPECT_EQ(0.3, whole.covariances.at({Pos(1, 20), Pos(1, 10)}));
  EXPECT_EQ(0.35, whole.covariances.at({Pos(1, 10), Pos(1, 20)}));
  // A and B have three kept variants each, giving 6 pairs apiece, and C gives 1. The diagonals of
  // 1:10, 1:20 and 1:40 are each stored by two genes, so 13 - 3 = 10.
  EXPECT_EQ(10u, whole.covariances.size());

  ScratchDir dir;
  FileInfo file;
  file.name = dir.File("study.mass");
  WriteFile(file.name, ThreeGenes());
  MassRead read;
  std::unique_ptr<GeneCovarianceSource> source;
  // Called directly because ReadMass does not hand out the source, which is needed below.
  ASSERT_TRUE(GetInfoFromMassFileByGene(
      file, &read.num_snps,
      {&read.genes, &read.snp_info, &read.covariances, &read.dropped},
      &source));
  const std::vector<Position> shared = {Pos(1, 10), Pos(1, 20), Pos(1, 40)};
  // Seven of the ten pairs stay in the map. The three that involve 1:30, which only gene A has,
  // are left to the source.
  EXPECT_EQ(PairsAmong(whole.covariances, shared), read.covariances);

  // A list other than the one read cannot be matched with the cells read.
  std::shared_ptr<const CovarianceMap> loaded;
  std::string message;
  // Gene A was read with three kept variants, so a list of one is refused. Load hands the error
  // back in `message` and leaves printing to its caller.
  EXPECT_FALSE(source->Load("A", {Pos(1, 30)}, &loaded, &message));
  EXPECT_EQ(
      "ERROR in reading covariance info from MASS file: Unable to read back "
      "the covariances of gene 'A': The gene has fewer variants than were "
      "read. Aborting.\n",
      message);
}

// Each case is read whole and gene by gene (ReadMass), which must agree.
// Genes A (1:10 to 1:120, listed backwards) and B (1:100 to 1:210) of
// twelve variants each, sharing 1:100, 1:110 and 1:120, with covariances
// of the pair's positions: large enough that a band of each holds whole
// rows and rows that want only some of their columns.
std::string TwoLargeGenes() {
  std::string text = "#Samples=10\n";
  const auto block = [&](const std::string& gene,
                         const std::vector<int>& positions) {
    for (const int a : positions) {
      std::string cells;
      for (const int b : positions) {
        // The value depends only on the sum of the two positions, so both genes write the same
        // text for a shared pair although they list it in opposite orders: 100 and 110 give 1/210,
        // written as 0.004762. The diagonal is 2 throughout.
        cells += (cells.empty() ? "" : "\t") +
                 std::to_string(a == b ? 2.0 : 1.0 / (a + b));
      }
      // The score is the same on all rows, so the records of the three shared variants agree
      // between the genes.
      text += Row(gene, "1:" + std::to_string(a), "1", cells);
    }
  };
  std::vector<int> a;
  for (int p = 120; p >= 10; p -= 10) a.push_back(p);
  std::vector<int> b;
  for (int p = 100; p <= 210; p += 10) b.push_back(p);
  block("A", a);
  block("B", b);
  return text;
}

TEST(MassReaderTest, ByGeneReadsLikeWholeRead) {
  struct Case {
    const char* name;
    // Owns its text, unlike the const char* of the other tables, because the cases are put
    // together at run time from temporaries.
    std::string text;
    bool ok;
  };
  // When a variant is named twice in one block, the cells of its rows are joined and must together
  // give one value per listed variant: "4 0.5" and "4" make three for 1:1, 1:2, 1:1. Its copies
  // must then agree, so a last cell of 5 against the 4 fails. A gene's second block has to bring
  // rows for the variants of the first again: "4 4" covers 1:1 from both blocks.
  const Case kCases[] = {
      {"variant twice in one gene, equal copies",
       "#Samples=10\n" + Row("A", "1:1", "1", "4\t0.5") +
           Row("A", "1:2", "2", "0.5\t3\t0.5") + Row("A", "1:1", "1", "4"),
       true},
      {"variant twice in one gene, other copy",
       "#Samples=10\n" + Row("A", "1:1", "1", "4\t0.5") +
           Row("A", "1:2", "2", "0.5\t3\t0.5") + Row("A", "1:1", "1", "5"),
       false},
      // 1:1 twice before 1:3 gives the pair (1:3, 1:1) twice.
      {"pair with a variant listed twice, equal copies",
       "#Samples=10\n" + Row("A", "1:1", "1", "4\t4") +
           Row("A", "1:1", "1", "4") + Row("A", "1:3", "3", "0.5\t0.5\t3"),
       true},
      {"pair with a variant listed twice, other copy",
       "#Samples=10\n" + Row("A", "1:1", "1", "4\t4") +
           Row("A", "1:1", "1", "4") + Row("A", "1:3", "3", "0.5\t0.6\t3"),
       false},
      {"pair with a variant listed in two blocks of the gene, other copy",
       "#Samples=10\n" + Row("G", "1:1", "1", "4") + Row("H", "1:5", "2", "1") +
           Row("G", "1:1", "1", "4\t4\t0.5") +
           Row("G", "1:3", "3", "0.5\t0.6\t3"),
       false},
      {"gene in two blocks",
       "#Samples=10\n" + Row("G", "1:1", "1", "4") + Row("H", "1:5", "2", "1") +
           Row("G", "1:1", "1", "4\t4"),
       true},
      {"variant in two genes, one own variant each",
       "#Samples=10\n" + Row("A", "1:1", "1", "1\t0.5") +
           Row("A", "1:2", "2", "0.5\t2") + Row("B", "1:3", "3", "3\t0.7") +
           Row("B", "1:2", "2", "0.7\t2.0000001"),
       true},
      {"three genes", ThreeGenes(), true},
      {"two large genes sharing three variants", TwoLargeGenes(), true},
  };
  for (const Case& c : kCases) {
    const MassRead read = ReadMass(c.text);
    // ReadMass only proves that the two reads agree; this rules out that they agree on the wrong
    // outcome.
    EXPECT_EQ(c.ok, read.ok) << c.name << ": " << read.output;
  }
}

// A compressed file reads as the same text does.
TEST(MassReaderTest, ByGeneReadsCompressedInput) {
  const MassRead plain = ReadMass(ThreeGenes());
  for (FileForm form : {FileForm::kGzip, FileForm::kBgzf}) {
    // The gene-by-gene read inside ReadMass goes through the file twice, so this also covers
    // starting a compressed file over.
    const MassRead read = ReadMass(ThreeGenes(), "\t", form);
    EXPECT_TRUE(read.ok) << read.output;
    EXPECT_EQ(plain.genes, read.genes);
    EXPECT_EQ(plain.covariances, read.covariances);
  }
}

// Calls the function directly, so that the row order and the cells are set by hand instead of
// coming from a file.
TEST(MassReaderTest, UpdateGeneCovariancesStoresLowerTriangleInRowOrder) {
  // Row order need not be position order: the key is (row, earlier column).
  const Position a = Pos(2, 50);
  // On chromosome 1, yet listed after `a` on chromosome 2. The order comes from the position list,
  // not from the map of rows, which is sorted by its keys.
  const Position b = Pos(1, 900);
  const std::map<Position, std::vector<double>> rows = {{a, {1.0, 0.25}},
                                                        {b, {0.5, 2.0}}};
  CovarianceMap covariances;
  ASSERT_TRUE(UpdateGeneCovariancesFromMassFile({a, b}, rows, &covariances));
  // The 0.25 in row `a` lies right of the diagonal and is not stored; the pair takes its 0.5 from
  // row `b`, the later of the two.
  const CovarianceMap expected = {{{a, a}, 1.0}, {{b, a}, 0.5}, {{b, b}, 2.0}};
  EXPECT_EQ(expected, covariances);
}

}  // namespace
}  // namespace corvane
