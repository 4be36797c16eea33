// Runs corvane.exe on the simulated study of the end-to-end fixtures, kept
// once in each format, and on a copy of it made here whose main data files
// name chromosomes the GRCh38 way ("chr1", "chrX"). Each study's outputs
// follow the style of its main data file unless --chr_style says otherwise.

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/chr_names.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using corvane_testing::ChrOutputs;
using corvane_testing::PrefixDataLines;
using corvane_testing::PrefixField;
using corvane_testing::PrefixRDataStrings;
using corvane_testing::ReadFile;
using corvane_testing::RunCorvane;
using corvane_testing::RunResult;
using corvane_testing::ScratchDir;
using corvane_testing::SourcePath;
using corvane_testing::WriteFile;

using Files = std::map<std::string, std::string>;

const char kFixture[] = "testdata/e2e/mass_target_all_formats/input/";

// The decompressed bytes of the gzip file `path`.
std::string Gunzip(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  std::string bytes;
  if (file == nullptr) return bytes;
  char buffer[4096];
  int read = 0;
  while ((read = gzread(file, buffer, sizeof(buffer))) > 0) {
    bytes.append(buffer, static_cast<size_t>(read));
  }
  gzclose(file);
  return bytes;
}

// The fixture's study in every format. The allele file lacks X:3400, so the
// MASS and seqMeta studies list it as without alleles; the group file names
// X:9000, which the RAREMETAL study lacks, so it is listed as dropped.
Files PlainStudies() {
  Files files;
  for (const char* name :
       {"studies.txt", "mass_study.txt", "raremetal_group.txt",
        "raremetal_score.txt", "raremetal_cov.txt", "metaskat_study.MInfo",
        "metaskat_study.MSSD", "alleles.txt"}) {
    files[name] = ReadFile(SourcePath(std::string(kFixture) + name));
  }
  files["seqmeta_study.RData"] =
      Gunzip(SourcePath(std::string(kFixture) + "seqmeta_study.RData"));
  const std::string kX3400 = "X:3400\tC\tA\n";
  std::string& alleles = files["alleles.txt"];
  alleles.erase(alleles.find(kX3400), kX3400.size());
  const std::string kX3400Id = "X:3400:C:A";
  std::string& group = files["raremetal_group.txt"];
  group.insert(group.find(kX3400Id) + kX3400Id.size(), "\tX:9000:A:C");
  return files;
}

// The same studies with chromosomes named "chr1" and "chrX" in every main
// data file; the group and allele files, which a consortium shares, stay
// plain.
Files ChrStudies() {
  Files files = PlainStudies();
  files["mass_study.txt"] = PrefixField(files["mass_study.txt"], '\t', 1);
  files["raremetal_score.txt"] = PrefixDataLines(files["raremetal_score.txt"]);
  std::string cov = PrefixDataLines(files["raremetal_cov.txt"]);
  for (size_t at = 0; (at = cov.find("chr23\t", at)) != std::string::npos;) {
    cov.replace(at, 6, "chrX\t");
  }
  files["raremetal_cov.txt"] = cov;
  files["metaskat_study.MInfo"] =
      PrefixField(files["metaskat_study.MInfo"], ' ', 2);
  files["seqmeta_study.RData"] =
      PrefixRDataStrings(files["seqmeta_study.RData"]);
  return files;
}

struct Conversion {
  RunResult result;
  Files outputs;
};

// Writes `studies` into a fresh directory, converts them to `target` with
// `options` added and keeps what the run printed and wrote.
Conversion Convert(const Files& studies, const std::string& target,
                   const std::vector<std::string>& options = {}) {
  ScratchDir dir;
  for (const auto& file : studies) WriteFile(dir.File(file.first), file.second);
  fs::create_directory(fs::path(dir.path()) / "out");
  std::vector<std::string> args = {"--script", "studies.txt",  "--software",
                                   target,     "--output_dir", "out"};
  args.insert(args.end(), options.begin(), options.end());
  Conversion run;
  run.result = RunCorvane(dir.path(), args);
  for (const auto& entry :
       fs::directory_iterator(fs::path(dir.path()) / "out")) {
    run.outputs[entry.path().filename().string()] =
        ReadFile(entry.path().string());
  }
  return run;
}

// What each target writes for the studies, and a line that only the GRCh38
// names give.
struct Target {
  const char* name;
  const char* file;
  const char* chr_text;
};

