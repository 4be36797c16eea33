/*
 * Table-driven tests of the command line and the version rules. Each test walks an array of cases,
 * calls one function and compares its result, and where messages matter also the whole text
 * printed to standard output. Expected messages are written out in full, so a change of wording,
 * spacing or line breaks in the code must be made here too. The tests share no changing state:
 * settings and captures are created anew for each case.
 */
#include "driver/command_line.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_testing::CaptureStdout;

// Written out as a literal and not taken from PrintUsage, so a change to the usage text shows up
// as a failure. The final newline is the one std::endl writes.
const char kUsage[] =
    "Expected usage:\n\tcorvane.exe --script SCRIPT_FILE --software [MASS | "
    "RAREMETAL | seqMeta | MetaSKAT] [--version NUM] [--output_dir "
    "PATH_TO_DIR] [--threads N] [--bgzip] [--chr_style STYLE]\n";
// Shared by the tests of StringToSoftware, ParseCommandLineArgs and SetUpRun, because the same
// message reaches the output through all three.
const char kSoftwareError[] =
    "\nERROR Reading Command: After '--software' argument, expected one of "
    "the valid softwares:\nMASS, RareMetal, seqMeta, or MetaSKAT.\n";

// argv for the given arguments, with the program path in front.
std::vector<const char*> Argv(const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"corvane.exe"};
  // The pointers refer to the strings inside `args`, so the caller's vector must outlive the
  // result. The tests pass a member of a case array that lives until the test ends; a temporary
  // vector would leave dangling pointers.
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return argv;
}

// Sets the parts directly, so the version rules are tested without the text parser. Pass -1 for an
// absent part: Version(4, 14, -1) is 4.14.
SoftwareVersion Version(int major, int minor, int build) {
  SoftwareVersion version;
  version.major = major;
  version.minor = minor;
  version.build = build;
  return version;
}

TEST(CommandLineTest, GetDirectoryKeepsUpToLastSlash) {
  struct Case { const char* path; const char* directory; };
  // "/score.txt" and "score.txt" differ on purpose: a slash at index 0 still counts and gives "/",
  // while no slash at all gives an empty text.
  const Case kCases[] = {
      {"out/run1/score.txt", "out/run1/"}, {"score.txt", ""},
      {"/score.txt", "/"}, {"out/", "out/"}, {"", ""},
  };
  for (const Case& c : kCases) {
    // One side is a std::string, so the texts are compared and not the pointers.
    EXPECT_EQ(c.directory, GetDirectory(c.path)) << c.path;
  }
}

TEST(CommandLineTest, StringToSoftwareAcceptsOnlyListedSpellings) {
  struct Case { const char* name; Software software; };
  // The refused names are near misses: "metaSKAT" differs from accepted spellings only in case,
  // and " MASS" shows that spaces are not trimmed.
  const Case kCases[] = {
      {"MASS", MASS}, {"Mass", MASS}, {"mass", MASS},
      {"MetaSkat", METASKAT}, {"METASKAT", METASKAT}, {"MetaSKAT", METASKAT},
      {"metaskat", METASKAT}, {"Metaskat", METASKAT},
      {"SeqMeta", SEQMETA}, {"Seqmeta", SEQMETA}, {"SEQMETA", SEQMETA},
      {"seqMeta", SEQMETA}, {"SeqMETA", SEQMETA}, {"seqmeta", SEQMETA},
      {"RAREMETAL", RAREMETAL}, {"Raremetal", RAREMETAL},
      {"RareMetal", RAREMETAL}, {"RareMETAL", RAREMETAL},
      {"raremetal", RAREMETAL},
      {"Meta_SKAT", SOFTWARE_UNSET}, {"MASs", SOFTWARE_UNSET},
      {"metaSKAT", SOFTWARE_UNSET}, {" MASS", SOFTWARE_UNSET},
      {"", SOFTWARE_UNSET},
  };
  for (const Case& c : kCases) {
    // Created inside the loop, so the text compared below belongs to this name alone.
    CaptureStdout capture;
    EXPECT_EQ(c.software, StringToSoftware(c.name)) << c.name;
    // An accepted name must print nothing at all; a refused one must print exactly the error.
    EXPECT_EQ(c.software == SOFTWARE_UNSET ? kSoftwareError : "",
              capture.Text())
        << c.name;
  }
}

