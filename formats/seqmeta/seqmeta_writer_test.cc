#include "formats/seqmeta/seqmeta_writer.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/executor.h"
#include "formats/seqmeta/seqmeta_builder.h"
#include "gtest/gtest.h"
#include "rdata/rdata_tree.h"
#include "rdata/rdata_writer.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_testing::CaptureStdout;
using corvane_testing::FailingCovarianceSource;
using corvane_testing::ReadFile;
using corvane_testing::ScratchDir;

// A study of many units: forty genes of 200 variants (three or four to a
// unit), each sharing its last ten variants with the next gene, a gene whose
// covariances are all zero (its matrix stores no value) and a gene of no
// variant. With `fault`, gene G17 lacks the pair of its 21st and 26th
// variants.
struct Study {
  GeneMap genes;
  SnpInfoMap snp_info;
  CovarianceMap covariances;
};

Study MakeStudy(bool fault) {
  Study study;
  for (int g = 0; g < 40; ++g) {
    std::vector<Position> positions;
    for (uint64_t v = 0; v < 200; ++v) {
      positions.push_back({static_cast<Chromosome>(2), 1000 + 190 * g + v});
    }
    const std::string name = (g < 10 ? "G0" : "G") + std::to_string(g);
    for (size_t a = 0; a < positions.size(); ++a) {
      const double pa = static_cast<double>(positions[a].pos);
      study.snp_info[positions[a]].score = 0.5 * pa;
      study.snp_info[positions[a]].maf = 1.0 / pa;
      for (size_t b = a; b < positions.size(); ++b) {
        if (fault && name == "G17" && a == 20 && b == 25) continue;
        const double pb = static_cast<double>(positions[b].pos);
        study.covariances.Insert(
            positions[a], positions[b],
            std::fmod(pa + pb, 3.0) == 0.0 ? 0.0 : pa / pb);
      }
    }
    study.genes[name] = positions;
  }
  const Position z1{file_reader_utils::CHROMOSOME_X, 7};
  const Position z2{file_reader_utils::CHROMOSOME_X, 9};
  for (const Position& p : {z1, z2}) study.snp_info[p].maf = 0.5;
  study.covariances.Insert(z1, z1, 0.0);
  study.covariances.Insert(z1, z2, 0.0);
  study.covariances.Insert(z2, z2, 0.0);
  study.genes["ZERO"] = {z1, z2};
  study.genes["NONE"] = {};
  return study;
}

SeqMetaStudy Input(const Study& study) {
  SeqMetaStudy input;
  input.object_name = "obj";
  input.n = 77;
  input.rescale = 1.5;
  input.sigma_sq = 2.0;
  input.genes = &study.genes;
  input.snp_info = &study.snp_info;
  input.covariances = &study.covariances;
  input.chr_style = ChromosomeStyle::kChr;
  return input;
}

// What a write printed and left.
struct Written {
  SeqMetaWrite result = SeqMetaWrite::kWritten;
  std::string printed;
  bool exists = false;
  std::string bytes;
};

Written Write(const SeqMetaStudy& input, const std::string& file, int threads) {
  Written written;
  Executor executor(threads);
  CaptureStdout capture;
  written.result = WriteSeqMetaFile(input, executor, file);
  written.printed = capture.Text();
  written.exists = std::filesystem::exists(file);
  if (std::filesystem::is_regular_file(file)) written.bytes = ReadFile(file);
  return written;
}

// The whole tree built, then written.
std::string WholeTreeBytes(const SeqMetaStudy& input, const std::string& file) {
  RDataTree tree;
  Executor executor(1);
  EXPECT_TRUE(ConstructSeqMetaTree(input, executor, &tree));
  EXPECT_TRUE(PrintToSeqMeta(tree.root, file));
  return ReadFile(file);
}

