/*
 * Exercises GetInfoFromRareMetalScoreFile by handing it small score files and comparing records,
 * counts, dropped rows and printed text with expected values. Most tests assemble a file as a
 * string from header lines, kColumnLine and Row(), then pass it through ReadScore, which writes it
 * to a scratch directory, runs the reader under a stdout capture and returns the outcome in a
 * ReadResult. Tests that need the list of dropped rows, a stored sample file or an absent file
 * call the reader directly. Error texts are compared in full in nearly all cases, so rewording a
 * message in the reader means changing it here too.
 */
#include "formats/raremetal/raremetal_score_reader.h"

#include <set>
#include <sstream>
#include <string>

#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_testing::CaptureStdout;
using corvane_testing::ScratchDir;
using corvane_testing::SourcePath;
using corvane_testing::WriteFile;

// The 17 names stand in the same order as the cells Row() writes, so the two must change together.
// The leading '#' matters as well: one test strips it with substr(1) to get a header in rvtests'
// style, and others replace single names in this text.
constexpr char kColumnLine[] =
    "#CHROM\tPOS\tREF\tALT\tN_INFORMATIVE\tFOUNDER_AF\tALL_AF\t"
    "INFORMATIVE_ALT_AC\tCALL_RATE\tHWE_PVALUE\tN_REF\tN_HET\tN_ALT\tU_STAT\t"
    "SQRT_V_STAT\tALT_EFFSIZE\tPVALUE\n";

// One 17-column data row; only the fields a test varies are parameters.
std::string Row(const std::string& chr, const std::string& pos,
                const std::string& n_het = "3", const std::string& n_alt = "1",
                const std::string& sqrt_v = "1.2") {
  // The fixed cells agree with the default counts: N_REF 41 + N_HET 3 + N_ALT 1 gives
  // N_INFORMATIVE 45, and the allele count is 3 + 2 * 1 = 5. FOUNDER_AF 0.05 differs from ALL_AF
  // 0.06, so a read from the wrong frequency column shows. U_STAT is not a parameter; tests that
  // vary it search for the text "-0.75", which therefore must not occur earlier in the row.
  return chr + "\t" + pos + "\tC\tT\t45\t0.05\t0.06\t5\t1\t0.5\t41\t" + n_het +
         "\t" + n_alt + "\t-0.75\t" + sqrt_v + "\t-0.1\t0.5\n";
}

struct ReadResult {
  bool ok = false;
  // The counts start at -7, which no case expects, so a count the reader never set cannot pass for
  // a real one, as 0 might.
  int num_samples = -7;
  int num_snps = -7;
  SnpInfoMap snp_info;
  std::string output;
  std::string file;  // the name the reader was given
};

// Reads `contents` as a score file without passing any drops, so rows left out show here only as a
// record missing from snp_info.
ReadResult ReadScore(const std::string& contents) {
  ScratchDir dir;
  FileInfo file;
  file.name = dir.File("study.score.txt");
  WriteFile(file.name, contents);
  ReadResult result;
  // The path depends on the scratch directory, so it is kept for tests that must build the exact
  // error message.
  result.file = file.name;
  // The capture starts only after the file is written, so that `output` holds what was printed
  // during the read, and its text is taken while it is still in place.
  CaptureStdout capture;
  result.ok = GetInfoFromRareMetalScoreFile(file, &result.num_samples,
                                            &result.num_snps, &result.snp_info);
  result.output = capture.Text();
  return result;
}

