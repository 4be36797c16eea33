// Every study written by the real programs (kept beside the source tree)
// converts, as it is, to every other format: each run ends with exit
// status 0, no error, and the target's files.

#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using corvane_testing::ReadFile;
using corvane_testing::RealDataPath;
using corvane_testing::RunCorvane;
using corvane_testing::RunResult;
using corvane_testing::ScratchDir;
using corvane_testing::WriteFile;

std::string RealFile(const std::string& name) {
  return ReadFile(RealDataPath(name));
}

struct RealStudy {
  std::string name;
  std::string source;                   // the study's format
  std::vector<std::string> files;       // under realdata/, copied as they are
  std::string block;                    // the script block's file lines
  std::vector<std::string> targets;
};

// seqMeta objects carry no alleles, so conversions to MetaSKAT and
// RAREMETAL take them from an allele file, as a user supplies it.
const char kSeqMetaAlleles[] =
    "#CHR:POS\tREF\tALT\n1:1000001\tA\tG\n1:1000002\tC\tT\n1:1000003\tG\tA\n"
    "1:1000004\tT\tC\n1:1000247\tA\tC\n1:1000480\tG\tT\n1:1000481\tC\tG\n";

const RealStudy kStudies[] = {
    {"raremetal study2",
     "RAREMETAL",
     {"raremetal/group.txt", "raremetal/study2.QT1.singlevar.score.txt",
      "raremetal/study2.QT1.singlevar.cov.txt"},
     "FILE_GROUP=group.txt\nFILE_SCORE=study2.QT1.singlevar.score.txt\n"
     "FILE_COV=study2.QT1.singlevar.cov.txt\n",
     {"MASS", "METASKAT", "SEQMETA"}},
    {"metaskat study2",
     "METASKAT",
     {"metaskat/study2.MInfo", "metaskat/study2.MSSD"},
     "FILE_MINFO=study2.MInfo\nFILE_MSSD=study2.MSSD\n",
     {"MASS", "RAREMETAL", "SEQMETA"}},
    {"metaskat study3",
     "METASKAT",
     {"metaskat/study3.MInfo", "metaskat/study3.MSSD"},
     "FILE_MINFO=study3.MInfo\nFILE_MSSD=study3.MSSD\n",
     {"MASS", "RAREMETAL", "SEQMETA"}},
    {"seqmeta study2",
     "SEQMETA",
     {"seqmeta/study2.RData"},
     "FILE_RDATA=study2.RData\nALLELE_FILE=alleles.txt\n",
     {"MASS", "RAREMETAL", "METASKAT"}},
};

// The files a one-study run writes into its output directory.
std::vector<std::string> ExpectedOutputs(const std::string& target) {
  if (target == "MASS") return {"mass_score_file1.txt", "mass_script.txt"};
  if (target == "METASKAT") return {"meta_skat_1.MInfo", "meta_skat_1.MSSD"};
  if (target == "RAREMETAL") {
    return {"raremetal_score_1.txt", "raremetal_cov_1.txt", "score_files.txt",
            "cov_files.txt"};
  }
  return {"seqMeta_1.RData"};
}

TEST(RealStudiesTest, EveryRealStudyConvertsToEveryOtherFormat) {
  for (const RealStudy& study : kStudies) {
    for (const std::string& target : study.targets) {
      ScratchDir dir;
      for (const std::string& file : study.files) {
        WriteFile(dir.File(fs::path(file).filename().string()),
                  RealFile(file));
      }
      WriteFile(dir.File("alleles.txt"), kSeqMetaAlleles);
      WriteFile(dir.File("script.txt"),
                "SOFTWARE=" + study.source + "\n" + study.block);
      fs::create_directory(fs::path(dir.path()) / "out");
      const RunResult run =
          RunCorvane(dir.path(), {"--script", "script.txt", "--software",
                                  target, "--output_dir", "out"});
      const std::string what = study.name + " to " + target;
      EXPECT_EQ(0, run.exit_status) << what << "\n" << run.output;
      EXPECT_EQ(std::string::npos, run.output.find("ERROR"))
          << what << "\n" << run.output;
      for (const std::string& output : ExpectedOutputs(target)) {
        const fs::path path = fs::path(dir.path()) / "out" / output;
        EXPECT_TRUE(fs::exists(path) && fs::file_size(path) > 0)
            << what << ": " << output;
      }
    }
  }
}

}  // namespace
}  // namespace corvane
