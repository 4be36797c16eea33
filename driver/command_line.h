// The command line of corvane.exe and the version rules of every format: the
// run settings, the usage text, format names, the target's default version
// and version floors, the input versions Corvane assumes, and which RAREMETAL
// file layout a version means.

#ifndef CORVANE_DRIVER_COMMAND_LINE_H_
#define CORVANE_DRIVER_COMMAND_LINE_H_

#include <string>

#include "core/chromosome_text.h"
#include "core/records.h"

namespace corvane {

// The formats Corvane reads and writes. The numeric values are stored as such
// (a block's `software` field holds them); 0 means not set.
enum Software : int {
  SOFTWARE_UNSET = 0,
  MASS = 1,
  METASKAT = 2,
  RAREMETAL = 3,
  SEQMETA = 4,
};

// What the command line sets for the whole run.
struct RunSettings {
  std::string script_file;
  // Empty means the current directory; once given it ends in "/".
  std::string output_dir;
  Software target = SOFTWARE_UNSET;
  SoftwareVersion target_version;
  // Threads a conversion may use; 0 lets the machine decide.
  int threads = 0;
  // Default RAREMETAL output names end in ".gz": the files are written
  // BGZF-compressed with their tabix indexes.
  bool bgzip = false;
  // How outputs name chromosomes: each study as its input, or every output
  // without or with the prefix "chr".
  ChrStyleChoice chr_style = ChrStyleChoice::kAsInput;
};

// Prints the two-line usage text.
void PrintUsage();

// The prefix of `path` up to and including its last "/"; empty when `path`
// holds no "/".
std::string GetDirectory(const std::string& path);

// The format named exactly (case-sensitive) by one of its accepted spellings.
// Any other name prints the '--software' error and returns SOFTWARE_UNSET.
Software StringToSoftware(const std::string& name);

// Reads argv[1] to argv[argc - 1] into *settings; options may repeat, a
// later value replacing an earlier one. Stops at the first bad argument,
// prints its error and returns false; settings read before it stay.
bool ParseCommandLineArgs(int argc, const char* const argv[],
                          RunSettings* settings);

// True when a RAREMETAL version writes the newer file layout (later than
// 4.13.1). An unset version is the older layout.
bool IsNewRareMetalVersion(const SoftwareVersion& version);

// Judges an input version read from a script's VERSION= line for a block of
// format `software`: prints a warning for a version Corvane does not assume
// and returns true, except for a MASS version below 7, which prints an error
// and returns false.
bool CheckVersion(const SoftwareVersion& version, Software software);

// The start of every run: an empty line, the command line, the target and
// script checks, the target's default version and the version floors of the
// RAREMETAL and MASS targets. Returns false once a message says why the run
// must stop; *settings then holds what had been read.
bool SetUpRun(int argc, const char* const argv[], RunSettings* settings);

}  // namespace corvane

#endif  // CORVANE_DRIVER_COMMAND_LINE_H_
