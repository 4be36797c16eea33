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
  dropped.Add(DropReason::kAbsentFromStudy, "2:900", "GENE_C");
  dropped.Add(DropReason::kMissingScore, "1:2500", "GENE_D");
  dropped.Add(DropReason::kAbsentFromStudy, "1:7", "");
  dropped.Add(DropReason::kEmptyGene, "GENE_D");
  EXPECT_EQ(2u, dropped.Count(DropReason::kAbsentFromStudy));
  EXPECT_EQ(0u, dropped.Count(DropReason::kNoAltAllele));

  const std::string list = dir.File("dropped_variants.txt");
  CaptureStdout capture;
  EXPECT_TRUE(ReportDroppedVariants(dropped, list));
  EXPECT_EQ(
      "WARNING: Dropped 1 variant (score or variance is NA); the list is in: '" +
          list +
          "'\nWARNING: Dropped 2 variants (named by the group or allele file "
          "but absent from the study); the list is in: '" +
          list + "'\nWARNING: Dropped 1 gene (gene left with no variants); the "
                 "list is in: '" +
          list + "'\n",
      capture.Text());
  EXPECT_EQ(
      "#VARIANT\tGENE\tREASON\n"
      "2:900\tGENE_C\tnamed by the group or allele file but absent from the "
      "study\n"
      "1:2500\tGENE_D\tscore or variance is NA\n"
      "1:7\t.\tnamed by the group or allele file but absent from the study\n"
      "GENE_D\t.\tgene left with no variants\n",
      ReadFile(list));
}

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
  EXPECT_NE(std::string::npos,
            capture.Text().find("ERROR in trying to write file "
                                "'/no/such/dir/list.txt': Unable to open "
                                "file. Make sure directory exists.\n"));
}

}  // namespace
}  // namespace corvane
