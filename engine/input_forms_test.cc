// Runs corvane.exe on the real RAREMETAL study written by RareMetalWorker
// (kept beside the source tree) and on variants of it made here: compressed
// with gzip or BGZF. Each variant must convert exactly as the plain files.

#include <htslib/bgzf.h>
#include <zlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using corvane_testing::ReadFile;
using corvane_testing::RunCorvane;
using corvane_testing::RunResult;
using corvane_testing::ScratchDir;
using corvane_testing::WriteFile;

const char kGroup[] = "group.txt";
const char kScore[] = "study2.QT1.singlevar.score.txt";
const char kCov[] = "study2.QT1.singlevar.cov.txt";

std::string RealFile(const std::string& name) {
  return ReadFile(std::string(CORVANE_SOURCE_DIR) +
                  "/../shared/realdata/raremetal/" + name);
}

// Every line of `text` except those containing one of `drop`.
std::string WithoutLines(const std::string& text,
                         const std::vector<std::string>& drop) {
  std::string kept;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(begin, end - begin);
    bool keep = true;
    for (const std::string& d : drop) keep = keep && line.find(d) == std::string::npos;
    if (keep) kept += line;
    begin = end;
  }
  return kept;
}

enum class Form { kPlain, kGzip, kBgzf };

void WriteForm(const std::string& path, const std::string& text, Form form) {
  if (form == Form::kPlain) {
    WriteFile(path, text);
  } else if (form == Form::kGzip) {
    gzFile file = gzopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    gzwrite(file, text.data(), static_cast<unsigned>(text.size()));
    gzclose(file);
  } else {
    BGZF* file = bgzf_open(path.c_str(), "w");
    ASSERT_NE(nullptr, file);
    ASSERT_EQ(static_cast<ssize_t>(text.size()),
              bgzf_write(file, text.data(), text.size()));
    bgzf_close(file);
  }
}

// The real study's three files, by name.
std::map<std::string, std::string> RealStudy() {
  return {{kGroup, RealFile(kGroup)},
          {kScore, RealFile(kScore)},
          {kCov, RealFile(kCov)}};
}

// The real study without what stops today's conversions: the monomorphic
// row whose statistics are NA, and the group file's variants the study
// lacks (with the genes they leave empty).
std::map<std::string, std::string> UsableRealStudy() {
  std::map<std::string, std::string> study = RealStudy();
  study[kScore] = WithoutLines(study[kScore], {"\t2500\t"});
  study[kGroup] = WithoutLines(study[kGroup], {"GENE_D"});
  const std::string kAbsent = "\t2:900:G:T";
  study[kGroup].erase(study[kGroup].find(kAbsent), kAbsent.size());
  return study;
}

struct Conversion {
  RunResult result;
  std::map<std::string, std::string> outputs;
};

// Writes `study` in `form` into a fresh directory, converts it to `target`
// and keeps what the run printed and wrote.
Conversion Convert(const std::map<std::string, std::string>& study, Form form,
            const std::string& target) {
  ScratchDir dir;
  for (const auto& file : study) {
    WriteForm(dir.File(file.first), file.second, form);
  }
  WriteFile(dir.File("script.txt"),
            std::string("SOFTWARE=RAREMETAL\nVERSION=4.14.1\nFILE_GROUP=") +
                kGroup + "\nFILE_SCORE=" + kScore + "\nFILE_COV=" + kCov +
                "\n");
  fs::create_directory(fs::path(dir.path()) / "out");
  Conversion run;
  run.result = RunCorvane(dir.path(), {"--software", target, "--script",
                                       "script.txt", "--output_dir", "out"});
  const fs::path out = fs::path(dir.path()) / "out";
  if (fs::exists(out)) {
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
      if (entry.is_regular_file()) {
        run.outputs[entry.path().filename().string()] =
            ReadFile(entry.path().string());
      }
    }
  }
  return run;
}

TEST(InputFormsTest, CompressedRealStudyConvertsAsThePlainOne) {
  for (const std::string target : {"MASS", "METASKAT", "SEQMETA"}) {
    const Conversion plain = Convert(UsableRealStudy(), Form::kPlain, target);
    ASSERT_EQ(0, plain.result.exit_status) << target << plain.result.output;
    ASSERT_FALSE(plain.outputs.empty());
    for (Form form : {Form::kGzip, Form::kBgzf}) {
      const Conversion packed = Convert(UsableRealStudy(), form, target);
      EXPECT_EQ(plain.result.exit_status, packed.result.exit_status);
      EXPECT_EQ(plain.result.output, packed.result.output) << target;
      EXPECT_EQ(plain.outputs, packed.outputs) << target;
      EXPECT_EQ("", packed.result.error);
    }
  }
}

TEST(InputFormsTest, CompressedRealStudyStopsWhereThePlainOneStops) {
  const Conversion plain = Convert(RealStudy(), Form::kPlain, "MASS");
  EXPECT_NE(0, plain.result.exit_status);
  for (Form form : {Form::kGzip, Form::kBgzf}) {
    const Conversion packed = Convert(RealStudy(), form, "MASS");
    EXPECT_EQ(plain.result.exit_status, packed.result.exit_status);
    EXPECT_EQ(plain.result.output, packed.result.output);
  }
}

TEST(InputFormsTest, TruncatedGzipFileIsAnErrorNamingFileAndLine) {
  std::map<std::string, std::string> study = UsableRealStudy();
  ScratchDir packer;
  WriteForm(packer.File("cov"), study[kCov], Form::kGzip);
  const std::string bytes = ReadFile(packer.File("cov"));
  // Cut the covariance file inside its data.
  study[kCov] = bytes.substr(0, bytes.size() - 40);
  ScratchDir dir;
  for (const auto& file : study) {
    if (file.first == kCov) {
      WriteFile(dir.File(file.first), file.second);
    } else {
      WriteForm(dir.File(file.first), file.second, Form::kPlain);
    }
  }
  WriteFile(dir.File("script.txt"),
            std::string("SOFTWARE=RAREMETAL\nVERSION=4.14.1\nFILE_GROUP=") +
                kGroup + "\nFILE_SCORE=" + kScore + "\nFILE_COV=" + kCov +
                "\n");
  const RunResult result = RunCorvane(
      dir.path(), {"--software", "MASS", "--script", "script.txt"});
  EXPECT_NE(0, result.exit_status);
  EXPECT_NE(std::string::npos,
            result.output.find(
                "ERROR in getting info from RareMetal Covariance file: Unable "
                "to read covariance file '" + std::string(kCov) +
                "'. Aborted with error:\nERROR in CsvUtils::ReadCsv. Unable "
                "to read file '" + std::string(kCov) + "' beyond line "))
      << result.output;
  EXPECT_NE(std::string::npos,
            result.output.find(": its compressed data is truncated or "
                               "corrupt.\n"))
      << result.output;
  EXPECT_EQ("", result.error);
}

}  // namespace
}  // namespace corvane