const Target kTargets[] = {
    {"RAREMETAL", "raremetal_score_1.txt", "\nchrX\t3000\tG\tT\t"},
    {"RAREMETAL", "raremetal_cov_1.txt", "\nchrX\t3000\t3000\t"},
    {"RAREMETAL", "raremetal_score_2.txt", "\nchrX\t3400\tC\tA\t"},
    {"RAREMETAL", "raremetal_score_3.txt", "\nchrX\t3000\tG\tT\t"},
    {"RAREMETAL", "snps_with_no_allele_info.txt", "chrX:3400\n"},
    {"METASKAT", "meta_skat_3.MInfo", " chrX:3000 "},
    {"METASKAT", "snps_with_no_allele_info_3.txt", "chrX:3400\n"},
    {"METASKAT", "dropped_variants_2.txt", "\nchrX:9000\tGENE_X\t"},
    {"MASS", "dropped_variants.txt", "\nchrX:9000\tGENE_X\t"},
    {"SEQMETA", "seqMeta_1.RData", "chrX:3400"},
};

TEST(ChrStyleTest, EachStudyIsWrittenInTheStyleOfItsInput) {
  for (const char* target : {"RAREMETAL", "METASKAT", "MASS", "SEQMETA"}) {
    const Conversion plain = Convert(PlainStudies(), target);
    ASSERT_EQ(0, plain.result.exit_status) << target << plain.result.output;
    const Conversion chr = Convert(ChrStudies(), target);
    EXPECT_EQ(0, chr.result.exit_status) << target << chr.result.output;
    EXPECT_EQ(plain.result.output, chr.result.output) << target;
    EXPECT_EQ(ChrOutputs(plain.outputs), chr.outputs) << target;
    for (const Target& t : kTargets) {
      if (std::string(t.name) != target) continue;
      ASSERT_EQ(1u, chr.outputs.count(t.file)) << t.file;
      EXPECT_NE(std::string::npos, chr.outputs.at(t.file).find(t.chr_text))
          << t.file;
      EXPECT_EQ(std::string::npos, plain.outputs.at(t.file).find(t.chr_text))
          << t.file;
    }
  }
}

TEST(ChrStyleTest, RunOptionOverridesTheStyleOfEveryStudy) {
  for (const char* target : {"RAREMETAL", "METASKAT", "MASS", "SEQMETA"}) {
    const Conversion plain = Convert(PlainStudies(), target);
    const Conversion chr = Convert(ChrStudies(), target);
    const Conversion to_plain =
        Convert(ChrStudies(), target, {"--chr_style", "plain"});
    EXPECT_EQ(0, to_plain.result.exit_status) << to_plain.result.output;
    EXPECT_EQ(plain.result.output, to_plain.result.output) << target;
    EXPECT_EQ(plain.outputs, to_plain.outputs) << target;
    const Conversion to_chr =
        Convert(PlainStudies(), target, {"--chr_style", "chr"});
    EXPECT_EQ(0, to_chr.result.exit_status) << to_chr.result.output;
    EXPECT_EQ(chr.result.output, to_chr.result.output) << target;
    EXPECT_EQ(chr.outputs, to_chr.outputs) << target;
    const Conversion as_input =
        Convert(ChrStudies(), target, {"--chr_style", "as_input"});
    EXPECT_EQ(chr.outputs, as_input.outputs) << target;
  }
}

TEST(ChrStyleTest, UnknownStyleIsAnError) {
  for (const char* value : {"CHR", "", "ucsc"}) {
    const Conversion run =
        Convert(PlainStudies(), "MASS", {"--chr_style", value});
    EXPECT_EQ(255, run.result.exit_status);
    EXPECT_EQ(std::string("\n\nERROR Reading Command: Unable to parse "
                          "chromosome style '") +
                  value +
                  "': expected as_input, plain or chr\nExpected usage:\n\t"
                  "corvane.exe --script SCRIPT_FILE --software [MASS | "
                  "RAREMETAL | seqMeta | MetaSKAT] [--version NUM] "
                  "[--output_dir PATH_TO_DIR] [--threads N] [--bgzip] "
                  "[--chr_style STYLE]\n",
              run.result.output);
    EXPECT_TRUE(run.outputs.empty());
  }
}

}  // namespace
}  // namespace corvane