TEST(RareMetalScoreReaderTest, ReadsRareMetalWorkerFile) {
  FileInfo file;
  file.name = SourcePath("testdata/raremetal_in/study.score.txt");
  int num_samples = 0;
  int num_snps = 0;
  SnpInfoMap snp_info;
  CaptureStdout capture;
  ASSERT_TRUE(
      GetInfoFromRareMetalScoreFile(file, &num_samples, &num_snps, &snp_info));
  EXPECT_EQ("", capture.Text());
  // The header says ##Samples=48 and ##AnalyzedSamples=45: the covariances
  // are scaled by the analysed samples.
  EXPECT_EQ(45, num_samples);
  // Three data rows and three records: no row of this file is dropped. The two numbers differ as
  // soon as one is, because num_snps counts dropped rows too.
  EXPECT_EQ(3, num_snps);
  ASSERT_EQ(3u, snp_info.size());

  Position p;
  ASSERT_TRUE(ParsePosition("1:250", &p));
  const SnpInfo& info = snp_info.at(p);
  EXPECT_EQ("C", info.major_allele);
  EXPECT_EQ("T", info.minor_allele);
  EXPECT_EQ(45, info.n_obs);
  // The frequency is the ALL_AF cell as written, 5 / (2 * 45) rounded to six digits, and not a
  // value recomputed from the counts.
  EXPECT_DOUBLE_EQ(0.0555556, info.maf);
  EXPECT_EQ(41, info.n_hom_major);
  EXPECT_EQ(3, info.n_het);
  EXPECT_EQ(1, info.n_hom_minor);
  // No column is read for this: it is N_HET + 2 * N_ALT = 3 + 2 * 1.
  EXPECT_EQ(5, info.mac);
  EXPECT_DOUBLE_EQ(-0.75, info.score);
  EXPECT_DOUBLE_EQ(1.2, info.sqrt_v);
  // A value of -1 means unset. The file has a CALL_RATE column, but the reader does not turn it
  // into a missing rate.
  EXPECT_DOUBLE_EQ(-1.0, info.missing_rate);

  ASSERT_TRUE(ParsePosition("X:300", &p));
  ASSERT_EQ(1u, snp_info.count(p));
  EXPECT_EQ(2, snp_info.at(p).mac);
}

TEST(RareMetalScoreReaderTest, SampleCountFromHeader) {
  const std::string kMissing =
      "ERROR in getting info from RareMetal Score file: Unable to find number "
      "of samples in file (there should be a line prefixed by ##Samples. "
      "Aborting.\n";
  // Only the start of the message; each case appends the text the reader quotes and the closing
  // words.
  const std::string kUnparsable =
      "ERROR in getting info from RareMetal Score file: Unable to parse "
      "number of samples: '";
  struct Case {
    const char* header;
    // Zero can double as the mark of a failing case because the reader never accepts a sample
    // count of 0.
    int num_samples;  // 0: the read fails with `message`
    std::string message;
  };
  // Blanks inside a value are dropped, so "1 000" is 1000, and the last of several ##Samples lines
  // wins. A plain 0 is reported as a missing count but "00" as an unparsable one. With a second
  // '=' there is no single value to quote, so the message shows the whole line, without its
  // carriage return. An analysed count never stands in for an absent or zero ##Samples.
  const Case kCases[] = {
      {"##Samples=48\n", 48, ""},
      {"##Samples = 1 000\n", 1000, ""},
      {"##Samples=10\n##Samples=20\n", 20, ""},
      {"##Samples=48\n##AnalyzedSamples=45\n", 45, ""},
      {"##AnalyzedSamples=45\n##Samples=48\n", 45, ""},
      {"##Samples=48\n##AnalyzedSamples = 4 5\n", 45, ""},
      // An analysed count that does not parse to a positive number is
      // ignored in favour of ##Samples.
      {"##Samples=48\n##AnalyzedSamples=abc\n", 48, ""},
      {"##Samples=48\n##AnalyzedSamples=0\n", 48, ""},
      {"##Samples=48\n##AnalyzedSamples=-3\n", 48, ""},
      {"##Samples=48\n##AnalyzedSamples=4=5\n", 48, ""},
      {"##Samples=48\r\n##AnalyzedSamples=45\r\n", 45, ""},
      {"##Other=1\n", 0, kMissing},
      {"##Samples=0\n", 0, kMissing},
      {"##Samples=0\n##AnalyzedSamples=45\n", 0, kMissing},
      {"##AnalyzedSamples=45\n", 0, kMissing},
      {"##Samples=abc\n", 0, kUnparsable + "abc'. Aborting.\n"},
      {"##Samples=00\r\n", 0, kUnparsable + "00'. Aborting.\n"},
      {"##Samples=1=2\r\n", 0, kUnparsable + "##Samples=1=2'. Aborting.\n"},
      {"##Samples\n", 0, kUnparsable + "##Samples'. Aborting.\n"},
  };
  for (const Case& c : kCases) {
    // The column line and the row are valid in each case, so the header line alone decides the
    // outcome.
    ReadResult result =
        ReadScore(std::string(c.header) + kColumnLine + Row("1", "100"));
    EXPECT_EQ(c.num_samples != 0, result.ok) << c.header;
    EXPECT_EQ(c.message, result.output) << c.header;
    if (c.num_samples != 0) {
      EXPECT_EQ(c.num_samples, result.num_samples) << c.header;
    }
  }
}