// Failing cases list the settings as they stand when parsing stops, not the defaults. That fixes
// the rule that values read before the error are kept.
TEST(CommandLineTest, ParseCommandLineArgsFillsSettingsOrStopsAtError) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    const char* script;
    const char* output_dir;
    Software software;
    const char* version;  // as printed; "Unknown" when unset
    const char* printed;
    // The members from here on have defaults equal to those of RunSettings, so a case that does
    // not concern them can end after `printed`. Keep them last and in this order, since the cases
    // fill members by position.
    int threads = 0;
    bool bgzip = false;
    ChrStyleChoice chr_style = ChrStyleChoice::kAsInput;
  };
  // Repeated options show that the later value wins: "--threads 2 --threads 1" ends at 1. Two
  // failing cases show what survives an error: "--bgzip yes" leaves bgzip true, and a bad "Chr"
  // after "chr" leaves the style at kChr. An empty --output_dir ends as "/", because the slash is
  // added to the empty value.
  const Case kCases[] = {
      {{}, true, "", "", SOFTWARE_UNSET, "Unknown", ""},
      {{"--output_dir", "out", "--version", "4.14", "--software", "RareMetal",
        "--script", "s.txt"},
       true, "s.txt", "out/", RAREMETAL, "4.14", ""},
      {{"--output_dir", "out/"}, true, "", "out/", SOFTWARE_UNSET, "Unknown",
       ""},
      {{"--output_dir", ""}, true, "", "/", SOFTWARE_UNSET, "Unknown", ""},
      {{"--script", "a.txt", "--script", "b.txt"}, true, "b.txt", "",
       SOFTWARE_UNSET, "Unknown", ""},
      // A value is taken verbatim even when it looks like an option.
      {{"--script", "--software"}, true, "--software", "", SOFTWARE_UNSET,
       "Unknown", ""},
      {{"--script", "s.txt", "--version"}, false, "s.txt", "", SOFTWARE_UNSET,
       "Unknown",
       "\nERROR Reading Command: Expected argument after '--version'.\n"},
      {{"--script"}, false, "", "", SOFTWARE_UNSET, "Unknown",
       "\nERROR Reading Command: Expected argument after '--script'.\n"},
      {{"--software"}, false, "", "", SOFTWARE_UNSET, "Unknown",
       "\nERROR Reading Command: Expected argument after '--software'.\n"},
      {{"--output_dir"}, false, "", "", SOFTWARE_UNSET, "Unknown",
       "\nERROR Reading Command: Expected argument after '--output_dir'.\n"},
      {{"--version", "x.1"}, false, "", "", SOFTWARE_UNSET, "Unknown",
       "\nERROR Reading Command: Unable to parse version 'x.1'\n"},
      // Processing stops at the first error: the later --script is not read.
      {{"--software", "Meta_SKAT", "--script", "s.txt"}, false, "", "",
       SOFTWARE_UNSET, "Unknown", kSoftwareError},
      {{"--script", "s.txt", "-script", "t.txt"}, false, "s.txt", "",
       SOFTWARE_UNSET, "Unknown",
       "\nERROR Reading Command: unrecognized argument: -script\n"},
      {{"--threads", "2", "--threads", "1"}, true, "", "", SOFTWARE_UNSET,
       "Unknown", "", 1},
      {{"--threads", "16"}, true, "", "", SOFTWARE_UNSET, "Unknown", "", 16},
      {{"--threads", "0"}, false, "", "", SOFTWARE_UNSET, "Unknown",
       "\nERROR Reading Command: Unable to parse thread count '0': expected a "
       "whole number of at least 1\n"},
      {{"--threads", "2x"}, false, "", "", SOFTWARE_UNSET, "Unknown",
       "\nERROR Reading Command: Unable to parse thread count '2x': expected "
       "a whole number of at least 1\n"},
      // --bgzip takes no value, so the argument after it is read as an
      // option again.
      {{"--bgzip", "--script", "s.txt"}, true, "s.txt", "", SOFTWARE_UNSET,
       "Unknown", "", 0, true},
      {{"--script", "s.txt", "--bgzip", "--bgzip"}, true, "s.txt", "",
       SOFTWARE_UNSET, "Unknown", "", 0, true},
      {{"--script", "--bgzip"}, true, "--bgzip", "", SOFTWARE_UNSET,
       "Unknown", ""},
      {{"--bgzip", "yes"}, false, "", "", SOFTWARE_UNSET, "Unknown",
       "\nERROR Reading Command: unrecognized argument: yes\n", 0, true},
      {{"--chr_style", "chr"}, true, "", "", SOFTWARE_UNSET, "Unknown", "", 0,
       false, ChrStyleChoice::kChr},
      {{"--chr_style", "chr", "--chr_style", "plain"}, true, "", "",
       SOFTWARE_UNSET, "Unknown", "", 0, false, ChrStyleChoice::kPlain},
      {{"--chr_style", "plain", "--chr_style", "as_input"}, true, "", "",
       SOFTWARE_UNSET, "Unknown", "", 0, false, ChrStyleChoice::kAsInput},
      {{"--chr_style", "chr", "--chr_style", "Chr"}, false, "", "",
       SOFTWARE_UNSET, "Unknown",
       "\nERROR Reading Command: Unable to parse chromosome style 'Chr': "
       "expected as_input, plain or chr\n",
       0, false, ChrStyleChoice::kChr},
      {{"--chr_style"}, false, "", "", SOFTWARE_UNSET, "Unknown",
       "\nERROR Reading Command: Expected argument after '--chr_style'.\n"},
  };
  for (const Case& c : kCases) {
    // The vector holds the program path too, so its size is the argc that main would receive: one
    // more than the number of arguments in the case.
    const std::vector<const char*> argv = Argv(c.args);
    // Fresh settings for each case, so an option that was not given is compared with its default
    // and not with what an earlier case left.
    RunSettings settings;
    CaptureStdout capture;
    EXPECT_EQ(c.ok, ParseCommandLineArgs(static_cast<int>(argv.size()),
                                         argv.data(), &settings))
        << ::testing::PrintToString(c.args);
    // Compared for successful cases too, where the expected text is empty: the parser prints
    // nothing unless it fails.
    EXPECT_EQ(c.printed, capture.Text()) << ::testing::PrintToString(c.args);
    EXPECT_EQ(c.script, settings.script_file);
    EXPECT_EQ(c.output_dir, settings.output_dir);
    EXPECT_EQ(c.software, settings.target);
    // Versions are compared in printed form, which shows an absent part: 4.14 and 4.14.0 would
    // differ. A version that was never set reads "Unknown".
    EXPECT_EQ(c.version, PrintSoftwareVersion(settings.target_version));
    EXPECT_EQ(c.threads, settings.threads) << ::testing::PrintToString(c.args);
    EXPECT_EQ(c.bgzip, settings.bgzip) << ::testing::PrintToString(c.args);
    EXPECT_EQ(c.chr_style, settings.chr_style)
        << ::testing::PrintToString(c.args);
  }
}

