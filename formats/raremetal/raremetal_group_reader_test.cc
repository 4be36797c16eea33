/*
 * Exercises GetInfoFromRareMetalGroupFile on real files, capturing standard output because the
 * reader reports its faults there. Most cases go through ReadGroups, which writes the given text
 * to a scratch file, runs the reader and returns the outcome, genes, drops and printed text
 * together. Positions are compared as strings made by Printed, and error messages are compared
 * whole, so a changed word or an extra line fails a test.
 */
#include "formats/raremetal/raremetal_group_reader.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_testing::CaptureStdout;
using corvane_testing::ScratchDir;
using corvane_testing::SourcePath;
using corvane_testing::WriteFile;

// Keeps the order of the input, so comparing the result with a list of strings checks the order of
// the positions as well as their values.
std::vector<std::string> Printed(const std::vector<Position>& positions) {
  std::vector<std::string> printed;
  for (const Position& p : positions) printed.push_back(PrintPosition(p));
  return printed;
}

// What one run of the reader left behind. After a failed run, genes may still hold what was added
// before the fault.
struct ReadResult {
  bool ok = false;
  GeneMap genes;
  DroppedVariants dropped;
  std::string output;
  std::string file;
};

// The delimiter defaults to a tab; passing "" selects separation at runs of spaces or tabs.
ReadResult ReadGroups(const std::string& contents,
                      const std::string& delimiter = "\t") {
  ScratchDir dir;
  FileInfo file;
  file.name = dir.File("study.group.txt");
  file.delimiter = delimiter;
  WriteFile(file.name, contents);
  ReadResult result;
  result.file = file.name;
  // Capturing starts just before the reader runs, and the text is taken while the capture object
  // is still alive.
  CaptureStdout capture;
  result.ok =
      GetInfoFromRareMetalGroupFile(file, &result.genes, &result.dropped);
  result.output = capture.Text();
  return result;
}

TEST(RareMetalGroupReaderTest, ReadsGroupFile) {
  FileInfo file;
  file.name = SourcePath("testdata/raremetal_in/study.group.txt");
  GeneMap genes;
  DroppedVariants dropped;
  CaptureStdout capture;
  ASSERT_TRUE(GetInfoFromRareMetalGroupFile(file, &genes, &dropped));
  // A successful read prints nothing.
  EXPECT_EQ("", capture.Text());
  ASSERT_EQ(2u, genes.size());
  EXPECT_EQ((std::vector<std::string>{"1:100", "1:250"}),
            Printed(genes.at("GENE1")));
  EXPECT_EQ((std::vector<std::string>{"X:300"}), Printed(genes.at("GENE2")));
}

TEST(RareMetalGroupReaderTest, KeepsRowOrderOfVariants) {
  // Rows of any width; empty parts between colons are dropped; a variant may
  // sit in several genes.
  ReadResult result = ReadGroups(
      "GENE1\t1:250:C:T\t1:100:A:G\r\n"
      "GENE0\t2::7:A:G\t1:250:C:T\tY:1:A:C\r\n");
  ASSERT_TRUE(result.ok) << result.output;
  EXPECT_EQ((std::vector<std::string>{"1:250", "1:100"}),
            Printed(result.genes.at("GENE1")));
  // "2::7:A:G" gives 2, 7, A and G once its empty part is gone, which makes four parts and the
  // position 2:7. The carriage return at the end of each row does not disturb the last variant.
  EXPECT_EQ((std::vector<std::string>{"2:7", "1:250", "Y:1"}),
            Printed(result.genes.at("GENE0")));
}

// Group files as consortia write them: aligned with spaces, or with tabs and
// spaces mixed, and variants written with colons, slashes or underscores.
TEST(RareMetalGroupReaderTest, BlankRunsAndEveryVariantForm) {
  const char* kFiles[] = {
      "GENE1   1:100:A:G  chr2:250:C:T\tX:300:G:A\n",
      "  GENE1\t \t1/100/A/G 2/250/C/T   X/300/G/A  \r\n",
      "GENE1 1_100_A_G\tchr2_250_C_T X_300_G_A\n",
  };
  // The three texts describe the same gene and must give the same positions. Separators are chosen
  // per variant, a "chr" prefix does not show in the result, and blanks before the gene name or at
  // the end of the row add no column.
  for (const char* contents : kFiles) {
    const ReadResult read = ReadGroups(contents, "");
    ASSERT_TRUE(read.ok) << contents << read.output;
    ASSERT_EQ(1u, read.genes.size()) << contents;
    EXPECT_EQ((std::vector<std::string>{"1:100", "2:250", "X:300"}),
              Printed(read.genes.at("GENE1")))
        << contents;
  }
  // One column under blank runs names the default separator, as before.
  const ReadResult alone = ReadGroups("GENE1   \n", "");
  // The trailing blanks make no second column, so the row counts as a gene without variants.
  EXPECT_FALSE(alone.ok);
  EXPECT_EQ("ERROR in getting info from RareMetal Group file: Unable to parse "
            "line 1. Only found one column 'GENE1' on this line (using "
            "delimiter '\t'). Aborting.\n",
            alone.output);
  // A given separator is still matched exactly: spaces stay in the cell.
  const ReadResult tabs = ReadGroups("GENE1\t1:100:A:G 1:200:C:T\n", "\t");
  // The cell "1:100:A:G 1:200:C:T" stays whole and splits at its colons into seven parts, not
  // four.
  EXPECT_FALSE(tabs.ok);
}

