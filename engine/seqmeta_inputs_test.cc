// corvane.exe on seqMeta studies as users save them: R's save() and
// saveRDS() in every form, a real study with absent variants, a file that
// asks for more memory than there is, and no room for a temporary file.

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_testing::ReadFile;
using corvane_testing::RealDataPath;
using corvane_testing::RunCorvane;
using corvane_testing::RunResult;
using corvane_testing::ScratchDir;
using corvane_testing::SourcePath;
using corvane_testing::WriteFile;

bool RscriptAvailable() {
  return std::system("Rscript --version > /dev/null 2>&1") == 0;
}

// Converts the seqMeta file `input` of `dir` to MASS with one block.
RunResult ToMass(const ScratchDir& dir, const std::string& input,
                 const std::string& extra_keys = "") {
  WriteFile(dir.File("s.txt"),
            "SOFTWARE=seqMeta\nFILE_RDATA=" + input + "\n" + extra_keys);
  return RunCorvane(dir.path(),
                    {"--script", "s.txt", "--software", "MASS", "--version",
                     "7.0", "--output_dir", "./"});
}

// What a one-block run prints; the summary names the list of dropped
// variants among the outputs when the block wrote one.
std::string Stdout(const std::string& input, const std::string& between) {
  const bool listed =
      between.find("dropped_variants.txt") != std::string::npos;
  return "\n\nConverting SeqMeta files in block 1 of script file to MASS "
         "format...\n" +
         between +
         "Done converting SeqMeta files in block 1 of script file to MASS "
         "format.\n\n\nDONE! Converted:\n\n\t" +
         input + "  ->\n\t" + (listed ? "./dropped_variants.txt, " : "") +
         "./mass_score_file1.txt\n\n";
}

// seqMeta 1.6.7's own file: 1:1000248 (GENE2) and 1:1001217 (GENE3) are
// absent from the study, with maf -1.
TEST(SeqMetaInputsTest, RealStudyLeavesOutItsAbsentVariants) {
  ScratchDir dir;
  WriteFile(dir.File("study2.RData"),
            ReadFile(RealDataPath("seqmeta/study2.RData")));
  const RunResult result = ToMass(dir, "study2.RData");
  EXPECT_EQ(0, result.exit_status);
  EXPECT_EQ(Stdout("study2.RData",
                   "WARNING: Dropped 2 variants (absent from the study "
                   "(seqMeta maf -1)); the list is in: "
                   "'./dropped_variants.txt'\n"),
            result.output);
  EXPECT_EQ(
      "#VARIANT\tGENE\tREASON\n"
      "1:1000248\tGENE2\tabsent from the study (seqMeta maf -1)\n"
      "1:1001217\tGENE3\tabsent from the study (seqMeta maf -1)\n",
      ReadFile(dir.File("dropped_variants.txt")));
  const std::string mass = ReadFile(dir.File("mass_score_file1.txt"));
  ASSERT_FALSE(mass.empty());
  EXPECT_EQ(std::string::npos, mass.find("1000248")) << mass;
  EXPECT_EQ(std::string::npos, mass.find("1001217")) << mass;
  EXPECT_EQ(std::string::npos, mass.find("-0.000833")) << mass;
  EXPECT_NE(std::string::npos, mass.find("1000480")) << mass;
}

// A study whose matrices' cells have nowhere to be set aside stops with
// the reason, before anything is written.
TEST(SeqMetaInputsTest, StudyWithNowhereToSetCellsAsideStopsSayingWhy) {
  ScratchDir dir;
  WriteFile(dir.File("study2.RData"),
            ReadFile(RealDataPath("seqmeta/study2.RData")));
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old != nullptr ? old : "";
  setenv("TMPDIR", "/nonexistent-dir", 1);
  const RunResult result = ToMass(dir, "study2.RData");
  if (old != nullptr) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  EXPECT_NE(0, result.exit_status);
  EXPECT_EQ(
      "\n\nConverting SeqMeta files in block 1 of script file to MASS "
      "format...\nERROR in reading RData file 'study2.RData': Unable to "
      "create a temporary file in /nonexistent-dir: No such file or "
      "directory. Aborting.\nERROR in converting file block 1 of script "
      "file. Aborting.\n",
      result.output);
  EXPECT_FALSE(corvane_testing::FileExists(dir.File("mass_score_file1.txt")));
}