TEST(RareMetalScoreReaderTest, HeaderScanStopsAtFirstDataRow) {
  // A ##Samples line below the data is not part of the header.
  ReadResult result =
      ReadScore(std::string(kColumnLine) + Row("1", "100") + "##Samples=48\n");
  EXPECT_FALSE(result.ok);
  EXPECT_NE(std::string::npos, result.output.find("Unable to find number of "
                                                  "samples in file"));
}

TEST(RareMetalScoreReaderTest, CrLfFileReadsLikeLf) {
  std::string lf = std::string("##Samples=48\n") + kColumnLine +
                   Row("1", "100") + Row("2", "200");
  std::string crlf;
  // Puts a carriage return before each line feed. It lands on the ##Samples value, on the last
  // column name and on the last cell of each row, the places where a leftover character would
  // spoil parsing or name matching.
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  ReadResult result = ReadScore(crlf);
  ASSERT_TRUE(result.ok) << result.output;
  EXPECT_EQ(48, result.num_samples);
  EXPECT_EQ(2, result.num_snps);
  Position p;
  ASSERT_TRUE(ParsePosition("2:200", &p));
  EXPECT_DOUBLE_EQ(1.2, result.snp_info.at(p).sqrt_v);
  EXPECT_EQ("T", result.snp_info.at(p).minor_allele);
}

TEST(RareMetalScoreReaderTest, MinorAlleleCountFromGenotypeCounts) {
  struct Case {
    const char* n_het;
    const char* n_alt;
    int mac;
  };
  // The count is N_HET + 2 * N_ALT, so 3 and 2 give 7. If either is missing or negative the result
  // is -1, while two zeros give a true 0. In the last case 1 + 2 * 2000000000 = 4000000001 exceeds
  // the int maximum of 2147483647. The row itself is still accepted in each case.
  const Case kCases[] = {
      {"3", "2", 7},
      {"0", "0", 0},
      {"3", "NA", -1},
      {"NA", "2", -1},
      {"-1", "2", -1},
      // The sum does not fit an int: left unset rather than overflowing.
      {"1", "2000000000", -1},
  };
  for (const Case& c : kCases) {
    // The header says 10 samples while the row has N_INFORMATIVE 45; the reader does not check one
    // against the other.
    ReadResult result = ReadScore(std::string("##Samples=10\n") + kColumnLine +
                                  Row("1", "100", c.n_het, c.n_alt));
    ASSERT_TRUE(result.ok) << result.output;
    EXPECT_EQ(c.mac, result.snp_info.begin()->second.mac)
        << c.n_het << " " << c.n_alt;
  }
}