TEST(RareMetalGroupReaderTest, RowErrors) {
  const std::string kPrefix =
      "ERROR in getting info from RareMetal Group file: Unable to parse ";
  struct Case {
    std::string contents;
    std::string delimiter;
    std::string message;
  };
  // Each row breaks one rule, and the faults follow the order of the reader's checks: repeated
  // gene, missing variants, number of parts, chromosome, position. A trailing tab adds an empty
  // variant, which is reported as SNP 2 with 0 dividers. "1x_100_A_G" gets as far as the
  // chromosome check because underscores divide it into four parts, even though its neighbour uses
  // colons.
  const Case kCases[] = {
      // Line numbers count data rows only, from 1.
      {"#header\nG1\t1:1:A:G\n#note\nG2\t1:2:A:G\nG1\t1:3:A:G\n", "\t",
       kPrefix + "line 3. Gene name 'G1' has already appeared earlier in the "
                 "file. Aborting\n"},
      {"G1\t1:1:A:G\nG2\n", "\t",
       kPrefix + "line 2. Only found one column 'G2' on this line (using "
                 "delimiter '\t'). Aborting.\n"},
      {"G1 1:1:A:G\n", ",",
       kPrefix + "line 1. Only found one column 'G1 1:1:A:G' on this line "
                 "(using delimiter ','). Aborting.\n"},
      {"G1\t1:100:A\n", "\t",
       kPrefix + "SNP 1 on line 1. Expected three colon dividers, found 2\n"},
      {"G1\t1:100:A:G\t1:100:A:G:T\n", "\t",
       kPrefix + "SNP 2 on line 1. Expected three colon dividers, found 4\n"},
      {"G1\t1:100:A:G\t\n", "\t",
       kPrefix + "SNP 2 on line 1. Expected three colon dividers, found 0\n"},
      {"G1\tchr 1:100:A:G\n", "\t",
       kPrefix + "SNP 1 on line 1. Unrecognized chromosome 'chr 1'. "
                 "Aborting.\n"},
      {"G1\t1:1:A:G\t1x_100_A_G\n", "\t",
       kPrefix + "SNP 2 on line 1. Unrecognized chromosome '1x'. "
                 "Aborting.\n"},

      {"G1\t1:00:A:G\n", "\t",
       kPrefix + "SNP 1 on line 1. Unable to parse position '00' as an "
                 "integer. Aborting.\n"},
  };
  for (const Case& c : kCases) {
    ReadResult result = ReadGroups(c.contents, c.delimiter);
    EXPECT_FALSE(result.ok) << c.contents;
    // Compares the entire output, so a fault must print its one message and nothing after it.
    EXPECT_EQ(c.message, result.output) << c.contents;
  }
}

// Variants on other contigs, in each of the three ways of writing a
// variant, are left out and listed; a gene of such variants only stays
// with no positions.
TEST(RareMetalGroupReaderTest, DropsVariantsOnOtherContigs) {
  // G1 has a dropped variant between two kept ones, to show that reading goes on after a drop. The
  // G2 contig holds the same underscore that divides the variant, so it is found only by cutting
  // three parts off the end. In G3 the slashes leave the contig's underscores alone, and the
  // number 26 counts as another contig.
  const ReadResult result = ReadGroups(
      "G1\t1:1:A:G\tMT:150:A:G\t1:2:A:G\n"
      "G2\tchrUn_GL000195v1_100_A_G\n"
      "G3\tchr1_KI270706v1_random/7/C/T\t26:5:A:C\n");
  ASSERT_TRUE(result.ok) << result.output;
  EXPECT_EQ("", result.output);
  ASSERT_EQ(3u, result.genes.size());
  EXPECT_EQ((std::vector<std::string>{"1:1", "1:2"}),
            Printed(result.genes.at("G1")));
  // at() throws for a missing key, so this also checks that the gene itself was kept.
  EXPECT_TRUE(result.genes.at("G2").empty());
  EXPECT_TRUE(result.genes.at("G3").empty());
  std::vector<std::string> listed;
  for (const DroppedVariant& entry : result.dropped.entries()) {
    EXPECT_EQ(DropReason::kOtherChromosome, entry.reason);
    listed.push_back(entry.variant + " " + entry.gene);
  }
  // Drops are listed in file order with the variant text unchanged, including its own separators.
  EXPECT_EQ((std::vector<std::string>{
                "MT:150:A:G G1", "chrUn_GL000195v1_100_A_G G2",
                "chr1_KI270706v1_random/7/C/T G3", "26:5:A:C G3"}),
            listed);
}

// The path lies in a fresh scratch directory and no file is written there, so opening it fails.
// The expected text is the group reader's heading followed by the table reader's own error, each
// naming the file.
TEST(RareMetalGroupReaderTest, UnreadableFileNamesTheReaderError) {
  ScratchDir dir;
  FileInfo file;
  file.name = dir.File("absent.txt");
  GeneMap genes;
  DroppedVariants dropped;
  CaptureStdout capture;
  EXPECT_FALSE(GetInfoFromRareMetalGroupFile(file, &genes, &dropped));
  EXPECT_EQ(
      "ERROR in getting info from RareMetal Group file: Unable to read group "
      "file '" +
          file.name +
          "'. Aborted with error:\nERROR in "
          "CsvUtils::ReadCsv. Unable to open file '" +
          file.name + "'.\n",
      capture.Text());
}

}  // namespace
}  // namespace corvane
