// Converts one study along every ordered pair of formats (and back again)
// with corvane.exe, reads every output with Corvane's own readers, and checks
// that scores, allele frequencies and per-gene covariances carry exactly the
// scaling each conversion prescribes: whatever the rescaling constant and the
// residual variance, a score over the square root of its variance and the
// correlation of two scores are the same in every output.
//
// The study is the bundled example (examples/): MASS, RAREMETAL (newer
// layout), MetaSKAT and seqMeta (residual standard deviation about 1.3),
// plus the same RAREMETAL study in the older layout, whose statistics carry a
// residual factor of 2.

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/string_utils.h"
#include "engine/study_inputs.h"
#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_testing::CaptureStdout;
using corvane_testing::ReadFile;
using corvane_testing::RunCorvane;
using corvane_testing::ScratchDir;
using corvane_testing::SourcePath;
using corvane_testing::WriteFile;

enum Format { kMass, kRareMetal, kRareMetalOld, kMetaSkat, kSeqMeta };

const char* Name(Format format) {
  switch (format) {
    case kMass:
      return "MASS";
    case kRareMetal:
      return "RAREMETAL";
    case kRareMetalOld:
      return "RAREMETAL_OLD";
    case kMetaSkat:
      return "MetaSKAT";
    case kSeqMeta:
      return "seqMeta";
  }
  return "";
}

// The script block that reads a study of `format` whose files are named
// after `stem`.
std::string Block(Format format, const std::string& stem, double rescale) {
  std::string block;
  switch (format) {
    case kMass:
      block = "SOFTWARE=MASS\nFILE=" + stem + ".txt\nALLELE_FILE=alleles.txt\n";
      break;
    case kRareMetal:
      block = "SOFTWARE=RAREMETAL\nVERSION=4.13.5\nFILE_GROUP=group.txt\n"
              "FILE_SCORE=" + stem + "_score.txt\nFILE_COV=" + stem +
              "_cov.txt\n";
      break;
    case kRareMetalOld:
      block = "SOFTWARE=RAREMETAL\nFILE_GROUP=group.txt\nFILE_SCORE=" + stem +
              "_score.txt\nFILE_COV=" + stem + "_cov.txt\n";
      break;
    case kMetaSkat:
      block = "SOFTWARE=MetaSKAT\nFILE_MINFO=" + stem +
              ".MInfo\nFILE_MSSD=" + stem + ".MSSD\n";
      break;
    case kSeqMeta:
      block = "SOFTWARE=seqMeta\nFILE_RDATA=" + stem +
              ".RData\nALLELE_FILE=alleles.txt\n";
      break;
  }
  return block + "RESCALE=" + string_utils::StringUtils::Itoa(rescale) + "\n";
}

// Output names of a conversion to `format`, stem-based.
std::string Outputs(Format format, const std::string& stem) {
  switch (format) {
    case kMass:
      return "MASS_OUT_FILE=" + stem + ".txt\n";
    case kRareMetal:
    case kRareMetalOld:
      return "SCORE_OUT_FILE=" + stem + "_score.txt\nCOV_OUT_FILE=" + stem +
             "_cov.txt\n";
    case kMetaSkat:
      return "MINFO_OUT_FILE=" + stem + ".MInfo\nMSSD_OUT_FILE=" + stem +
             ".MSSD\n";
    case kSeqMeta:
      return "RDATA_OUT_FILE=" + stem + ".RData\n";
  }
  return "";
}

// A study as every output must agree on it: scores and covariances divided
// by the study's residual variance (1 except for seqMeta, whose statistics
// carry sey squared), and the variants' allele frequencies.
struct Normalized {
  GeneMap genes;
  std::map<Position, double> score;
  std::map<Position, double> maf;
  std::map<Position, double> variance;
  CovarianceMap covariances;  // every pair of variants sharing a gene
  std::map<Position, double> sqrt_v;  // RAREMETAL only
};

