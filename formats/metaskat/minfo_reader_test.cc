/*
 * Runs the .MInfo parsers on small texts written to scratch files and compares the filled
 * containers, and what was printed to stdout, with exact expected values. Because messages are
 * compared whole, a change of wording, line number or order of checks in the reader shows up here
 * as a failure. The header parser is also called alone, to see its counts and warnings apart from
 * the data rows. The last part converts a real study through the program itself, once as it stands
 * and again with its variant IDs rewritten, and requires the same printed text and the same output
 * files.
 */
#include "formats/metaskat/minfo_reader.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_testing::CaptureStdout;
using corvane_testing::ReadFile;
using corvane_testing::RealDataPath;
using corvane_testing::RunCorvane;
using corvane_testing::RunResult;
using corvane_testing::ScratchDir;
using corvane_testing::WriteFile;

// The data rows in this file follow this column order unless a case brings its own header line.
// The trailing newline is part of the constant, so rows can be appended directly. The last column
// is optional to the reader: cases without StartPOSPermu still parse, and the error about missing
// columns does not list it.
constexpr char kColumns[] =
    "SetID SetID_numeric SNPID Score MAF MissingRate MajorAllele MinorAllele "
    "PASS StartPOS StartPOSPermu\n";

// The delimiter has to be a single space, since the texts here separate their cells that way.
FileInfo MInfoFile(const std::string& path) {
  FileInfo file;
  file.name = path;
  file.delimiter = " ";
  return file;
}

// The chromosome is given by its number, so X is 23: a row with X:200 is expected as Pos(23, 200).
Position Pos(int chr, uint64_t pos) {
  Position p;
  p.chr = static_cast<Chromosome>(chr);
  p.pos = pos;
  return p;
}

