/*
 * Turns argv into a RunSettings and applies the version rules of the four formats. SetUpRun drives
 * the start of a run: it parses the arguments, checks that a target and a script were given, fills
 * in a default version and then tests the version floors. The floors come last because they read
 * the version the default step may have written. Problems are printed to standard output and
 * reported as false, or as SOFTWARE_UNSET for a format name. CheckVersion and
 * IsNewRareMetalVersion stand outside that sequence and depend only on their arguments.
 */
#include "driver/command_line.h"

#include <iostream>

#include "core/string_utils.h"

using string_utils::StringUtils;

namespace corvane {

namespace {

// True when `version` is exactly major.minor.build, an absent part being -1.
bool IsExactly(const SoftwareVersion& version, int major, int minor,
               int build) {
  // Absent parts must match too: 7.0 is held as (7, 0, -1), so 7.0.0, held as (7, 0, 0), is a
  // different version here.
  return version.major == major && version.minor == minor &&
         version.build == build;
}

// Prints the error of an option given as the last argument.
void PrintMissingValue(const std::string& option) {
  std::cout << "\nERROR Reading Command: Expected argument after '" << option
            << "'.\n"
            << std::flush;
}

// A thread count: digits only, from 1 to 1024.
bool ParseThreadCount(const std::string& text, int* threads) {
  // The length limit keeps `value` at 9999 or less, so the sum below cannot overflow. It counts
  // leading zeros as well: "0016" gives 16, while "00016" is refused.
  if (text.empty() || text.size() > 4) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    // For "16" the value goes from 0 to 1, then to 1 * 10 + 6 = 16.
    value = value * 10 + (c - '0');
  }
  // *threads is written only after this test, so a refused text leaves the earlier count in place.
  // "0" is refused too, which means the default of 0 is reached only by leaving the option out.
  if (value < 1 || value > 1024) return false;
  *threads = value;
  return true;
}

}  // namespace

void PrintUsage() {
  std::cout << "Expected usage:\n\t"
            << "corvane.exe --script SCRIPT_FILE "
            << "--software [MASS | RAREMETAL | seqMeta | MetaSKAT] "
            << "[--version NUM] [--output_dir PATH_TO_DIR] [--threads N] "
            << "[--bgzip] [--chr_style STYLE]" << std::endl;
}

std::string GetDirectory(const std::string& path) {
  // In "out/run1/score.txt" the last slash is at index 8, so the first 9 characters, "out/run1/",
  // are returned.
  const size_t last_slash = path.rfind('/');
  if (last_slash == std::string::npos) return "";
  return path.substr(0, last_slash + 1);
}

Software StringToSoftware(const std::string& name) {
  if (name == "MASS" || name == "Mass" || name == "mass") return MASS;
  if (name == "MetaSkat" || name == "METASKAT" || name == "MetaSKAT" ||
      name == "metaskat" || name == "Metaskat") {
    return METASKAT;
  }
  if (name == "SeqMeta" || name == "Seqmeta" || name == "SEQMETA" ||
      name == "seqMeta" || name == "SeqMETA" || name == "seqmeta") {
    return SEQMETA;
  }
  if (name == "RAREMETAL" || name == "Raremetal" || name == "RareMetal" ||
      name == "RareMETAL" || name == "raremetal") {
    return RAREMETAL;
  }
  // The error is printed here, so a caller needs to test only for SOFTWARE_UNSET and adds no
  // message of its own.
  std::cout << "\nERROR Reading Command: After '--software' argument, expected "
            << "one of the valid softwares:\nMASS, RareMetal, seqMeta, or "
               "MetaSKAT.\n"
            << std::flush;
  return SOFTWARE_UNSET;
}