// Rows the study cannot use are left out of the records and listed by
// reason, the variant as CHROM:POS as written; the rows around them read.
TEST(RareMetalScoreReaderTest, DropsRowsTheStudyCannotUse) {
  struct Case {
    std::string row;
    DropReason reason;
    const char* variant;
    bool on_known_chromosome;  // its position is kept for the other files
  };
  // Row() has no parameter for U_STAT, so the first case using this text cuts out the five
  // characters of "-0.75" and splices in "NA".
  const std::string kUNa = Row("1", "200");
  // An empty cell counts as missing just as "NA" does. Some rows qualify for two reasons and pin
  // which one is reported: the row with ALT '.' also lacks its statistics yet is listed as
  // kNoAltAllele, and the chrUn row lacks SQRT_V_STAT yet is listed as kOtherChromosome.
  const Case kCases[] = {
      {Row("1", "200", "3", "1", "NA"), DropReason::kMissingScore, "1:200",
       true},
      {kUNa.substr(0, kUNa.find("-0.75")) + "NA" +
           kUNa.substr(kUNa.find("-0.75") + 5),
       DropReason::kMissingScore, "1:200", true},
      {Row("chr1", "200", "3", "1", ""), DropReason::kMissingScore, "chr1:200",
       true},
      {Row("1", "200", "3", "1", "0"), DropReason::kZeroVariance, "1:200",
       true},
      {Row("X", "200", "3", "1", "0.000"), DropReason::kZeroVariance, "X:200",
       true},
      // FloatEq's tolerance: as good as no variance.
      {Row("1", "200", "3", "1", "0.000001"), DropReason::kZeroVariance,
       "1:200", true},
      {"1\t200\tC\t.\t45\t0\t0\t0\t1\t1\t45\t0\t0\tNA\tNA\tNA\tNA\n",
       DropReason::kNoAltAllele, "1:200", true},
      {Row("MT", "150"), DropReason::kOtherChromosome, "MT:150", false},
      {Row("chrUn_KI270302v1", "150", "3", "1", "NA"),
       DropReason::kOtherChromosome, "chrUn_KI270302v1:150", false},
      {Row("GL000192.1", "7"), DropReason::kOtherChromosome, "GL000192.1:7",
       false},
  };
  for (const Case& c : kCases) {
    ScratchDir dir;
    FileInfo file;
    file.name = dir.File("study.score.txt");
    // The unusable row sits between two good ones, so the test also shows that reading goes on
    // after a drop.
    WriteFile(file.name, std::string("##Samples=10\n") + kColumnLine +
                             Row("1", "100") + c.row + Row("2", "300"));
    int num_samples = 0;
    int num_snps = 0;
    SnpInfoMap snp_info;
    DroppedVariants dropped;
    std::set<Position> positions;
    CaptureStdout capture;
    ASSERT_TRUE(GetInfoFromRareMetalScoreFile(
        file, &num_samples, &num_snps, &snp_info, {&dropped, &positions}))
        << c.row << capture.Text();
    // Dropping a row is not an error and prints nothing; the caller learns of it through `dropped`
    // and `positions`.
    EXPECT_EQ("", capture.Text());
    // All three data rows are counted, the dropped one included, while only two become records.
    EXPECT_EQ(3, num_snps);
    EXPECT_EQ(2u, snp_info.size()) << c.row;
    ASSERT_EQ(1u, dropped.entries().size()) << c.row;
    EXPECT_EQ(c.variant, dropped.entries()[0].variant);
    EXPECT_EQ("", dropped.entries()[0].gene);
    EXPECT_EQ(c.reason, dropped.entries()[0].reason) << c.row;
    // A row on another sequence is listed by name but adds no position, so the set can be smaller
    // than the list.
    EXPECT_EQ(c.on_known_chromosome ? 1u : 0u, positions.size()) << c.row;
  }
}