// Every form of testdata/seqmeta/make_forms.R converts to the bytes the
// plain version 2 save converts to.
TEST(SeqMetaInputsTest, EveryFormRSavesConvertsLikeThePlainSave) {
  if (!RscriptAvailable()) {
    if (std::getenv("CI") != nullptr) FAIL() << "Rscript is required in CI";
    GTEST_SKIP() << "Rscript not found";
  }
  ScratchDir forms;
  const std::string command =
      "Rscript --vanilla '" + SourcePath("testdata/seqmeta/make_forms.R") +
      "' '" + SourcePath("testdata/seqmeta") + "' '" + forms.path() +
      "' > /dev/null 2>&1";
  ASSERT_EQ(0, std::system(command.c_str()));
  const auto convert = [&](const std::string& file, const std::string& keys,
                           RunResult* result) {
    ScratchDir dir;
    WriteFile(dir.File(file), ReadFile(forms.File(file)));
    *result = ToMass(dir, file, keys);
    return ReadFile(dir.File("mass_score_file1.txt"));
  };
  RunResult plain_run;
  const std::string plain = convert("study.RData", "", &plain_run);
  ASSERT_EQ(0, plain_run.exit_status) << plain_run.output;
  const struct {
    const char* file;
    const char* keys;
    const char* between;
  } kCases[] = {
      {"default.RData", "", ""},
      {"xz.RData", "", ""},
      {"study.rds", "", ""},
      {"two.RData", "RDATA_OBJECT=study_b\n", ""},
      {"beside.RData", "",
       "Reading seqMeta object 'study', the only one of the 4 objects in the "
       "file.\n"},
      {"absent.RData", "",
       "WARNING: Dropped 4 variants (absent from the study (seqMeta maf -1)); "
       "the list is in: './dropped_variants.txt'\n"
       "WARNING: Dropped 1 gene (gene left with no variants); the list is "
       "in: './dropped_variants.txt'\n"},
  };
  for (const auto& c : kCases) {
    RunResult result;
    EXPECT_EQ(plain, convert(c.file, c.keys, &result)) << c.file;
    EXPECT_EQ(0, result.exit_status) << c.file;
    EXPECT_EQ(Stdout(c.file, c.between), result.output) << c.file;
  }
}

// A gene of 20000 variants needs a covariance triangle of 1.6 GB: under a
// 1 GB address-space limit the run ends with its message, not a crash.
TEST(SeqMetaInputsTest, RunningOutOfMemoryEndsTheRunWithAnError) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "sanitizers reserve more address space than the limit";
#endif
  if (!RscriptAvailable()) {
    if (std::getenv("CI") != nullptr) FAIL() << "Rscript is required in CI";
    GTEST_SKIP() << "Rscript not found";
  }
  ScratchDir dir;
  const std::string make =
      "Rscript --vanilla -e 'suppressMessages(library(Matrix)); m <- 20000L; "
      "v <- rep(\"1:1\", m); cov <- new(\"dsCMatrix\", i = integer(0), "
      "p = integer(m + 1), x = numeric(0), Dim = c(m, m), "
      "Dimnames = list(v, v), uplo = \"U\"); g <- list(scores = "
      "setNames(numeric(m), v), cov = cov, n = 10L, maf = setNames(rep(0.1, "
      "m), v), sey = 1); study <- structure(list(g), dim = 1L, dimnames = "
      "list(\"G\"), family = \"gaussian\", class = \"seqMeta\"); "
      "save(study, file = \"" + dir.File("huge.RData") + "\")' > /dev/null 2>&1";
  ASSERT_EQ(0, std::system(make.c_str()));
  WriteFile(dir.File("s.txt"), "SOFTWARE=seqMeta\nFILE_RDATA=huge.RData\n");
  const std::string command = "cd '" + dir.path() +
                              "' && ulimit -v 1000000 && '" CORVANE_BINARY_DIR
                              "/corvane.exe' --script s.txt --software MASS "
                              "--version 7.0 > out.txt 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(255, WEXITSTATUS(status));
  EXPECT_EQ(
      "\n\nConverting SeqMeta files in block 1 of script file to MASS "
      "format...\nERROR: Out of memory; the block being converted is "
      "incomplete and the run stops. Aborting.\n",
      ReadFile(dir.File("out.txt")));
}

}  // namespace
}  // namespace corvane
