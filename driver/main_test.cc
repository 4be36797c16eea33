// End-to-end runs of corvane.exe: what it prints, its exit status, and that a
// run refused during setup or script reading leaves no file behind.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "driver/script_file.h"
#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_testing::RunCorvane;
using corvane_testing::RunResult;
using corvane_testing::ScratchDir;
using corvane_testing::WriteFile;

// RunCases compares a run's whole output, so this text must match what the program prints byte for
// byte, tabs and final newline included.
const char kUsage[] =
    "Expected usage:\n\tcorvane.exe --script SCRIPT_FILE --software [MASS | "
    "RAREMETAL | seqMeta | MetaSKAT] [--version NUM] [--output_dir "
    "PATH_TO_DIR] [--threads N] [--bgzip] [--chr_style STYLE]\n";

// Mirrors what PrintScriptFile prints. The address comes from the program's own constant, so the
// expectation still holds in a build that defines CORVANE_DOC_URL differently. The leading newline
// leaves a blank line after the error, which ends its own line.
std::string Documentation() {
  return "\nSee documentation at:\n\t" + std::string(kScriptDocumentationUrl) +
         "\nfor proper format of script file.\n";
}

// Lists the top level only and includes directories, so an output directory created too early
// would show up. A set makes the comparison independent of the order in which the directory is
// read.
std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

struct Case {
  const char* what;
  std::vector<std::string> args;
  // Null and "" differ: null leaves the directory without a script, while "" creates an empty one,
  // which is a valid script with no blocks.
  const char* script;  // written to s.txt when not null
  // On POSIX only the low eight bits of an exit status survive, so a status of -1 arrives here as
  // 255.
  int exit_status;
  std::string output;
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Each case gets its own directory, so files left by one run cannot appear in the listing of
    // the next.
    ScratchDir dir;
    std::set<std::string> files_before;
    if (c.script != nullptr) {
      WriteFile(dir.File("s.txt"), c.script);
      files_before.insert("s.txt");
    }
    const RunResult result = RunCorvane(dir.path(), c.args);
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the label tells
    // which one failed.
    EXPECT_EQ(c.exit_status, result.exit_status) << c.what;
    EXPECT_EQ(c.output, result.output) << c.what;
    // Errors and warnings are expected on standard output with the rest, so the error stream must
    // stay empty.
    EXPECT_EQ("", result.error) << c.what;
    // Nothing is written before the blocks run.
    EXPECT_EQ(files_before, FilesIn(dir.path())) << c.what;
  }
}

// Two cases carry a well-formed script, so the error can only come from the arguments. The last
// one shows that "--out" is not taken as a short form of "--output_dir".
TEST(MainTest, CommandLineErrorsPrintUsageAndExit255) {
  RunCases({
      {"no arguments", {}, nullptr, 255,
       "\nERROR: You must specify the target software.\n" +
           std::string(kUsage)},
      {"no script", {"--software", "MASS"}, nullptr, 255,
       "\nERROR: You must specify a script file.\n" + std::string(kUsage)},
      {"unknown format",
       {"--script", "s.txt", "--software", "Meta_SKAT"},
       "SOFTWARE=MASS\nFILE=m.txt\n",
       255,
       "\n\nERROR Reading Command: After '--software' argument, expected one "
       "of the valid softwares:\nMASS, RareMetal, seqMeta, or MetaSKAT.\n" +
           std::string(kUsage)},
      {"missing version value",
       {"--script", "s.txt", "--software", "MASS", "--version"},
       "SOFTWARE=MASS\nFILE=m.txt\n",
       255,
       "\n\nERROR Reading Command: Expected argument after '--version'.\n" +
           std::string(kUsage)},
      {"unknown argument",
       {"--script", "s.txt", "--software", "MASS", "--out", "x"},
       "",
       255,
       "\n\nERROR Reading Command: unrecognized argument: --out\n" +
           std::string(kUsage)},
  });
}