bool ParseCommandLineArgs(int argc, const char* const argv[],
                          RunSettings* settings) {
  // argv[0] is the program path and is skipped. The body advances `i` once more for an option that
  // takes a value.
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // Handled before the check for a following value, because this option takes none and may be
    // the last argument.
    if (argument == "--bgzip") {
      settings->bgzip = true;
      continue;
    }
    // Each option listed here takes a value. A new one also needs its own branch below, since the
    // final else treats whatever is left as --output_dir.
    const bool is_option = argument == "--script" || argument == "--software" ||
                           argument == "--version" ||
                           argument == "--output_dir" ||
                           argument == "--threads" ||
                           argument == "--chr_style";
    if (!is_option) {
      std::cout << "\nERROR Reading Command: unrecognized argument: "
                << argument << std::endl;
      return false;
    }
    // This test must come before the `++i` below, which would otherwise step to argv[argc].
    if (i + 1 == argc) {
      PrintMissingValue(argument);
      return false;
    }
    // The value is taken verbatim, even when it begins with "--".
    const std::string value = argv[++i];
    if (argument == "--script") {
      settings->script_file = value;
    } else if (argument == "--software") {
      // The target is assigned before it is tested, so a bad name after a good one leaves it
      // unset.
      settings->target = StringToSoftware(value);
      if (settings->target == SOFTWARE_UNSET) return false;
    } else if (argument == "--version") {
      // Parsed into a local first, so a failed parse leaves any earlier target_version untouched.
      SoftwareVersion parsed;
      if (!ParseSoftwareVersion(value, &parsed)) {
        std::cout << "\nERROR Reading Command: Unable to parse version '"
                  << value << "'" << std::endl;
        return false;
      }
      settings->target_version = parsed;
    } else if (argument == "--threads") {
      if (!ParseThreadCount(value, &settings->threads)) {
        std::cout << "\nERROR Reading Command: Unable to parse thread count '"
                  << value << "': expected a whole number of at least 1"
                  << std::endl;
        return false;
      }
    } else if (argument == "--chr_style") {
      if (!ParseChrStyleChoice(value, &settings->chr_style)) {
        std::cout << "\nERROR Reading Command: Unable to parse chromosome "
                  << "style '" << value << "': expected as_input, plain or chr"
                  << std::endl;
        return false;
      }
    } else {
      settings->output_dir = value;
      // The slash lets a file name be appended directly: "out" becomes "out/", "out/" stays as it
      // is, and an empty value becomes "/".
      if (!StringUtils::HasSuffixString(settings->output_dir, "/")) {
        settings->output_dir += "/";
      }
    }
  }
  return true;
}

bool IsNewRareMetalVersion(const SoftwareVersion& version) {
  // The first part that differs from 4.13.1 decides: 5 is newer by its major, 4.14 by its minor,
  // 4.13.2 by its build. An absent part is -1 and ranks below 0, so plain 4.13 counts as older.
  if (version.major != 4) return version.major > 4;
  if (version.minor != 13) return version.minor > 13;
  return version.build > 1;
}

bool CheckVersion(const SoftwareVersion& version, Software software) {
  const std::string printed = PrintSoftwareVersion(version);
  switch (software) {
    case MASS:
      if (IsExactly(version, 7, 0, -1)) return true;
      // An unset version has major -1 and is refused here as well.
      if (version.major <= 6) {
        std::cout << "\nERROR: MASS Versions earlier than "
                  << PrintSoftwareVersion(MASS_VERSION) << " are not supported."
                  << std::endl;
        return false;
      }
      std::cout << "\nWARNING: Corvane assumes Mass version "
                << PrintSoftwareVersion(MASS_VERSION) << ". Converting version "
                << printed << " is not guarenteed to work..." << std::endl;
      return true;
    case METASKAT:
      if (IsExactly(version, 0, 40, -1)) return true;
      std::cout << "\nWARNING: Corvane assumes MetaSKAT version "
                << PrintSoftwareVersion(METASKAT_VERSION)
                << ". Converting version " << printed
                << " is not guarenteed to work..." << std::endl;
      return true;
    case RAREMETAL:
      // One assumed version belongs to each file layout: IsNewRareMetalVersion is true for 4.13.5
      // and false for 0.4.0.
      if (IsExactly(version, 4, 13, 5) || IsExactly(version, 0, 4, 0)) {
        return true;
      }
      std::cout << "\nWARNING: Corvane assumes RareMetalWorker version "
                << PrintSoftwareVersion(RAREMETAL_OLD_VERSION) << " or "
                << PrintSoftwareVersion(RAREMETAL_VERSION)
                << ". Converting version " << printed
                << " is not guarenteed to work..." << std::endl;
      return true;
    case SEQMETA:
      if (IsExactly(version, 1, 5, -1)) return true;
      std::cout << "\nWARNING: Corvane assumes seqMeta version "
                << PrintSoftwareVersion(SEQMETA_VERSION)
                << ". Converting version " << printed
                << " is not guarenteed to work..." << std::endl;
      return true;
    // Naming this case instead of writing a default lets compilers that check enum switches report
    // a format added without a case.
    case SOFTWARE_UNSET:
      break;
  }
  return true;
}