// Statistics that are written but unusable stay errors, with the cell as the
// file writes it.
TEST(RareMetalScoreReaderTest, BadStatisticsAreErrorsShowingTheCell) {
  struct Case {
    const char* u_stat;
    const char* sqrt_v;
    const char* column;  // nullptr: accepted
    const char* printed;
  };
  // The printed text is the cell itself, so "-5.0e-01" is not reformatted to -0.5. "1e999" is too
  // large for a double and is refused like "inf". The accepted 0.00001 marks the other side of the
  // zero tolerance: 0.000001 is dropped as zero variance in the test above. A fraction such as
  // "1/4" is accepted.
  const Case kCases[] = {
      {"-0.75", "-0.5", "SQRT_V_STAT", "-0.5"},
      {"-0.75", "-5.0e-01", "SQRT_V_STAT", "-5.0e-01"},
      {"-0.75", "nan", "SQRT_V_STAT", "nan"},
      {"-0.75", "NaN", "SQRT_V_STAT", "NaN"},
      {"-0.75", "inf", "SQRT_V_STAT", "inf"},
      {"-0.75", "1e999", "SQRT_V_STAT", "1e999"},
      {"nan", "1.2", "U_STAT", "nan"},
      {"-Inf", "1.2", "U_STAT", "-Inf"},
      // A bad value is an error even when the other statistic is missing.
      {"NA", "-1", "SQRT_V_STAT", "-1"},
      {"-0.75", "0.00001", nullptr, ""},
      {"-0.75", "1/4", nullptr, ""},
  };
  for (const Case& c : kCases) {
    std::string row = Row("1", "200", "3", "1", c.sqrt_v);
    // Replaces the first "-0.75", which is the U_STAT cell because no earlier cell contains that
    // text. Where the case keeps -0.75 the row is unchanged.
    row.replace(row.find("-0.75"), 5, c.u_stat);
    ReadResult result = ReadScore(std::string("##Samples=10\n") + kColumnLine +
                                  Row("1", "100") + row);
    if (c.column == nullptr) {
      EXPECT_TRUE(result.ok) << c.sqrt_v << result.output;
      EXPECT_EQ("", result.output);
      continue;
    }
    EXPECT_FALSE(result.ok) << c.sqrt_v;
    // Rows are counted from 0, so the second data row is row 1.
    EXPECT_EQ("ERROR in getting info from RareMetal Score file: Invalid " +
                  std::string(c.column) + " value found on row 1 in " +
                  result.file + ": " + c.printed + ". Aborting.\n",
              result.output)
        << c.u_stat << " " << c.sqrt_v;
    // The good row read before the failure stays in the map, and the faulty one adds nothing.
    EXPECT_EQ(1u, result.snp_info.size()) << c.sqrt_v;
  }
}

TEST(RareMetalScoreReaderTest, RowErrors) {
  const std::string kHeader = std::string("##Samples=10\n") + kColumnLine;
  struct Case {
    std::string rows;
    std::string message;  // "{FILE}" stands for the file name
  };
  // "Row" numbers count data rows from 0, while "line" numbers count all lines of the file from 1.
  // The short row has 14 cells and fails at column 15, SQRT_V_STAT, the last column the reader
  // needs. Duplicates are found even when other rows lie between them. The substr calls cut the
  // line feed from Row(), since the message quotes the line without it.
  const Case kCases[] = {
      {Row("1", "100") + Row("chr1x", "200"),
       "ERROR in getting info from RareMetal Score file: Unable to parse data "
       "row 1 in {FILE}: Unrecognized chromosome 'chr1x'. Aborting.\n"},
      {Row("NA", "100"),
       "ERROR in getting info from RareMetal Score file: Unable to parse data "
       "row 0 in {FILE}: Unrecognized chromosome 'NA'. Aborting.\n"},
      {Row("X", "100") + Row("1", "5") + Row("X", "100"),
       "ERROR in getting info from RareMetal Score file on row 2 in {FILE}: "
       "Already have seen Chromosome X and position 100 on a previous line. "
       "Aborting.\n"},
      // A dropped row counts as seen.
      {Row("X", "100", "3", "1", "NA") + Row("X", "100"),
       "ERROR in getting info from RareMetal Score file on row 1 in {FILE}: "
       "Already have seen Chromosome X and position 100 on a previous line. "
       "Aborting.\n"},
      {"1\t100\tA\tG\t45\t0.1\t0.1\t3\t1\t1\t42\t3\t0\t1.5\n",
       "ERROR in getting info from RareMetal Score file: Unable to read score "
       "file '{FILE}'. Aborted with error:\nERROR in CsvUtils::ReadCsv. "
       "Attempting to read column 15 of line 19: "
       "'1\t100\tA\tG\t45\t0.1\t0.1\t3\t1\t1\t42\t3\t0\t1.5', but only "
       "parsed 14 columns.\n"},
      {Row("1", "abc"),
       "ERROR in getting info from RareMetal Score file: Unable to read score "
       "file '{FILE}'. Aborted with error:\nERROR in CsvUtils::ReadCsv. "
       "Attempting to read column 2 of line 19 ('" +
           Row("1", "abc").substr(0, Row("1", "abc").size() - 1) +
           "'): expected INT value, but observed 'abc'.\n"},
      // A malformed line after a faulty row wins.
      {Row("X", "100") + Row("X", "100") + Row("1", "abc"),
       "ERROR in getting info from RareMetal Score file: Unable to read score "
       "file '{FILE}'. Aborted with error:\nERROR in CsvUtils::ReadCsv. "
       "Attempting to read column 2 of line 21 ('" +
           Row("1", "abc").substr(0, Row("1", "abc").size() - 1) +
           "'): expected INT value, but observed 'abc'.\n"},
  };
  for (const Case& c : kCases) {
    // 17 comment lines above the column line put the data at line 19.
    std::string header;
    for (int i = 0; i < 16; ++i) header += "##Comment\n";
    ReadResult result = ReadScore(header + kHeader + c.rows);
    EXPECT_FALSE(result.ok) << c.rows;
    std::string expected = c.message;
    // Six is the length of "{FILE}". Each message must contain the mark, since replace() throws
    // when find() returns npos, and only its first occurrence is filled in.
    expected.replace(expected.find("{FILE}"), 6, result.file);
    EXPECT_EQ(expected, result.output);
  }
}