bool Load(Format format, const std::string& dir, const std::string& stem,
          Normalized* out) {
  Study study;
  FileInfo file;
  CaptureStdout quiet;
  bool ok = false;
  switch (format) {
    case kMass:
      file.name = dir + "/" + stem + ".txt";
      ok = ReadMassStudy(file, "", CovarianceReading::kWhole, &study);
      break;
    case kRareMetal:
    case kRareMetalOld: {
      RareMetalInput input;
      input.is_new_version = format == kRareMetal;
      input.group_file.name = dir + "/group.txt";
      input.score_file.name = dir + "/" + stem + "_score.txt";
      input.cov_file.name = dir + "/" + stem + "_cov.txt";
      ok = ReadRareMetalStudy(input, /*rescale_records=*/true,
                              RareMetalInputMessages(),
                              CovarianceReading::kWhole, &study);
      break;
    }
    case kMetaSkat:
      file.name = dir + "/" + stem + ".MInfo";
      file.delimiter = " ";
      ok = ReadMetaSkatStudy(file, dir + "/" + stem + ".MSSD",
                             CovarianceReading::kWhole, &study);
      break;
    case kSeqMeta: {
      double sey = 0;
      ok = ReadSeqMetaStudy({dir + "/" + stem + ".RData", ""}, &study, &sey);
      break;
    }
  }
  if (!ok) {
    ADD_FAILURE() << "cannot read " << stem << ":\n" << quiet.Text();
    return false;
  }
  // RAREMETAL records come back already divided by the residual variance;
  // seqMeta statistics carry sey squared.
  const double d = format == kSeqMeta ? study.sigma_sq : 1.0;
  out->genes = study.genes;
  for (const auto& record : study.snp_info) {
    out->score[record.first] = record.second.score / d;
    out->maf[record.first] = record.second.maf;
    if (record.second.sqrt_v >= 0) out->sqrt_v[record.first] = record.second.sqrt_v;
  }
  for (const auto& gene : study.genes) {
    for (const Position& a : gene.second) {
      for (const Position& b : gene.second) {
        double value = 0;
        if (!LookupCovariance(a, b, study.covariances, &value)) {
          ADD_FAILURE() << stem << ": no covariance for " << PrintPosition(a)
                        << ", " << PrintPosition(b);
          return false;
        }
        out->covariances[{a, b}] = value / d;
        if (a == b) out->variance[a] = value / d;
      }
    }
  }
  return true;
}

// Six significant digits survive every text format; floats keep seven.
void ExpectClose(double want, double got, const std::string& what) {
  EXPECT_NEAR(want, got, 2e-5 * std::fabs(want) + 1e-7) << what;
}

// Checks that `got` holds `want` scaled by 1/rescale (scores) and
// 1/rescale^2 (covariances), and so the same unit-free statistics.
void ExpectSameStudy(const Normalized& want, const Normalized& got,
                     double rescale, const std::string& what) {
  EXPECT_EQ(want.genes, got.genes) << what;
  for (const auto& entry : want.score) {
    const Position& p = entry.first;
    const std::string where = what + " at " + PrintPosition(p);
    ASSERT_TRUE(got.score.count(p)) << where;
    ExpectClose(entry.second / rescale, got.score.at(p), where + " score");
    ExpectClose(want.maf.at(p), got.maf.at(p), where + " maf");
    ExpectClose(want.variance.at(p) / (rescale * rescale), got.variance.at(p),
                where + " variance");
    ExpectClose(entry.second / std::sqrt(want.variance.at(p)),
                got.score.at(p) / std::sqrt(got.variance.at(p)),
                where + " score over its standard deviation");
    if (got.sqrt_v.count(p)) {
      ExpectClose(got.variance.at(p), got.sqrt_v.at(p) * got.sqrt_v.at(p),
                  where + " SQRT_V_STAT squared");
    }
  }
  for (const auto& entry : want.covariances) {
    const Position& a = entry.first.first;
    const Position& b = entry.first.second;
    const std::string where =
        what + " at " + PrintPosition(a) + ", " + PrintPosition(b);
    ASSERT_TRUE(got.covariances.count(entry.first)) << where;
    ExpectClose(entry.second / (rescale * rescale),
                got.covariances.at(entry.first), where + " covariance");
    ExpectClose(
        entry.second / std::sqrt(want.variance.at(a) * want.variance.at(b)),
        got.covariances.at(entry.first) /
            std::sqrt(got.variance.at(a) * got.variance.at(b)),
        where + " correlation");
  }
}

class FormatMatrixTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string examples = SourcePath("examples/");
    const std::string old_layout = SourcePath(
        "testdata/e2e/mass_target_older_raremetal_rescaled/input/");
    Copy(examples + "alleles.txt", "alleles.txt");
    Copy(examples + "raremetal_group.txt", "group.txt");
    Copy(examples + "mass_study.txt", "src_MASS.txt");
    Copy(examples + "raremetal_score.txt", "src_RAREMETAL_score.txt");
    Copy(examples + "raremetal_cov.txt", "src_RAREMETAL_cov.txt");
    Copy(old_layout + "raremetal_score_old.txt",
         "src_RAREMETAL_OLD_score.txt");
    Copy(examples + "raremetal_cov.txt", "src_RAREMETAL_OLD_cov.txt");
    Copy(examples + "metaskat_study.MInfo", "src_MetaSKAT.MInfo");
    Copy(examples + "metaskat_study.MSSD", "src_MetaSKAT.MSSD");
    Copy(examples + "seqmeta_study.RData", "src_seqMeta.RData");
  }

  void Copy(const std::string& from, const std::string& to) {
    WriteFile(dir_.File(to), ReadFile(from));
  }

  // Converts the study `from_stem` of format `from` into `to_stem` of format
  // `to`; returns false (after a test failure) when the run fails.
  bool Convert(Format from, const std::string& from_stem, Format to,
               const std::string& to_stem, double rescale) {
    const std::string script = to_stem + ".script";
    WriteFile(dir_.File(script),
              Block(from, from_stem, rescale) + Outputs(to, to_stem));
    const std::string target = to == kRareMetalOld ? "RAREMETAL" : Name(to);
    const corvane_testing::RunResult result =
        RunCorvane(dir_.path(), {"--script", script, "--software", target});
    EXPECT_EQ(0, result.exit_status) << from_stem << " -> " << to_stem << "\n"
                                     << result.output;
    return result.exit_status == 0;
  }

  // The reference study: the MASS example, in its own units.
  Normalized Reference() {
    Normalized reference;
    Load(kMass, dir_.path(), "src_MASS", &reference);
    return reference;
  }

  ScratchDir dir_;
  std::vector<std::string> seqmeta_outputs_;
};

TEST_F(FormatMatrixTest, EveryPairAgreesWithTheScalingItPrescribes) {
  const Normalized reference = Reference();
  const Format kSources[] = {kMass, kRareMetal, kRareMetalOld, kMetaSkat,
                             kSeqMeta};
  const Format kTargets[] = {kMass, kRareMetal, kMetaSkat, kSeqMeta};
  int conversions = 0;
  for (Format from : kSources) {
    // Every source reads as the reference study.
    Normalized source;
    ASSERT_TRUE(Load(from, dir_.path(), std::string("src_") + Name(from),
                     &source));
    ExpectSameStudy(reference, source, 1.0, std::string("source ") + Name(from));
    for (Format to : kTargets) {
      const bool same_format =
          from == to || (from == kRareMetalOld && to == kRareMetal);
      if (same_format) continue;
      // Odd pairs use a rescaling constant other than 1.
      const double rescale = (conversions % 2 == 1) ? 2.0 : 1.0;
      ++conversions;
      const std::string stem =
          std::string("out_") + Name(from) + "_to_" + Name(to);
      if (!Convert(from, std::string("src_") + Name(from), to, stem,
                   rescale)) {
        continue;
      }
      if (to == kSeqMeta) seqmeta_outputs_.push_back(stem);
      Normalized converted;
      if (!Load(to, dir_.path(), stem, &converted)) continue;
      ExpectSameStudy(reference, converted, rescale, stem);

      // And back again, unscaled: the round trip gives back the source.
      const std::string back = stem + "_back";
      if (!Convert(to, stem, from, back, 1.0)) continue;
      if (from == kSeqMeta) seqmeta_outputs_.push_back(back);
      Normalized returned;
      if (!Load(from == kRareMetalOld ? kRareMetal : from, dir_.path(), back,
                &returned)) {
        continue;
      }
      ExpectSameStudy(reference, returned, rescale, back);
    }
  }
  EXPECT_EQ(15, conversions);  // the 12 pairs, and the older layout to 3

  // R itself must load every seqMeta file written and find valid matrices.
  if (std::system("Rscript --version >/dev/null 2>&1") != 0) {
    if (std::getenv("CI") != nullptr) FAIL() << "Rscript is missing";
    GTEST_SKIP() << "Rscript is not installed";
  }
  for (const std::string& stem : seqmeta_outputs_) {
    const std::string command =
        "cd '" + dir_.path() + "' && Rscript '" +
        SourcePath("testdata/seqmeta/check_study.R") + "' '" +
        SourcePath("testdata/seqmeta") + "' '" + stem + ".RData' '" + stem +
        "' >/dev/null 2>" + stem + ".Rerr";
    EXPECT_EQ(0, std::system(command.c_str()))
        << stem << ": " << ReadFile(dir_.File(stem + ".Rerr"));
  }
  EXPECT_EQ(7u, seqmeta_outputs_.size());  // 4 conversions, 3 returns
}

}  // namespace
}  // namespace corvane