// Replaces the first occurrence only, which is enough for messages that name the file once. Text
// without `from` comes back unchanged, so expected outputs that mention no path can go through the
// same call.
std::string Replace(std::string text, const std::string& from,
                    const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Two genes over two distinct variants: 1:200 is listed in both.
TEST(MInfoReaderTest, ReadsGenesRecordsAndOffsets) {
  struct Case {
    const char* name;
    std::string text;
  };
  // The counts describe the rows below: three data rows, two distinct variants (1:100 and X:200)
  // and two genes. A case that adds or removes a row needs other counts, or it fails on the
  // mismatch.
  const std::string kHeader =
      "#N.ALL=10\n#N=10\n#nSNPs=3\n#nSNPs.unique=2\n#nSets=2\n";
  // X:200 appears under both genes with scores -2 and -2.0000001. The reader has to accept so
  // small a difference as the same variant, so this pair guards the tolerance of the score
  // comparison.
  const std::string kRows =
      "A 1 1:100 1.5 0.25 0 C G PASS 1 0\n"
      "A 1 X:200 -2 0.125 0.1 T A PASS 1 0\n"
      "B 2 X:200 -2.0000001 0.125 0.1 T A PASS 17 0\n";
  std::string crlf;
  // Puts a carriage return before each newline, so the comment lines, the column line and the data
  // rows all end in CR LF. A reader that kept the return would spoil the last cell of a line or a
  // header count.
  for (char c : kHeader + kColumns + kRows) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  // The cases spell the same study in different ways and share one set of expected results.
  // Whatever the row order, the first X:200 row in the file has score exactly -2, because the
  // checks below expect the first value seen to be kept. In the Allele1/Allele2 case the rows have
  // eleven cells under ten column names, so a surplus trailing cell must be tolerated.
  const Case kCases[] = {
      {"MajorAllele/MinorAllele", kHeader + kColumns + kRows},
      {"Allele1/Allele2",
       kHeader +
           "SetID SetID_numeric SNPID Score MAF MissingRate Allele1 Allele2 "
           "PASS StartPOS\n" +
           kRows},
      {"columns reordered",
       kHeader + "StartPOS SetID SNPID SetID_numeric Score MAF MissingRate "
                 "MajorAllele MinorAllele PASS\n"
                 "1 A 1:100 1 1.5 0.25 0 C G PASS\n"
                 "1 A X:200 1 -2 0.125 0.1 T A PASS\n"
                 "17 B X:200 2 -2 0.125 0.1 T A PASS\n"},
      {"CR LF line ends", crlf},
      {"a gene's rows split by another gene's",
       kHeader + kColumns +
           "A 1 1:100 1.5 0.25 0 C G PASS 1 0\n"
           "B 2 X:200 -2 0.125 0.1 T A PASS 17 0\n"
           "A 1 X:200 -2.0000001 0.125 0.1 T A PASS 1 0\n"},
      // IDs that carry the alleles win over the allele columns.
      {"alleles in the IDs", kHeader + kColumns +
                                 "A 1 1:100:C:G 1.5 0.25 0 N N PASS 1 0\n"
                                 "A 1 X:200:T:A -2 0.125 0.1 N N PASS 1 0\n"
                                 "B 2 X:200:T:A -2 0.125 0.1 N N PASS 17 0\n"},
      {"chr-prefixed IDs", kHeader + kColumns +
                               "A 1 chr1:100 1.5 0.25 0 C G PASS 1 0\n"
                               "A 1 chrX:200 -2 0.125 0.1 T A PASS 1 0\n"
                               "B 2 X:200 -2 0.125 0.1 T A PASS 17 0\n"},
      {"chr-prefixed IDs with alleles",
       kHeader + kColumns +
           "A 1 chr1:100:C:G 1.5 0.25 0 C G PASS 1 0\n"
           "A 1 chrX:200:T:A -2 0.125 0.1 T A PASS 1 0\n"
           "B 2 chrX:200 -2 0.125 0.1 T A PASS 17 0\n"},
      {"positions decreasing",
       kHeader + kColumns +
           "B 2 X:200 -2 0.125 0.1 T A PASS 17 0\n"
           "A 1 1:100 1.5 0.25 0 C G PASS 1 0\n"
           "A 1 X:200 -2.0000001 0.125 0.1 T A PASS 1 0\n"},
  };
  // The containers are created anew for each case because the parser adds to what the model
  // already holds; entries left from an earlier case would upset the comparisons.
  for (const Case& c : kCases) {
    ScratchDir dir;
    WriteFile(dir.File("s.MInfo"), c.text);
    int num_samples = 0;
    GeneMap genes;
    StartPosMap start_positions;
    SnpInfoMap snp_info;
    MInfoDrops drops;
    CaptureStdout capture;
    // The braces fill MInfoModel in member order, and the omitted chr_style stays null, so no
    // chromosome style is reported. drops.list stays null too, which suits these rows, as none
    // lies on another contig.
    ASSERT_TRUE(ParseMInfoFile(MInfoFile(dir.File("s.MInfo")), &num_samples,
                               {&genes, &start_positions, &snp_info, &drops}))
        << c.name << capture.Text();
    // A clean parse prints nothing, not even for the slightly different repeated score.
    EXPECT_EQ("", capture.Text()) << c.name;
    EXPECT_EQ(10, num_samples);
    // Positions stand in row order within a gene, so each case lists A's 1:100 before A's X:200,
    // even where B's row comes between or first.
    const GeneMap kGenes = {{"A", {Pos(1, 100), Pos(23, 200)}},
                            {"B", {Pos(23, 200)}}};
    EXPECT_EQ(kGenes, genes) << c.name;
    // Entries are sorted by position and then gene name, not by file order: at X:200, A comes
    // before B even in the case where B's row is first. Both rows of A carry offset 1 because the
    // offset belongs to the gene's block, not to the variant.
    const StartPosMap kStarts = {{{Pos(1, 100), "A"}, 1},
                                 {{Pos(23, 200), "A"}, 1},
                                 {{Pos(23, 200), "B"}, 17}};
    EXPECT_EQ(kStarts, start_positions) << c.name;
    ASSERT_EQ(2u, snp_info.size()) << c.name;
    const SnpInfo& first = snp_info[Pos(1, 100)];
    EXPECT_EQ(1.5, first.score);
    EXPECT_EQ(0.25, first.maf);
    // The minor allele count is derived from the header's sample count: 2 x 10 samples x 0.25 = 5.
    EXPECT_EQ(5, first.mac);
    EXPECT_EQ(0.0, first.missing_rate);
    EXPECT_EQ("C", first.major_allele);
    EXPECT_EQ("G", first.minor_allele);
    // The .MInfo reader fills neither n_obs nor sqrt_v, so both are expected to hold -1, the mark
    // of a value not set.
    EXPECT_EQ(-1, first.n_obs);
    EXPECT_EQ(-1.0, first.sqrt_v);
    const SnpInfo& second = snp_info[Pos(23, 200)];
    // The first row's values stay; 10 samples x 2 x 0.125 = 2.5 rounds to 3.
    EXPECT_EQ(-2.0, second.score) << c.name;
    EXPECT_EQ(3, second.mac);
    EXPECT_EQ(0.1, second.missing_rate);
    EXPECT_EQ("T", second.major_allele);
    EXPECT_EQ("A", second.minor_allele);
  }
}

TEST(MInfoReaderTest, HeaderCountsAndWarnings) {
  struct Case {
    const char* name;
    std::string header;
    bool ok;
    std::string output;
    int num_samples;
  };
  // The sample lines are left out so that each case can supply its own "#N=" and "#N.ALL=" lines,
  // in either order.
  const std::string kCounts = "#nSNPs=3\n#nSNPs.unique=2\n#nSets=2\n";
  // The mismatch warning has two wordings, depending on which of the two sample lines comes first.
  // An unreadable value stops the parse at once: "bad nSNPs" also lacks two other counts, yet only
  // the parse error is printed. Absent counts are looked for after the lines are read, with
  // samples first, which is why an empty header reports the missing "#N=". Since the prefixes
  // include the equals sign, "#nSNPs=" cannot match a "#nSNPs.unique=" line.
  const Case kCases[] = {
      {"N.ALL before a smaller N", "#N.ALL=100\n#N=90\n" + kCounts, true,
       "WARNING while parsing MInfo Header: Found mismatching N.ALL (100) and "
       "N (90).\n",
       90},
      {"N before N.ALL", "#N=90\n#N.ALL=100\n" + kCounts, true,
       "WARNING in ParseMInfoHeader: Found mismatching N.ALL (100) and N "
       "(90).\n",
       90},
      {"equal N.ALL and N", "#N.ALL=90\n#N=90\n" + kCounts, true, "", 90},
      {"last N wins", "#N=5\n#N=7\n" + kCounts, true, "", 7},
      {"unrecognised comment", "#N=4\n#Comment\n" + kCounts, true,
       "WARNING while parsing MInfo Header: Unrecognized comment line:\n"
       "\t#Comment\nwill be ignored.\n",
       4},
      {"no header lines", "", false,
       "ERROR in parsing MInfo Header: Unable to find number of samples in "
       "file (there should be a line prefixed by #N=. Aborting.\n",
       -1},
      {"N.ALL alone", "#N.ALL=100\n" + kCounts, false,
       "ERROR in parsing MInfo Header: Unable to find number of samples in "
       "file (there should be a line prefixed by #N=. Aborting.\n",
       -1},
      {"no nSets", "#N=4\n#nSNPs=3\n#nSNPs.unique=2\n", false,
       "ERROR in parsing MInfo Header: Unable to find number of genes in file "
       "(there should be a line prefixed by #nSets=. Aborting.\n",
       4},
      {"nSNPs.unique is not nSNPs", "#N=4\n#nSNPs.unique=2\n#nSets=2\n", false,
       "ERROR in parsing MInfo Header: Unable to find number of SNPs in file "
       "(there should be a line prefixed by #nSNPs=. Aborting.\n",
       4},
      {"nSNPs is not nSNPs.unique", "#N=4\n#nSNPs=3\n#nSets=2\n", false,
       "ERROR in parsing MInfo Header: Unable to find number of Unique SNPs "
       "in file (there should be a line prefixed by #nSNPs.unique=. "
       "Aborting.\n",
       4},
      {"bad N.ALL", "#N.ALL=many\n#N=4\n" + kCounts, false,
       "ERROR in parsing MInfo Header: Unable to parse number of samples: "
       "'many'. Aborting.\n",
       -1},
      {"bad N", "#N=x\n" + kCounts, false,
       "ERROR in parsing MInfo Header: Unable to parse number of samples: "
       "'x'. Aborting.\n",
       0},
      {"bad nSNPs", "#N=4\n#nSNPs=\n", false,
       "ERROR in parsing MInfo Header: Unable to parse number of SNPs: ''. "
       "Aborting.\n",
       4},
      {"bad nSNPs.unique", "#N=4\n#nSNPs.unique=two\n", false,
       "ERROR in parsing MInfo Header: Unable to parse number of Unique SNPs: "
       "'two'. Aborting.\n",
       4},
      {"bad nSets", "#N=4\n#nSets=00\n", false,
       "ERROR in parsing MInfo Header: Unable to parse number of genes: '00'. "
       "Aborting.\n",
       4},
  };
  for (const Case& c : kCases) {
    ScratchDir dir;
    // The single data row disagrees with "#nSNPs=3" on purpose of no check here: the header parser
    // stops at the column line and leaves row counts to ParseMInfoContents.
    WriteFile(dir.File("s.MInfo"),
              c.header + kColumns + "A 1 1:100 1 0.1 0 A T PASS 1 0\n");
    // Starting from 0 shows that the parser itself resets the sample count: cases that fail before
    // reading "#N=" expect -1.
    int num_samples = 0, num_genes = 0, num_snps = 0, num_unique = 0;
    // A negative start cannot be mistaken for a real count of lines, so a match below proves the
    // parser assigned the value.
    int num_header_lines = -5;
    CaptureStdout capture;
    EXPECT_EQ(c.ok, ParseMInfoHeader(MInfoFile(dir.File("s.MInfo")),
                                     &num_samples, &num_genes, &num_snps,
                                     &num_unique, &num_header_lines))
        << c.name;
    EXPECT_EQ(c.output, capture.Text()) << c.name;
    // The sample count is compared on failure as well: it is -1 when "#N=" was not reached, 0
    // after an unreadable one, and the value read when a later line is at fault. The other counts
    // are compared only on success.
    EXPECT_EQ(c.num_samples, num_samples) << c.name;
    if (c.ok) {
      EXPECT_EQ(2, num_genes) << c.name;
      EXPECT_EQ(3, num_snps) << c.name;
      EXPECT_EQ(2, num_unique) << c.name;
      // Every header line counts, the unrecognised ones too.
      EXPECT_EQ(std::count(c.header.begin(), c.header.end(), '\n'),
                num_header_lines)
          << c.name;
    }
  }
}

TEST(MInfoReaderTest, RejectsInconsistentContents) {
  struct Case {
    const char* name;
    std::string text;
    std::string output;  // {FILE} stands for the file's path
  };
  const std::string kHeader3 = "#N=10\n#nSNPs=3\n#nSNPs.unique=3\n#nSets=2\n";
  const std::string kHeader2 = "#N=10\n#nSNPs=2\n#nSNPs.unique=2\n#nSets=1\n";
  const Case kCases[] = {
      {"no PASS column",
       kHeader2 + "SetID SetID_numeric SNPID Score MAF MissingRate MajorAllele "
                  "MinorAllele StartPOS\n"
                  "A 1 1:100 1 0.1 0 A T 1\n",
       "ERROR. Unable to parse MetaSKAT's .MInfo file '{FILE}': Could not "
       "find all the expected columns: (SetID, SetID_numeric, SNPID, Score, "
       "MAF, MissingRate, MajorAllele, MinorAllele, PASS, StartPOS). Check "
       "version used to generate .MInfo file (Corvane is compatible with "
       "version 0.40\n"},
      {"unreadable score",
       kHeader2 + kColumns + "A 1 1:100 abc 0.1 0 A T PASS 1 0\n",
       "ERROR in parsing MInfo file: Unable to read MInfo file '{FILE}'. "
       "Aborted with error:\nERROR in CsvUtils::ReadCsv. Attempting to read "
       "column 4 of line 6 ('A 1 1:100 abc 0.1 0 A T PASS 1 0'): expected "
       "DOUBLE value, but observed 'abc'.\n"},
      {"too few rows", kHeader3 + kColumns + "A 1 1:100 1 0.1 0 A T PASS 1 0\n",
       "ERROR in parsing MInfo file: Expected 3rows, but found 1\n"},
      {"same gene, new number",
       kHeader2 + kColumns +
           "A 1 1:100 1 0.1 0 A T PASS 1 0\n"
           "A 2 1:200 1 0.1 0 A T PASS 1 0\n",
       "ERROR in parsing MInfo file on line 7: Previous gene (A) and current "
       "gene (A) match, but previous gene id (1) doesn't matchcurrent gene id "
       "(2). Aborting.\n"},
      {"new gene, same number",
       kHeader2 + kColumns +
           "A 1 1:100 1 0.1 0 A T PASS 1 0\n"
           "B 1 1:200 1 0.1 0 A T PASS 9 0\n",
       "ERROR in parsing MInfo file on line 7: Previous gene (A) and current "
       "gene (B) don't match, but previous gene id (1) matches current gene "
       "id (1). Aborting.\n"},
      {"repeat with other values",
       kHeader2 + kColumns +
           "A 1 1:100 0.5 0.1 0.1 A T PASS 1 0\n"
           "B 2 1:100 0.6 0.1 0.10000000000000002 A G PASS 9 0\n",
       "ERROR in parsing MInfo file on line 7: Already seen Position 1:100 "
       "before, but previous values don't match current values: Old score "
       "(0.5) vs. New score (0.6); Old MAF (0.1) vs. New MAF (0.1); Old MAC "
       "(2) vs. New MAC (2); New Missing Rate (0.1) vs Old Missing Rate "
       "(0.1); New Major Allele (A) vs Old Major Allele (A); New Minor Allele "
       "(G) vs Old Minor Allele (T).\n"},
      {"missing rate differs in the last bit",
       kHeader2 + kColumns +
           "A 1 1:100 0.5 0.1 0.1 A T PASS 1 0\n"
           "B 2 1:100 0.5 0.1 0.10000000000000002 A T PASS 9 0\n",
       "ERROR in parsing MInfo file on line 7: Already seen Position 1:100 "
       "before, but previous values don't match current values: Old score "
       "(0.5) vs. New score (0.5); Old MAF (0.1) vs. New MAF (0.1); Old MAC "
       "(2) vs. New MAC (2); New Missing Rate (0.1) vs Old Missing Rate "
       "(0.1); New Major Allele (A) vs Old Major Allele (A); New Minor Allele "
       "(T) vs Old Minor Allele (T).\n"},
      {"same variant twice in a gene",
       kHeader2 + kColumns +
           "A 1 1:100 1 0.1 0 A T PASS 1 0\n"
           "A 1 1:100 1 0.1 0 A T PASS 1 0\n",
       "ERROR in parsing MInfo file on line 7: Already seen Position 1:100 "
       "and gene 'A' on a previous line. Aborting.\n"},
      // A repeated row is found after the whole file, yet the first faulty
      // row in file order is the one reported.
      {"repeated row before another fault",
       std::string("#N=10\n#nSNPs=5\n#nSNPs.unique=3\n#nSets=2\n") + kColumns +
           "A 1 1:300 1 0.1 0 A T PASS 1 0\n"
           "A 1 1:100 1 0.1 0 A T PASS 1 0\n"
           "A 1 1:300 1 0.1 0 A T PASS 1 0\n"
           "A 1 1:100 1 0.1 0 A T PASS 1 0\n"
           "B 1 1:200 1 0.1 0 A T PASS 9 0\n",
       "ERROR in parsing MInfo file on line 8: Already seen Position 1:300 "
       "and gene 'A' on a previous line. Aborting.\n"},
      {"other fault before a repeated row",
       kHeader3 + kColumns +
           "A 1 1:100 1 0.1 0 A T PASS 1 0\n"
           "B 1 1:200 1 0.1 0 A T PASS 9 0\n"
           "A 1 1:100 1 0.1 0 A T PASS 1 0\n",
       "ERROR in parsing MInfo file on line 7: Previous gene (A) and current "
       "gene (B) don't match, but previous gene id (1) matches current gene "
       "id (1). Aborting.\n"},
      {"repeat not counted as unique",
       kHeader3 + kColumns +
           "A 1 1:100 1 0.1 0 A T PASS 1 0\n"
           "A 1 1:200 1 0.1 0 A T PASS 1 0\n"
           "B 2 1:200 1 0.1 0 A T PASS 17 0\n",
       "ERROR in parsing MInfo file: Expected 3 Unique SNP positions, but "
       "found 2\n"},
      {"gene count",
       "#N=10\n#nSNPs=2\n#nSNPs.unique=2\n#nSets=3\n" + std::string(kColumns) +
           "A 1 1:100 1 0.1 0 A T PASS 1 0\n"
           "B 2 1:200 1 0.1 0 A T PASS 9 0\n",
       "ERROR in parsing MInfo file: Expected 3 genes, but found 2\n"},
      // Whole-file faults win over a faulty row: a malformed line, then the
      // row count.
      {"bad position, then a malformed line",
       kHeader3 + kColumns +
           "A 1 1-100 1 0.1 0 A T PASS 1 0\n"
           "A 1 1:200 1 0.1 0 A T PASS 1 0\n"
           "A 1 1:300\n",
       "ERROR in parsing MInfo file: Unable to read MInfo file '{FILE}'. "
       "Aborted with error:\nERROR in CsvUtils::ReadCsv. Attempting to read "
       "column 4 of line 8: 'A 1 1:300', but only parsed 3 columns.\n"},
      {"bad position, then too many rows",
       kHeader2 + kColumns +
           "A 1 1-100 1 0.1 0 A T PASS 1 0\n"
           "A 1 1:200 1 0.1 0 A T PASS 1 0\n"
           "A 1 1:300 1 0.1 0 A T PASS 1 0\n",
       "ERROR in parsing MInfo file: Expected 2rows, but found 3\n"},
  };
  for (const Case& c : kCases) {
    ScratchDir dir;
    // The path is known only at run time, so the expected messages carry {FILE} and are completed
    // just before the comparison.
    const std::string path = dir.File("s.MInfo");
    WriteFile(path, c.text);
    int num_samples = 0;
    GeneMap genes;
    StartPosMap start_positions;
    SnpInfoMap snp_info;
    MInfoDrops drops;
    CaptureStdout capture;
    EXPECT_FALSE(ParseMInfoFile(MInfoFile(path), &num_samples,
                                {&genes, &start_positions, &snp_info, &drops}))
        << c.name;
    // Comparing the whole text also proves that one error is printed and nothing follows it,
    // whichever further faults the file has.
    EXPECT_EQ(Replace(c.output, "{FILE}", path), capture.Text()) << c.name;
  }
}

// Rows on other contigs are dropped and listed, each with its gene, and
// their places among the gene's rows noted for the .MSSD reader; the
// header still counts them, a variant in two genes once.
TEST(MInfoReaderTest, DropsRowsOnOtherContigs) {
  ScratchDir dir;
  const std::string path = dir.File("s.MInfo");
  // The counts include the rows to be dropped: six rows, three genes and five distinct variants,
  // with MT:150 counted once although A and B both list it. Wrapping kColumns in std::string is
  // needed because two character arrays cannot be joined with a plus sign.
  WriteFile(path, "#N=10\n#nSNPs=6\n#nSNPs.unique=5\n#nSets=3\n" +
                      std::string(kColumns) +
                      "A 1 1:100 1 0.1 0 A T PASS 1 0\n"
                      "A 1 MT:150 2 0.2 0 C G PASS 1 0\n"
                      "A 1 1:200 3 0.3 0 G A PASS 1 0\n"
                      "B 2 MT:150 2 0.2 0 C G PASS 41 0\n"
                      "B 2 X:5 4 0.4 0 T C PASS 41 0\n"
                      "C 3 chrUn_GL000195v1:7:A:G 5 0.1 0 N N PASS 53 0\n");
  int num_samples = 0;
  GeneMap genes;
  StartPosMap start_positions;
  SnpInfoMap snp_info;
  DroppedVariants dropped;
  MInfoDrops drops;
  // The list must be attached before parsing, since the reader writes the dropped IDs through this
  // pointer. `dropped` therefore has to outlive the call.
  drops.list = &dropped;
  CaptureStdout capture;
  ASSERT_TRUE(ParseMInfoFile(MInfoFile(path), &num_samples,
                             {&genes, &start_positions, &snp_info, &drops}))
      << capture.Text();
  EXPECT_EQ("", capture.Text());
  // C loses its only row but remains as a gene with no positions. The header counts it, and its
  // block is still present in the .MSSD file.
  const GeneMap kGenes = {
      {"A", {Pos(1, 100), Pos(1, 200)}}, {"B", {Pos(23, 5)}}, {"C", {}}};
  EXPECT_EQ(kGenes, genes);
  // Only the kept rows have offsets. B's entry comes from its second row, so dropping the first
  // must not lose the block offset 41.
  const StartPosMap kStarts = {{{Pos(1, 100), "A"}, 1},
                               {{Pos(1, 200), "A"}, 1},
                               {{Pos(23, 5), "B"}, 41}};
  EXPECT_EQ(kStarts, start_positions);
  EXPECT_EQ(3u, snp_info.size());
  // Indices count all of a gene's rows from 0, dropped ones included, and restart for each gene:
  // MT:150 is row 1 of A's three rows but row 0 of B's two.
  const DroppedRowsMap kRows = {{"A", {1}}, {"B", {0}}, {"C", {0}}};
  EXPECT_EQ(kRows, drops.rows);
  std::vector<std::string> listed;
  for (const DroppedVariant& entry : dropped.entries()) {
    EXPECT_EQ(DropReason::kOtherChromosome, entry.reason);
    // Joins ID and gene so that one comparison covers both as well as the order. Entries follow
    // the file, a variant dropped from two genes is listed twice, and the ID keeps its prefix and
    // alleles as written.
    listed.push_back(entry.variant + " " + entry.gene);
  }
  EXPECT_EQ((std::vector<std::string>{"MT:150 A", "MT:150 B",
                                      "chrUn_GL000195v1:7:A:G C"}),
            listed);
}

TEST(MInfoReaderTest, RejectsIdsOfOtherForms) {
  // These IDs must be refused, not dropped as lying on another contig the way MT:150 is. They
  // cover a missing or empty second allele, a fifth field, an empty position, a wrong separator, a
  // malformed chromosome and the prefix "Chr", which shows that the prefix is case-sensitive.
  const char* const kIds[] = {"rs12345",  "1-200",      "1:200:A",
                              "1:200:A:", "1x:200",     "1:200:A:T:G",
                              "Chr1:200", "chr1:200:A", "1::200:A"};
  for (const char* id : kIds) {
    ScratchDir dir;
    const std::string path = dir.File("s.MInfo");
    WriteFile(path, "#N=10\n#nSNPs=2\n#nSNPs.unique=2\n#nSets=1\n" +
                        std::string(kColumns) +
                        "A 1 1:100 1 0.1 0 A T PASS 1 0\n"
                        "A 1 " +
                        id + " 1 0.1 0 A T PASS 1 0\n");
    int num_samples = 0;
    GeneMap genes;
    StartPosMap start_positions;
    SnpInfoMap snp_info;
    MInfoDrops drops;
    CaptureStdout capture;
    EXPECT_FALSE(ParseMInfoFile(MInfoFile(path), &num_samples,
                                {&genes, &start_positions, &snp_info, &drops}))
        << id;
    EXPECT_EQ("ERROR in parsing MInfo file on line 7: Unable to parse SNPID '" +
                  std::string(id) +
                  "': expected CHR:POS or CHR:POS:REF:ALT, with CHR 1-22, X "
                  "or Y, optionally prefixed by 'chr'. Aborting.\n",
              capture.Text());
  }
}

// The real study's SNPIDs rewritten by `rewrite`, which gets the ID and the
// row's major and minor allele and returns the new row's SNPID, major and
// minor allele cells.
std::string RewriteRealMInfo(const std::string& text,
                             const std::function<std::vector<std::string>(
                                 const std::vector<std::string>&)>& rewrite) {
  std::istringstream lines(text);
  std::string out;
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> cells;
    std::istringstream words(line);
    for (std::string word; words >> word;) cells.push_back(word);
    // Comment lines and the column header pass through as they are, so the header's counts stay
    // valid for the rewritten file.
    if (line[0] != '#' && cells[0] != "SetID") {
      // Cells 2, 6 and 7 are SNPID, MajorAllele and MinorAllele, counting from 0 in the order of
      // kColumns. The callback has to return three cells in that same order.
      const std::vector<std::string> rewritten =
          rewrite({cells[2], cells[6], cells[7]});
      cells[2] = rewritten[0];
      cells[6] = rewritten[1];
      cells[7] = rewritten[2];
      // The line is rebuilt from its cells with single spaces between them; the emptiness test
      // keeps a space from being put before the first cell.
      line.clear();
      for (const std::string& cell : cells) {
        line += (line.empty() ? "" : " ") + cell;
      }
    }
    out += line + "\n";
  }
  return out;
}