TEST(CommandLineTest, IsNewRareMetalVersionMeansLaterThan4131) {
  struct Case { SoftwareVersion version; bool is_new; };
  // 4.13.1 and 4.13.2 sit on either side of the boundary. The cases with -1 check absent parts:
  // 4.14 is newer because its minor decides before the build is looked at, while 4.13 reaches the
  // build comparison with -1 and is older.
  const Case kCases[] = {
      {Version(4, 13, 1), false}, {Version(4, 13, 2), true},
      {Version(4, 13, 5), true},  {Version(4, 14, -1), true},
      {Version(5, -1, -1), true}, {Version(4, 12, 9), false},
      {Version(4, 13, -1), false}, {Version(0, 4, 0), false},
      {Version(-1, -1, -1), false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.is_new, IsNewRareMetalVersion(c.version))
        << PrintSoftwareVersion(c.version);
  }
}

// A warning and a refusal are told apart by `ok`: versions that only warn still return true, and
// of these cases only MASS 6.9 returns false.
TEST(CommandLineTest, CheckVersionWarnsUnlessAssumedAndRefusesOldMass) {
  struct Case {
    SoftwareVersion version;
    Software software;
    bool ok;
    const char* printed;
  };
  // Matching is exact in each part. 7.0.0 warns although 7.0 does not, 4.13 without a build warns,
  // and 0.4 is not 0.40 because the minors are the numbers 4 and 40. An unset format accepts its
  // version without a message.
  const Case kCases[] = {
      {Version(7, 0, -1), MASS, true, ""},
      {Version(7, 0, 0), MASS, true,
       "\nWARNING: Corvane assumes Mass version 7.0. Converting version "
       "7.0.0 is not guarenteed to work...\n"},
      {Version(7, 1, -1), MASS, true,
       "\nWARNING: Corvane assumes Mass version 7.0. Converting version 7.1 "
       "is not guarenteed to work...\n"},
      {Version(6, 9, -1), MASS, false,
       "\nERROR: MASS Versions earlier than 7.0 are not supported.\n"},
      {Version(0, 40, -1), METASKAT, true, ""},
      {Version(0, 4, -1), METASKAT, true,
       "\nWARNING: Corvane assumes MetaSKAT version 0.40. Converting version "
       "0.4 is not guarenteed to work...\n"},
      {Version(4, 13, 5), RAREMETAL, true, ""},
      {Version(0, 4, 0), RAREMETAL, true, ""},
      {Version(4, 13, -1), RAREMETAL, true,
       "\nWARNING: Corvane assumes RareMetalWorker version 0.4.0 or 4.13.5. "
       "Converting version 4.13 is not guarenteed to work...\n"},
      {Version(1, 5, -1), SEQMETA, true, ""},
      {Version(2, -1, -1), SEQMETA, true,
       "\nWARNING: Corvane assumes seqMeta version 1.5. Converting version 2 "
       "is not guarenteed to work...\n"},
      {Version(1, -1, -1), SOFTWARE_UNSET, true, ""},
  };
  for (const Case& c : kCases) {
    CaptureStdout capture;
    // Software is an unscoped enum, so a failure message shows the format as its number, such as 3
    // for RAREMETAL.
    EXPECT_EQ(c.ok, CheckVersion(c.version, c.software))
        << PrintSoftwareVersion(c.version) << " for " << c.software;
    EXPECT_EQ(c.printed, capture.Text())
        << PrintSoftwareVersion(c.version) << " for " << c.software;
  }
}

