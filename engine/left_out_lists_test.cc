/*
 * Checks where a study's lists of left-out variants go and what they are called. One test passes
 * eight outputs through a single LeftOutListNames, whose record of used places carries over from
 * case to case, so the order of the cases matters. The other sets prefix and suffix by hand and
 * follows them through LeftOutListPath and ReportStudyDrops to a file on disk.
 */
#include "engine/left_out_lists.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "engine/study_inputs.h"
#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_testing::CaptureStdout;
using corvane_testing::FileExists;
using corvane_testing::ScratchDir;
using corvane_testing::WriteFile;

TEST(LeftOutListsTest, LaterStudiesOfAPlaceAddTheirIndex) {
  ScratchDir dir;
  char* old = getcwd(nullptr, 0);
  // Relative outputs resolve against the current directory, so the cases need a scratch one; the
  // old directory is restored before dir goes out of scope.
  ASSERT_EQ(0, chdir(dir.path().c_str()));
  WriteFile("out/.keep", "");
  WriteFile("res/.keep", "");
  struct Case {
    const char* output;
    const char* index;
    const char* list;
  };
  // One run, in this order.
  const Case kCases[] = {
      {"out/raremetal_score_1.txt", "1", "out/snps_with_no_allele_info.txt"},
      {"out/raremetal_score_2.txt.gz", "2",
       "out/snps_with_no_allele_info_2.txt"},
      {"./out/meta_skat_3.MInfo", "3", "./out/snps_with_no_allele_info_3.txt"},
      {"res/../out/meta_skat_4.MInfo", "4",
       "res/../out/snps_with_no_allele_info_4.txt"},
      // Outputs named in the script send their lists to the current
      // directory, which "" also names.
      {"res/named.txt", "5", "./snps_with_no_allele_info.txt"},
      {"raremetal_score_6.txt", "6", "snps_with_no_allele_info_6.txt"},
      {"res/meta_skat_7.MInfo", "7", "res/snps_with_no_allele_info.txt"},
      {"other/res/meta_skat_8.MInfo", "8",
       "other/res/snps_with_no_allele_info.txt"},
  };
  // One object must serve all cases: case 3 gets "_3" only because case 1 already took out/, which
  // "./out/" also resolves to.
  LeftOutListNames names;
  for (const Case& c : kCases) {
    const LeftOutLists lists = names.ForStudy(c.output, c.index);
    EXPECT_EQ(c.list, LeftOutListPath(lists, kNoAlleleInfoFile)) << c.output;
    EXPECT_TRUE(lists.written.empty());
  }
  EXPECT_EQ(0, chdir(old));
  free(old);
}

TEST(LeftOutListsTest, EveryKindOfListTakesTheStudysSuffix) {
  ScratchDir dir;
  LeftOutLists lists;
  lists.prefix = dir.path() + "/";
  lists.suffix = "_2";
  EXPECT_EQ(dir.path() + "/snps_with_no_allele_info_2.txt",
            LeftOutListPath(lists, kNoAlleleInfoFile));
  // A name without a dot has no extension to keep last, so the suffix ends it.
  EXPECT_EQ(dir.path() + "/list_2", LeftOutListPath(lists, "list"));

  Study study;
  {
    CaptureStdout capture;
    ASSERT_TRUE(ReportStudyDrops(study, &lists));
  }
  EXPECT_TRUE(lists.written.empty()) << "nothing dropped, nothing listed";
  study.dropped.Add(DropReason::kMissingScore, "1:100");
  {
    CaptureStdout capture;
    ASSERT_TRUE(ReportStudyDrops(study, &lists));
  }
  const std::string list = dir.path() + "/dropped_variants_2.txt";
  EXPECT_TRUE(FileExists(list));
  EXPECT_EQ(std::vector<std::string>{list}, lists.written);
}

}  // namespace
}  // namespace corvane