// Pins both sides of the RAREMETAL floor: 4.13 is refused and 4.13.5 accepted, so a missing third
// part ranks below 5. A version given explicitly must also silence the default warning.
TEST(MainTest, TargetVersionDefaultsAndFloors) {
  const std::string kDefault =
      "\n\nWARNING: No output version specified. Printing output format "
      "consistent with ";
  // A script without blocks converts nothing and ends with an empty summary.
  const std::string kEmptySummary = "\n\nDONE! Converted:\n\n";
  // kEmptySummary is all that RunBlocks prints when there are no blocks. The extra newline in
  // front of it in the successful cases is printed before RunBlocks starts.
  RunCases({
      {"RAREMETAL 4.13",
       {"--script", "s.txt", "--software", "RAREMETAL", "--version", "4.13"},
       "",
       255,
       "\n\nERROR: Corvane does not support conversion to versions of "
       "RareMetal older than 4.13.5. Aborting.\n"},
      {"RAREMETAL 4.13.5",
       {"--script", "s.txt", "--software", "RAREMETAL", "--version", "4.13.5"},
       "",
       0,
       "\n" + kEmptySummary},
      {"MASS 6.9",
       {"--script", "s.txt", "--software", "MASS", "--version", "6.9"},
       "",
       255,
       "\n\nERROR: Corvane does not support conversion to versions of MASS "
       "older than 7.0. Aborting.\n"},
      {"MASS default", {"--script", "s.txt", "--software", "MASS"}, "", 0,
       kDefault + "MASS version 7.0\n" + kEmptySummary},
      {"MetaSKAT default", {"--script", "s.txt", "--software", "MetaSKAT"},
       "", 0, kDefault + "MetaSKAT version 0.40\n" + kEmptySummary},
      {"RAREMETAL default", {"--script", "s.txt", "--software", "RareMetal"},
       "", 0, kDefault + "RareMetal version 4.13.5\n" + kEmptySummary},
      {"seqMeta default", {"--script", "s.txt", "--software", "seqMeta"}, "",
       0, kDefault + "seqMeta version 1.5\n" + kEmptySummary},
  });
}

TEST(MainTest, ScriptErrorsPointToDocumentationAndExit255) {
  // The explicit version keeps the default warning out of the expected text. MetaSKAT as target
  // makes ALLELE_FILE mandatory for MASS, which the incomplete block relies on.
  const std::vector<std::string> kToMetaSkat = {
      "--script", "s.txt", "--software", "MetaSKAT", "--version", "0.40",
      "--output_dir", "out"};
  RunCases({
      {"unopenable script", kToMetaSkat, nullptr, 255,
       "\nERROR: Unable to open script file 's.txt'. Aborting.\n" +
           Documentation()},
      {"unknown key", kToMetaSkat,
       "SOFTWARE=RAREMETAL\n\nFILES=x.txt\n", 255,
       "\nERROR in reading line 3 of Software block 1 of script file: Unable "
       "to parse line: 'FILES=x.txt'Aborting.\n" +
           Documentation()},
      {"old MASS input", kToMetaSkat,
       "SOFTWARE=MASS\nFILE=m.txt\nALLELE_FILE=a.txt\nVERSION=6.5\n", 255,
       "\n\nERROR: MASS Versions earlier than 7.0 are not supported.\nERROR "
       "on line 4 of Software block 1 of script file: Version 6.5 is not "
       "supported. Aborting.\n" +
           Documentation()},
      {"incomplete block", kToMetaSkat,
       "SOFTWARE=MASS\nFILE=m.txt\nSOFTWARE=seqMeta\n", 255,
       "\nERROR: Missing 'ALLELE_FILE' in Mass block, which is mandatory "
       "when converting MASS to RareMetal or MetaSKAT.\n\nERROR in reading "
       "line 3 of Software block 2 of script file: Encountered new "
       "'SOFTWARE' tag, but not enough information was provided in the "
       "previous block. Aborting.\n" +
           Documentation()},
      {"setting before any block", kToMetaSkat, "FILE=m.txt\n", 255,
       "\nERROR in reading line 1 of Software block 0 of script file: Found "
       "'FILE=m.txt' before any 'SOFTWARE' line; every setting must follow "
       "the SOFTWARE line of its block. Aborting.\n" +
           Documentation()},
  });
}

}  // namespace
}  // namespace corvane
