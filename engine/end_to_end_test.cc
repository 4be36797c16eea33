// Runs corvane.exe on every case under testdata/e2e/ and compares the exit
// status, standard output and every file written with what the case expects.
//
// A case is a folder holding:
//   input/     files copied into a fresh scratch directory before the run
//   args.txt   the command-line arguments, one per line
//   expected/  status (the exit status), stdout.txt, and files/: every file
//              the run leaves in the scratch directory besides the inputs,
//              at the same relative path, byte for byte. A file written
//              BGZF-compressed (.gz, and its tabix index .tbi) is compared
//              decompressed, so expected/ holds its decompressed bytes; a
//              file by such a name that is not BGZF fails the comparison.
// Every case runs twice, with --threads 1 and --threads 2 appended to its
// arguments: what a run prints and writes never depends on the thread count.
// With CORVANE_REGENERATE_E2E=1 the run's results (on one thread) replace
// expected/ instead (review the differences before committing them).

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using corvane_testing::ReadBgzfFile;
using corvane_testing::ReadFile;
using corvane_testing::RunCorvane;
using corvane_testing::ScratchDir;
using corvane_testing::SourcePath;
using corvane_testing::WriteFile;

bool IsBgzfName(const fs::path& path) {
  return path.extension() == ".gz" || path.extension() == ".tbi";
}

// Relative path of every regular file under `root` to its contents; with
// `decompress`, BGZF files (by their name) to their decompressed contents.
std::map<std::string, std::string> FilesUnder(const fs::path& root,
                                              bool decompress) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string& contents = files[fs::relative(entry.path(), root).string()];
    if (!decompress || !IsBgzfName(entry.path())) {
      contents = ReadFile(entry.path().string());
    } else if (!ReadBgzfFile(entry.path().string(), &contents)) {
      contents = "(not a BGZF file)";
    }
  }
  return files;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(SourcePath("testdata/e2e"))) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct Case {
  std::string name;
  int threads = 1;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const std::string& name : CaseNames()) {
    for (int threads : {1, 2}) cases.push_back({name, threads});
  }
  return cases;
}

class EndToEndTest : public testing::TestWithParam<Case> {};

TEST_P(EndToEndTest, MatchesExpectedOutputAndFiles) {
  const fs::path case_dir = SourcePath("testdata/e2e/" + GetParam().name);
  ScratchDir scratch;
  const std::map<std::string, std::string> inputs =
      FilesUnder(case_dir / "input", /*decompress=*/false);
  for (const auto& input : inputs) {
    WriteFile(scratch.File(input.first), input.second);
  }
  std::vector<std::string> args =
      Lines(ReadFile((case_dir / "args.txt").string()));
  args.push_back("--threads");
  args.push_back(std::to_string(GetParam().threads));
  const corvane_testing::RunResult result = RunCorvane(scratch.path(), args);

  std::map<std::string, std::string> written =
      FilesUnder(scratch.path(), /*decompress=*/true);
  for (const auto& input : inputs) {
    // Inputs left unchanged are not outputs.
    auto found = written.find(input.first);
    if (found != written.end() && found->second == input.second) {
      written.erase(found);
    }
  }

  const fs::path expected = case_dir / "expected";
  if (std::getenv("CORVANE_REGENERATE_E2E") != nullptr) {
    if (GetParam().threads != 1) GTEST_SKIP() << "regenerated on one thread";
    fs::remove_all(expected);
    WriteFile((expected / "status").string(),
              std::to_string(result.exit_status) + "\n");
    WriteFile((expected / "stdout.txt").string(), result.output);
    for (const auto& file : written) {
      WriteFile((expected / "files" / file.first).string(), file.second);
    }
    GTEST_SKIP() << "regenerated " << expected;
  }

  EXPECT_EQ(ReadFile((expected / "status").string()),
            std::to_string(result.exit_status) + "\n");
  EXPECT_EQ(ReadFile((expected / "stdout.txt").string()), result.output);
  EXPECT_EQ("", result.error) << "nothing goes to standard error";
  const std::map<std::string, std::string> want =
      FilesUnder(expected / "files", /*decompress=*/false);
  std::vector<std::string> want_names, written_names;
  for (const auto& file : want) want_names.push_back(file.first);
  for (const auto& file : written) written_names.push_back(file.first);
  EXPECT_EQ(want_names, written_names) << "files written";
  for (const auto& file : want) {
    auto found = written.find(file.first);
    if (found == written.end()) continue;
    EXPECT_TRUE(file.second == found->second)
        << file.first << " differs from the expected bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndToEndTest, testing::ValuesIn(Cases()),
    [](const testing::TestParamInfo<Case>& param_info) {
      std::string name = param_info.param.name;
      std::replace_if(
          name.begin(), name.end(), [](char c) { return !std::isalnum(c); },
          '_');
      return name + "_threads_" + std::to_string(param_info.param.threads);
    });

}  // namespace
}  // namespace corvane