// Every file under `root` by its path relative to it.
std::map<std::string, std::string> FilesUnder(const std::string& root) {
  // Paths are kept relative because each run has its own scratch directory; absolute ones would
  // make equal outputs compare as different. Only regular files are recorded, so an empty
  // directory goes unnoticed.
  std::map<std::string, std::string> files;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    files[std::filesystem::relative(entry.path(), root).string()] =
        ReadFile(entry.path().string());
  }
  return files;
}

// Converts study2 with rewritten SNPIDs into `target`, its outputs named
// the plain way: the exit status, what was printed and the files written.
std::string ConvertStudy2(const std::string& minfo, const std::string& target,
                          std::map<std::string, std::string>* outputs) {
  const std::string kRealData = RealDataPath("metaskat/");
  ScratchDir dir;
  // The input names are the same in each run, so messages or outputs that mention them cannot
  // differ between the original and a rewritten study.
  WriteFile(dir.File("study2.MInfo"), minfo);
  WriteFile(dir.File("study2.MSSD"), ReadFile(kRealData + "study2.MSSD"));
  WriteFile(dir.File("studies.txt"),
            "SOFTWARE=MetaSKAT\nFILE_MINFO=study2.MInfo\n"
            "FILE_MSSD=study2.MSSD\n");
  std::filesystem::create_directory(dir.File("out"));
  // The plain chromosome style is forced because the IDs differ in their chr prefix between runs,
  // and output that followed the input's style could not be compared byte for byte.
  const RunResult run = RunCorvane(
      dir.path(),
      {"--script", "studies.txt", "--software", target, "--output_dir", "out",
       "--chr_style", "plain"});
  *outputs = FilesUnder(dir.File("out"));
  // The exit status forms the first line, so a caller recognises success by finding "0\n" at index
  // 0. A status of 10 would give "10\n", where the match is at index 1 and does not count.
  return std::to_string(run.exit_status) + "\n" + run.output;
}