bool SetUpRun(int argc, const char* const argv[], RunSettings* settings) {
  std::cout << std::endl;
  // The parser has already printed the specific error, so only the usage text is added.
  if (!ParseCommandLineArgs(argc, argv, settings)) {
    PrintUsage();
    return false;
  }
  // Tested before the script file, so when both are missing only this message appears.
  if (settings->target == SOFTWARE_UNSET) {
    std::cout << "ERROR: You must specify the target software." << std::endl;
    PrintUsage();
    return false;
  }
  if (settings->script_file.empty()) {
    std::cout << "ERROR: You must specify a script file." << std::endl;
    PrintUsage();
    return false;
  }

  // A reference, so a default written through it reaches both the floor checks below and the
  // caller.
  SoftwareVersion& version = settings->target_version;
  if (IsExactly(version, -1, -1, -1)) {
    const char* format_name = "";
    // This initial value is never printed: an unset target has already returned, and each
    // remaining case assigns its own.
    DefaultSoftwareVersion default_version = MASS_VERSION;
    switch (settings->target) {
      case MASS:
        format_name = "MASS";
        default_version = MASS_VERSION;
        break;
      case METASKAT:
        format_name = "MetaSKAT";
        default_version = METASKAT_VERSION;
        break;
      case RAREMETAL:
        format_name = "RareMetal";
        default_version = RAREMETAL_VERSION;
        break;
      case SEQMETA:
        format_name = "seqMeta";
        default_version = SEQMETA_VERSION;
        break;
      case SOFTWARE_UNSET:
        break;
    }
    // MetaSKAT and seqMeta output never consult the target version, so theirs
    // stays unset.
    if (settings->target == MASS || settings->target == RAREMETAL) {
      // The default is carried over as text: "4.13.5" is parsed back into 4, 13 and 5. Without
      // this step the version would keep major -1 and both floors below would refuse it.
      ParseSoftwareVersion(PrintSoftwareVersion(default_version), &version);
    }
    std::cout << "\nWARNING: No output version specified. Printing output "
              << "format consistent with " << format_name << " version "
              << PrintSoftwareVersion(default_version) << std::endl;
  }

  if (settings->target == RAREMETAL) {
    // 4.13.4 fails on its build, 4.13 on its absent build and 4 on its absent minor, while 4.14
    // and 5 pass. This floor is higher than the layout boundary: 4.13.2 has the newer layout but
    // is refused as a target.
    const bool too_old =
        version.major < 4 || (version.major == 4 && version.minor < 13) ||
        (version.major == 4 && version.minor == 13 && version.build <= 4);
    if (too_old) {
      std::cout << "\nERROR: Corvane does not support conversion to versions "
                << "of RareMetal older than "
                << PrintSoftwareVersion(RAREMETAL_VERSION) << ". Aborting."
                << std::endl;
      return false;
    }
  }
  // Only the major part counts, so 7 and 8.1 both pass without a message.
  if (settings->target == MASS && version.major <= 6) {
    std::cout << "\nERROR: Corvane does not support conversion to versions "
              << "of MASS older than " << PrintSoftwareVersion(MASS_VERSION)
              << ". Aborting." << std::endl;
    return false;
  }
  return true;
}

}  // namespace corvane