TEST(CommandLineTest, SetUpRunAppliesChecksDefaultsAndVersionFloors) {
  // The first newline is the empty line SetUpRun prints at its start; the second opens the message
  // itself. The errors for a missing target or script have no newline of their own, so their cases
  // below begin with just one.
  const std::string kRareMetalFloor =
      "\n\nERROR: Corvane does not support conversion to versions of "
      "RareMetal older than 4.13.5. Aborting.\n";
  const std::string kMassFloor =
      "\n\nERROR: Corvane does not support conversion to versions of MASS "
      "older than 7.0. Aborting.\n";
  // The common start of the default warnings. Each case adds the format name, the version and the
  // final newline.
  const std::string kDefaultWarning =
      "\n\nWARNING: No output version specified. Printing output format "
      "consistent with ";
  struct Case {
    std::vector<std::string> args;
    bool ok;
    // A std::string and not a const char*, because many of the expected texts are joined from
    // pieces when the table is built.
    std::string printed;
    const char* target_version;  // afterwards, as printed
  };
  // 4.13.4 and 4.13.5 test the RAREMETAL floor from both sides, and 6.9 and 7 do so for MASS.
  // Parse errors and missing options are followed by the usage text, while a version below a floor
  // ends with its message alone. Where a version is given and accepted, only the opening empty
  // line is printed.
  const Case kCases[] = {
      {{}, false,
       "\nERROR: You must specify the target software.\n" +
           std::string(kUsage),
       "Unknown"},
      {{"--software", "MASS"}, false,
       "\nERROR: You must specify a script file.\n" + std::string(kUsage),
       "Unknown"},
      {{"--script", "s", "--software", "Meta_SKAT"}, false,
       "\n" + std::string(kSoftwareError) + kUsage, "Unknown"},
      {{"--script", "s", "--software", "MASS", "--version"}, false,
       "\n\nERROR Reading Command: Expected argument after '--version'.\n" +
           std::string(kUsage),
       "Unknown"},
      {{"--script", "s", "--software", "mass"}, true,
       kDefaultWarning + "MASS version 7.0\n", "7.0"},
      {{"--script", "s", "--software", "metaskat"}, true,
       kDefaultWarning + "MetaSKAT version 0.40\n", "Unknown"},
      {{"--script", "s", "--software", "raremetal"}, true,
       kDefaultWarning + "RareMetal version 4.13.5\n", "4.13.5"},
      {{"--script", "s", "--software", "seqmeta"}, true,
       kDefaultWarning + "seqMeta version 1.5\n", "Unknown"},
      {{"--script", "s", "--software", "RAREMETAL", "--version", "4.13"},
       false, kRareMetalFloor, "4.13"},
      {{"--script", "s", "--software", "RAREMETAL", "--version", "4.13.4"},
       false, kRareMetalFloor, "4.13.4"},
      {{"--script", "s", "--software", "RAREMETAL", "--version", "4"}, false,
       kRareMetalFloor, "4"},
      {{"--script", "s", "--software", "RAREMETAL", "--version", "3.20.7"},
       false, kRareMetalFloor, "3.20.7"},
      {{"--script", "s", "--software", "RAREMETAL", "--version", "4.13.5"},
       true, "\n", "4.13.5"},
      {{"--script", "s", "--software", "RAREMETAL", "--version", "4.14"},
       true, "\n", "4.14"},
      {{"--script", "s", "--software", "RAREMETAL", "--version", "5"}, true,
       "\n", "5"},
      {{"--script", "s", "--software", "MASS", "--version", "6.9"}, false,
       kMassFloor, "6.9"},
      {{"--script", "s", "--software", "MASS", "--version", "7"}, true, "\n",
       "7"},
      {{"--script", "s", "--software", "MASS", "--version", "8.1"}, true,
       "\n", "8.1"},
      // MetaSKAT and seqMeta targets take any parsable version silently.
      {{"--script", "s", "--software", "MetaSKAT", "--version", "0.1"}, true,
       "\n", "0.1"},
      {{"--script", "s", "--software", "seqMeta", "--version", "0"}, true,
       "\n", "0"},
  };
  for (const Case& c : kCases) {
    const std::vector<const char*> argv = Argv(c.args);
    // Begins with an unset version, which is what makes SetUpRun choose a default in the cases
    // without --version.
    RunSettings settings;
    CaptureStdout capture;
    EXPECT_EQ(c.ok, SetUpRun(static_cast<int>(argv.size()), argv.data(),
                             &settings))
        << ::testing::PrintToString(c.args);
    EXPECT_EQ(c.printed, capture.Text()) << ::testing::PrintToString(c.args);
    // Checked after failures as well: a refused version stays as it was given. A default is stored
    // for MASS and RAREMETAL, while MetaSKAT and seqMeta still read "Unknown" although the warning
    // names a version for them.
    EXPECT_EQ(c.target_version, PrintSoftwareVersion(settings.target_version))
        << ::testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace corvane