TEST(MInfoReaderTest, RealStudyConvertsAlikeWithAllelesOrChrInIds) {
  const std::string kRealData = RealDataPath("metaskat/");
  const std::string original = ReadFile(kRealData + "study2.MInfo");
  using Cells = std::vector<std::string>;
  const struct {
    const char* name;
    std::function<Cells(const Cells&)> rewrite;
  } kVariants[] = {
      // The allele columns are blanked: the ID alone gives the alleles.
      {"CHR:POS:REF:ALT",
       [](const Cells& c) {
         // The major allele goes first: an ID 1:100 with major C and minor G becomes 1:100:C:G,
         // the order in which the reader takes alleles from an ID.
         return Cells{c[0] + ":" + c[1] + ":" + c[2], "N", "N"};
       }},
      {"chr prefix",
       [](const Cells& c) {
         return Cells{"chr" + c[0], c[1], c[2]};
       }},
      {"chr prefix and alleles",
       [](const Cells& c) {
         return Cells{"chr" + c[0] + ":" + c[1] + ":" + c[2], "N", "N"};
       }},
  };
  for (const char* target : {"MASS", "RAREMETAL", "seqMeta"}) {
    std::map<std::string, std::string> expected_files;
    const std::string expected =
        ConvertStudy2(original, target, &expected_files);
    // The unchanged study must convert and write files before it can serve as the reference.
    // Otherwise two runs failing in the same way, or writing nothing, would pass as equal.
    ASSERT_EQ(0u, expected.find("0\n")) << target << expected;
    ASSERT_FALSE(expected_files.empty()) << target;
    for (const auto& variant : kVariants) {
      std::map<std::string, std::string> files;
      // The comparison covers exit status and printed text, so the form of the IDs may not cause
      // an extra warning either. The files are compared separately below.
      EXPECT_EQ(expected,
                ConvertStudy2(RewriteRealMInfo(original, variant.rewrite),
                              target, &files))
          << variant.name << " to " << target;
      EXPECT_EQ(expected_files, files) << variant.name << " to " << target;
    }
  }
  // An rs number in place of 1:1500 stops the conversion with its line.
  std::map<std::string, std::string> files;
  const std::string refused = ConvertStudy2(
      RewriteRealMInfo(
          original,
          [](const Cells& c) {
            // Only rows whose ID is 1:1500 change; the others stay valid, so the error must point
            // to the line of the replaced ID.
            return Cells{c[0] == "1:1500" ? "rs12345" : c[0], c[1], c[2]};
          }),
      "MASS", &files);
  // Checks that the program reports failure in its exit status and does not merely print the
  // error.
  EXPECT_NE(0u, refused.find("0\n")) << refused;
  EXPECT_NE(std::string::npos,
            refused.find("ERROR in parsing MInfo file on line 8: Unable to "
                         "parse SNPID 'rs12345': expected CHR:POS or "
                         "CHR:POS:REF:ALT, with CHR 1-22, X or Y, optionally "
                         "prefixed by 'chr'. Aborting.\n"))
      << refused;
}

TEST(MInfoReaderTest, MissingFileFailsInHeader) {
  ScratchDir dir;
  const std::string path = dir.File("absent.MInfo");
  int num_samples = 0;
  GeneMap genes;
  StartPosMap start_positions;
  SnpInfoMap snp_info;
  MInfoDrops drops;
  CaptureStdout capture;
  // The header is read first, so its message is the one expected for an absent file. The exact
  // comparison below also shows that the data rows are not attempted afterwards, as that would
  // print a second error.
  EXPECT_FALSE(ParseMInfoFile(MInfoFile(path), &num_samples,
                              {&genes, &start_positions, &snp_info, &drops}));
  EXPECT_EQ("ERROR in parsing MInfo Header: Unable to open '" + path + "'.\n",
            capture.Text());
}

}  // namespace
}  // namespace corvane