// Every field of a record, for comparing records read from different
// layouts.
std::string Fields(const SnpInfo& info) {
  // The stream prints doubles with its default six significant digits, so two records compare
  // equal when they agree that far. A field added to SnpInfo is compared only once it is added
  // here.
  std::ostringstream out;
  out << info.major_allele << " " << info.minor_allele << " " << info.n_obs
      << " " << info.maf << " " << info.n_hom_major << " " << info.n_het << " "
      << info.n_hom_minor << " " << info.mac << " " << info.score << " "
      << info.sqrt_v << " " << info.missing_rate;
  return out.str();
}

// Cells are found by the names of the column header, whatever their order:
// rvtests' layout (header without '#', one AF column, ID and
// ALT_EFFSIZE_SE, a binary trait's "all:case:control" cells) reads as
// RareMetalWorker's.
TEST(RareMetalScoreReaderTest, FindsColumnsByName) {
  // The record of the plain 17-column layout is the yardstick: each file below holds the same
  // variant and must give the same text.
  const ReadResult worker =
      ReadScore(std::string("##Samples=10\n") + kColumnLine + Row("1", "100"));
  ASSERT_TRUE(worker.ok) << worker.output;
  const std::string expected = Fields(worker.snp_info.begin()->second);
  const std::string kRvtests =
      "##ProgramName=Rvtests\n##Version=20190205\n##Samples=10\n";
  const std::string kRvtestsColumns =
      "CHROM\tPOS\tID\tREF\tALT\tN_INFORMATIVE\tAF\tINFORMATIVE_ALT_AC\t"
      "CALL_RATE\tHWE_PVALUE\tN_REF\tN_HET\tN_ALT\tU_STAT\tSQRT_V_STAT\t"
      "ALT_EFFSIZE\tALT_EFFSIZE_SE\tPVALUE\n";
  // The reordered file has only 11 columns, which shows that those the reader does not use, such
  // as PVALUE, may be absent. In the last file the first values are taken, 0.06 from
  // "0.06:0.05:0.07", 3 from "3:1:2" and 1 from "1:0:1", so the allele count is again 3 + 2 * 1 =
  // 5.
  const std::string kFiles[] = {
      // No column header: RareMetalWorker's places.
      "##Samples=10\n" + Row("1", "100"),
      // RareMetalWorker's columns in another order.
      "##Samples=10\n#CHROM\tPOS\tREF\tALT\tSQRT_V_STAT\tU_STAT\tN_ALT\t"
      "N_HET\tN_REF\tALL_AF\tN_INFORMATIVE\n"
      "1\t100\tC\tT\t1.2\t-0.75\t1\t3\t41\t0.06\t45\n",
      kRvtests +
          "CHROM\tPOS\tREF\tALT\tN_INFORMATIVE\tAF\t"
          "INFORMATIVE_ALT_AC\tCALL_RATE\tHWE_PVALUE\tN_REF\tN_HET\t"
          "N_ALT\tU_STAT\tSQRT_V_STAT\tALT_EFFSIZE\tPVALUE\n"
          "1\t100\tC\tT\t45\t0.06\t5\t1\t0.5\t41\t3\t1\t-0.75\t"
          "1.2\t-0.1\t0.5\n",
      kRvtests + kRvtestsColumns +
          "1\t100\t1:100\tC\tT\t45\t0.06:0.05:0.07\t5:2:3\t1:1:1\t"
          "0.5:0.2:0.9\t41:19:22\t3:1:2\t1:0:1\t-0.75\t1.2\t-0.1\t0.2\t"
          "0.5\n",
  };
  for (const std::string& contents : kFiles) {
    const ReadResult result = ReadScore(contents);
    ASSERT_TRUE(result.ok) << contents << result.output;
    EXPECT_EQ("", result.output);
    ASSERT_EQ(1u, result.snp_info.size());
    EXPECT_EQ(expected, Fields(result.snp_info.begin()->second)) << contents;
  }

  // Of a case-control cell only the first value counts, 0 included.
  const ReadResult zeros = ReadScore(
      kRvtests + kRvtestsColumns +
      "1\t100\t1:100\tC\tT\t45\t0:0:0\t0:0:0\t1:1:1\t1:1:1\t45:20:25\t"
      "0:0:0\t0:0:0\t-0.75\t1.2\t-0.1\t0.2\t0.5\n");
  ASSERT_TRUE(zeros.ok) << zeros.output;
  // The fourth and eighth values, frequency and allele count, are 0 and not -1: a zero in first
  // place is a value, not a missing cell. N_REF is 45, the first part of "45:20:25".
  EXPECT_EQ("C T 45 0 45 0 0 0 -0.75 1.2 -1",
            Fields(zeros.snp_info.begin()->second));
}

