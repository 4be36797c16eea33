/*
 * Checks the report of dropped variants from both sides: the warnings on standard output and the
 * list file in a scratch directory. Each test fills a DroppedVariants, or leaves it empty, reports
 * it under a capture and compares the result. Between them they cover order and counts, the style
 * in which variants are named, the empty case and a list that cannot be opened.
 */
#include "core/dropped_variants.h"

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_testing::CaptureStdout;
using corvane_testing::ReadFile;
using corvane_testing::ScratchDir;

TEST(DroppedVariantsTest, WarnsOncePerReasonAndListsEveryEntryInOrder) {
  ScratchDir dir;
  DroppedVariants dropped;
  // The reasons are added out of order and one is repeated, so the order of the warnings differs
  // from that of the list.
  dropped.Add(DropReason::kAbsentFromStudy, "2:900", "GENE_C");
  dropped.Add(DropReason::kMissingScore, "1:2500", "GENE_D");
  dropped.Add(DropReason::kAbsentFromStudy, "1:7", "");
  dropped.Add(DropReason::kEmptyGene, "GENE_D");
  EXPECT_EQ(2u, dropped.Count(DropReason::kAbsentFromStudy));
  EXPECT_EQ(0u, dropped.Count(DropReason::kNoAltAllele));

  const std::string list = dir.File("dropped_variants.txt");
  CaptureStdout capture;
  EXPECT_TRUE(ReportDroppedVariants(dropped, list));
  // The missing score comes first although it was added second, because warnings follow the order
  // of DropReason. The two absent variants share one warning, in the plural.
  EXPECT_EQ(
      "WARNING: Dropped 1 variant (score or variance is NA); the list is in: '" +
          list +
          "'\nWARNING: Dropped 2 variants (named by the group or allele file "
          "but absent from the study); the list is in: '" +
          list + "'\nWARNING: Dropped 1 gene (gene left with no variants); the "
                 "list is in: '" +
          list + "'\n",
      capture.Text());
  // The list keeps the order of the Add calls, and an entry with no gene shows "." in that column.
  EXPECT_EQ(
      "#VARIANT\tGENE\tREASON\n"
      "2:900\tGENE_C\tnamed by the group or allele file but absent from the "
      "study\n"
      "1:2500\tGENE_D\tscore or variance is NA\n"
      "1:7\t.\tnamed by the group or allele file but absent from the study\n"
      "GENE_D\t.\tgene left with no variants\n",
      ReadFile(list));
}

// A variant added with its position is listed as written when the outputs
// share its style and in theirs otherwise; one added as text alone, and a
// gene, as written always.
TEST(DroppedVariantsTest, VariantsWithPositionsAreListedInTheOutputsStyle) {
  DroppedVariants dropped;
  dropped.Add(DropReason::kAbsentInSeqMeta, "chrX:5", {Chromosome(23), 5},
              "A");
  dropped.Add(DropReason::kAbsentFromStudy, "1:100", {Chromosome(1), 100},
              "B");
  // Already plain, this one keeps its "abc" in the plain list; in the chr style it is printed from
  // its position and becomes "chr2:7".
  dropped.Add(DropReason::kAbsentInSeqMeta, "2:7abc", {Chromosome(2), 7}, "B");
  dropped.Add(DropReason::kOtherChromosome, "chrM:3");
  dropped.Add(DropReason::kEmptyGene, "B");
  const struct {
    ChromosomeStyle style;
    const char* listed;
  } kCases[] = {
      {ChromosomeStyle::kPlain,
       "X:5\tA\n1:100\tB\n2:7abc\tB\nchrM:3\t.\nB\t.\n"},
      {ChromosomeStyle::kChr,
       "chrX:5\tA\nchr1:100\tB\nchr2:7\tB\nchrM:3\t.\nB\t.\n"},
  };
  for (const auto& c : kCases) {
    ScratchDir dir;
    // Keeps the warnings out of the test's own output; they are not compared here.
    CaptureStdout quiet;
    ASSERT_TRUE(ReportDroppedVariants(dropped, dir.File("list.txt"), c.style));
    std::string listed;
    // The first two columns of each line after the header.
    const std::string text = ReadFile(dir.File("list.txt"));
    size_t begin = text.find('\n') + 1;
    while (begin < text.size()) {
      const size_t end = text.find('\n', begin);
      // The inner search finds the tab after the variant and the outer one the tab after the gene,
      // so the reason is cut off: "X:5\tA" is kept. The loop relies on each line ending in a
      // newline.
      const size_t second_tab = text.find('\t', text.find('\t', begin) + 1);
      listed += text.substr(begin, second_tab - begin) + "\n";
      begin = end + 1;
    }
    EXPECT_EQ(c.listed, listed);
  }
}

// An empty report counts as success, yet it must not leave even a file with just the header.
TEST(DroppedVariantsTest, NothingDroppedPrintsAndWritesNothing) {
  ScratchDir dir;
  CaptureStdout capture;
  EXPECT_TRUE(ReportDroppedVariants(DroppedVariants(), dir.File("x.txt")));
  EXPECT_EQ("", capture.Text());
  EXPECT_FALSE(corvane_testing::FileExists(dir.File("x.txt")));
}

TEST(DroppedVariantsTest, UnwritableListIsAnError) {
  DroppedVariants dropped;
  dropped.Add(DropReason::kNoAltAllele, "1:5");
  CaptureStdout capture;
  EXPECT_FALSE(ReportDroppedVariants(dropped, "/no/such/dir/list.txt"));
  // Searches for the error instead of comparing the whole output, since the warning for the
  // dropped variant is printed before it.
  EXPECT_NE(std::string::npos,
            capture.Text().find("ERROR in trying to write file "
                                "'/no/such/dir/list.txt': Unable to open "
                                "file. Make sure directory exists.\n"));
}

}  // namespace
}  // namespace corvane