// The symbols named in one gene ("scores", "names", "i", ...) are referred
// to across genes and units exactly as in the whole tree.
TEST(SeqMetaWriterTest, GeneByGeneFileEqualsTheWholeTreeFile) {
  const Study study = MakeStudy(false);
  const SeqMetaStudy input = Input(study);
  ScratchDir dir;
  const std::string expected = WholeTreeBytes(input, dir.File("tree.RData"));
  for (int threads : {1, 2}) {
    const Written written = Write(input, dir.File("genes.RData"), threads);
    EXPECT_EQ(SeqMetaWrite::kWritten, written.result) << threads;
    EXPECT_EQ("", written.printed) << threads;
    EXPECT_TRUE(expected == written.bytes) << threads;
  }
}

// A gene that fails in the middle prints what the whole-tree build prints,
// and no file is left, on any thread count.
TEST(SeqMetaWriterTest, FailingGenePrintsItsCauseAndLeavesNoFile) {
  const Study study = MakeStudy(true);
  const SeqMetaStudy input = Input(study);
  std::string build_printed;
  {
    RDataTree tree;
    Executor executor(1);
    CaptureStdout capture;
    EXPECT_FALSE(ConstructSeqMetaTree(input, executor, &tree));
    build_printed = capture.Text();
  }
  EXPECT_EQ(
      "ERROR: Unable to construct covariance matrix for SeqMeta. Couldn't "
      "find covariance for Positions (chr2:4255, chr2:4250).\n"
      "ERROR in generating seqMeta output for gene G17'. Aborting.\n",
      build_printed);
  ScratchDir dir;
  for (int threads : {1, 2}) {
    const Written written = Write(input, dir.File("f.RData"), threads);
    EXPECT_EQ(SeqMetaWrite::kBuildFailed, written.result) << threads;
    EXPECT_EQ(build_printed, written.printed) << threads;
    EXPECT_FALSE(written.exists) << threads;
  }
}

TEST(SeqMetaWriterTest, GeneWhoseCovariancesCannotBeLoadedLeavesNoFile) {
  const Study study = MakeStudy(false);
  const FailingCovarianceSource source;
  SeqMetaStudy input = Input(study);
  input.gene_covariances = &source;
  ScratchDir dir;
  for (int threads : {1, 2}) {
    const Written written = Write(input, dir.File("f.RData"), threads);
    EXPECT_EQ(SeqMetaWrite::kBuildFailed, written.result) << threads;
    EXPECT_EQ("ERROR reading G00 again.\n", written.printed) << threads;
    EXPECT_FALSE(written.exists) << threads;
  }
}

// A file that cannot be opened is reported only once every gene is built,
// as when the whole tree was built first: a failing gene is reported
// instead.
TEST(SeqMetaWriterTest, UnopenedFileIsReportedAfterTheBuild) {
  ScratchDir dir;
  const std::string file = dir.File("missing/f.RData");
  const Study good = MakeStudy(false);
  const Written unopened = Write(Input(good), file, 2);
  EXPECT_EQ(SeqMetaWrite::kWriteFailed, unopened.result);
  EXPECT_EQ("ERROR in trying to write file '" + file +
                "': Unable to open file. Make sure directory exists.\n",
            unopened.printed);
  const Study bad = MakeStudy(true);
  const Written failed = Write(Input(bad), file, 2);
  EXPECT_EQ(SeqMetaWrite::kBuildFailed, failed.result);
  EXPECT_EQ(0u, failed.printed.find("ERROR: Unable to construct covariance"));
  EXPECT_EQ(std::string::npos, failed.printed.find("Unable to open file"));
}

// A device is written to, never removed; a failed write is reported after
// the build.
TEST(SeqMetaWriterTest, FullDeviceIsAWriteFailure) {
  const Study good = MakeStudy(false);
  const Written full = Write(Input(good), "/dev/full", 2);
  EXPECT_EQ(SeqMetaWrite::kWriteFailed, full.result);
  EXPECT_EQ(
      "ERROR in trying to write file '/dev/full': Unable to write to file. "
      "Aborting.\n",
      full.printed);
  const Study bad = MakeStudy(true);
  const Written failed = Write(Input(bad), "/dev/full", 1);
  EXPECT_EQ(SeqMetaWrite::kBuildFailed, failed.result);
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

}  // namespace
}  // namespace corvane