TEST(RareMetalScoreReaderTest, HeaderWithoutAColumnIsAnError) {
  const std::string kError =
      "ERROR in getting info from RareMetal Score file: Unable to find column ";
  struct Case {
    std::string from, to;  // in the column line
    std::string message;
  };
  // Names must match in full, so "SQRT_V" does not pass for SQRT_V_STAT. The frequency message
  // names both accepted spellings.
  const Case kCases[] = {
      {"SQRT_V_STAT", "SQRT_V", kError + "SQRT_V_STAT"},
      {"\tALL_AF", "\tALLAF", kError + "ALL_AF or AF"},
      {"#CHROM\tPOS", "#CHROM\tBP", kError + "POS"},
  };
  for (const Case& c : kCases) {
    std::string columns = kColumnLine;
    // Only the column line is altered and the cells keep their usual places. The read must still
    // fail: once a column header is present, the reader does not fall back on fixed places for a
    // name it cannot find.
    columns.replace(columns.find(c.from), c.from.size(), c.to);
    const ReadResult result =
        ReadScore("##Samples=10\n" + columns + Row("1", "100"));
    EXPECT_FALSE(result.ok) << columns;
    EXPECT_EQ(c.message + " in the column header of '" + result.file +
                  "'. Aborting.\n",
              result.output);
  }
  // A case-control cell whose first value is no number.
  const ReadResult bad = ReadScore(
      "##ProgramName=Rvtests\n##Samples=10\n" +
      std::string(kColumnLine).substr(1) +
      "1\t100\tC\tT\t45\t0.1\t0.1\t5\t1\t1\t41\tx:1:2\t1\t-0.75\t1.2\t"
      "-0.1\t0.5\n");
  // Only the part before the first colon is parsed, here 'x', but the message quotes the whole
  // cell.
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(
      "ERROR in getting info from RareMetal Score file: Unable to parse "
      "data row 0 in " +
          bad.file +
          ": expected a number in column "
          "N_HET, but observed 'x:1:2'. Aborting.\n",
      bad.output);
}

TEST(RareMetalScoreReaderTest, MissingFileFailsToOpen) {
  ScratchDir dir;
  FileInfo file;
  // Nothing is written under this name, so opening it fails. This message, unlike the others about
  // a file, does not give the path.
  file.name = dir.File("absent.txt");
  int num_samples = 0;
  int num_snps = 0;
  SnpInfoMap snp_info;
  CaptureStdout capture;
  EXPECT_FALSE(
      GetInfoFromRareMetalScoreFile(file, &num_samples, &num_snps, &snp_info));
  EXPECT_EQ(
      "ERROR in getting info from RareMetal Score file: Unable to open file.\n",
      capture.Text());
}

}  // namespace
}  // namespace corvane
