#include "driver/script_file.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "core/format_defaults.h"
#include "core/string_utils.h"

#ifndef CORVANE_DOC_URL
#define CORVANE_DOC_URL "docs/script-file.md"
#endif

using string_utils::StringUtils;

namespace corvane {

const char kScriptDocumentationUrl[] = CORVANE_DOC_URL;

namespace {

enum class KeyKind {
  kVersion,
  kRescale,
  kWindowSize,
  kOutFile,
  kFileSetting,
};

// One accepted key of a block line, with the field it writes.
struct ScriptKey {
  const char* key;  // including its "="
  KeyKind kind;
  std::string BlockInfo::*out_file;  // kOutFile
  FileInfo BlockInfo::*file;         // kFileSetting
  std::string FileInfo::*setting;    // kFileSetting
  // Set for the allele-file keys, which only MASS and seqMeta blocks may use:
  // the key's name in the error for any other block.
  const char* allele_name;
};

constexpr ScriptKey Plain(const char* key, KeyKind kind) {
  return {key, kind, nullptr, nullptr, nullptr, nullptr};
}
constexpr ScriptKey Out(const char* key, std::string BlockInfo::*out_file) {
  return {key, KeyKind::kOutFile, out_file, nullptr, nullptr, nullptr};
}
constexpr ScriptKey File(const char* key, FileInfo BlockInfo::*file,
                         std::string FileInfo::*setting) {
  return {key, KeyKind::kFileSetting, nullptr, file, setting, nullptr};
}
constexpr ScriptKey Allele(const char* key, std::string FileInfo::*setting,
                           const char* name) {
  return {key, KeyKind::kFileSetting, nullptr, &BlockInfo::file_2, setting,
          name};
}

const char* const kSoftwareKeys[] = {"SOFTWARE=", "Software=", "software="};

// Any key is accepted in a block of any format (FILE_GROUP= in a MASS block
// names the MASS score file): completeness is judged on the fields alone.
const ScriptKey kScriptKeys[] = {
    Plain("VERSION=", KeyKind::kVersion),
    Allele("ALLELE_FILE=", &FileInfo::name, "ALLELE_FILE"),
    Allele("Allele_File=", &FileInfo::name, "ALLELE_FILE"),
    Allele("ALLELE_SEP=", &FileInfo::delimiter, "ALLELE_SEP"),
    Allele("ALLELE_COMMENT=", &FileInfo::comment_char, "ALLELE_COMMENT"),
    Plain("RESCALE=", KeyKind::kRescale),
    Out("MASS_OUT_FILE=", &BlockInfo::out_file_1),
    Out("SCORE_OUT_FILE=", &BlockInfo::out_file_1),
    Out("COV_OUT_FILE=", &BlockInfo::out_file_2),
    Out("MINFO_OUT_FILE=", &BlockInfo::out_file_1),
    Out("MSSD_OUT_FILE=", &BlockInfo::out_file_2),
    Out("RDATA_OUT_FILE=", &BlockInfo::out_file_1),
    File("FILE=", &BlockInfo::file_1, &FileInfo::name),
    File("FILE_SEP=", &BlockInfo::file_1, &FileInfo::delimiter),
    File("FILE_COMMENT=", &BlockInfo::file_1, &FileInfo::comment_char),
    Plain("WINDOW_SIZE=", KeyKind::kWindowSize),
    File("FILE_GROUP=", &BlockInfo::file_1, &FileInfo::name),
    File("FILE_GROUP_SEP=", &BlockInfo::file_1, &FileInfo::delimiter),
    File("FILE_GROUP_COMMENT=", &BlockInfo::file_1, &FileInfo::comment_char),
    File("FILE_SCORE=", &BlockInfo::file_2, &FileInfo::name),
    File("FILE_SCORE_SEP=", &BlockInfo::file_2, &FileInfo::delimiter),
    File("FILE_SCORE_COMMENT=", &BlockInfo::file_2, &FileInfo::comment_char),
    File("FILE_COV=", &BlockInfo::file_3, &FileInfo::name),
    File("FILE_COV_SEP=", &BlockInfo::file_3, &FileInfo::delimiter),
    File("FILE_COV_COMMENT=", &BlockInfo::file_3, &FileInfo::comment_char),
    File("FILE_MINFO=", &BlockInfo::file_1, &FileInfo::name),
    File("FILE_MInfo=", &BlockInfo::file_1, &FileInfo::name),
    File("FILE_MINFO_SEP=", &BlockInfo::file_1, &FileInfo::delimiter),
    File("FILE_MInfo_SEP=", &BlockInfo::file_1, &FileInfo::delimiter),
    File("FILE_MINFO_COMMENT=", &BlockInfo::file_1, &FileInfo::comment_char),
    File("FILE_MInfo_COMMENT=", &BlockInfo::file_1, &FileInfo::comment_char),
    File("FILE_MSSD=", &BlockInfo::file_2, &FileInfo::name),
    File("FILE_MSSD_SEP=", &BlockInfo::file_2, &FileInfo::delimiter),
    File("FILE_MSSD_COMMENT=", &BlockInfo::file_2, &FileInfo::comment_char),
    File("FILE_RDATA=", &BlockInfo::file_1, &FileInfo::name),
    File("FILE_RDATA_SEP=", &BlockInfo::file_1, &FileInfo::delimiter),
    File("FILE_RDATA_COMMENT=", &BlockInfo::file_1, &FileInfo::comment_char),
    // A text value like an output name, though it names an input object.
    Out("RDATA_OBJECT=", &BlockInfo::rdata_object),
};

bool IsSoftwareKey(const std::string& key) {
  for (const char* software_key : kSoftwareKeys) {
    if (key == software_key) return true;
  }
  return false;
}

const ScriptKey* FindScriptKey(const std::string& key) {
  for (const ScriptKey& script_key : kScriptKeys) {
    if (key == script_key.key) return &script_key;
  }
  return nullptr;
}

// Every error about a script line starts with this; a refused VERSION= value
// uses the lead "ERROR on line " instead.
std::string LinePrefix(const char* lead, int line_num, int block_num) {
  return std::string(lead) + StringUtils::Itoa(line_num) +
         " of Software block " + StringUtils::Itoa(block_num) +
         " of script file: ";
}

std::string ReadingPrefix(int line_num, int block_num) {
  return LinePrefix("ERROR in reading line ", line_num, block_num);
}

// A window size: a whole number greater than 0, or -1 for the default
// window, written in decimal or in scientific notation ("1e+05", as R
// writes 100000). Fails on anything else, a sign or digits followed by other
// text included.
bool ParseWindowSize(const std::string& value, int* size) {
  if (value.empty() ||
      value.find_first_not_of("0123456789+-.eE") != std::string::npos) {
    return false;
  }
  char* end = nullptr;
  const double number = std::strtod(value.c_str(), &end);
  if (end != value.c_str() + value.size() || number != std::floor(number)) {
    return false;
  }
  if (number != -1.0 && (number < 1.0 || number > INT32_MAX)) return false;
  *size = static_cast<int>(number);
  return true;
}

// Writes the value of one block line into *block. `value` is the compact
// line's text after its first "=".
bool ApplyScriptKey(const ScriptKey& key, const std::string& value,
                    int line_num, int block_num, BlockInfo* block) {
  switch (key.kind) {
    case KeyKind::kVersion:
      if (!ParseSoftwareVersion(value, &block->version)) {
        std::cout << ReadingPrefix(line_num, block_num)
                  << "Unable to parse Version '" << value << "'. Aborting."
                  << std::endl;
        return false;
      }
      if (!CheckVersion(block->version, block->software)) {
        std::cout << LinePrefix("ERROR on line ", line_num, block_num)
                  << "Version " << value << " is not supported. Aborting."
                  << std::endl;
        return false;
      }
      return true;
    case KeyKind::kRescale:
      // Outputs are divided by the constant: only a finite positive number
      // gives usable statistics.
      if (!StringUtils::Stod(StripQuotes(value), &block->rescale) ||
          !std::isfinite(block->rescale) || block->rescale <= 0.0) {
        std::cout << ReadingPrefix(line_num, block_num)
                  << "Unable to parse RESCALE '" << value
                  << "' as a numeric value." << std::endl;
        return false;
      }
      return true;
    case KeyKind::kWindowSize: {
      // The value is used raw: a quoted number is refused.
      int window_size = 0;
      if (!ParseWindowSize(value, &window_size)) {
        std::cout << ReadingPrefix(line_num, block_num)
                  << "Unable to parse WINDOW_SIZE: '" << value
                  << "' as an integer." << std::endl;
        return false;
      }
      block->window_size = window_size;
      return true;
    }
    case KeyKind::kOutFile:
      block->*key.out_file = StripQuotes(value);
      return true;
    case KeyKind::kFileSetting:
      if (key.allele_name != nullptr && block->software != MASS &&
          block->software != SEQMETA) {
        std::cout << ReadingPrefix(line_num, block_num)
                  << "Unexpected reference to '" << key.allele_name
                  << "' (Allele file should "
                  << "only be specified when converting MASS or SEQMETA to "
                  << "MetaSKAT or RareMetal)." << std::endl;
        return false;
      }
      block->*key.file.*key.setting = StripQuotes(value);
      return true;
  }
  return false;
}

}  // namespace

bool ParseScriptFile(const std::string& script_file, Software target,
                     std::vector<BlockInfo>* blocks) {
  std::ifstream input;
  // A directory opens as a stream on Linux but yields no lines; it is no more
  // a script than a missing file.
  std::error_code ignored;
  if (!std::filesystem::is_directory(script_file, ignored)) {
    input.open(script_file);
  }
  if (!input.is_open()) {
    std::cout << "ERROR: Unable to open script file '" << script_file
              << "'. Aborting." << std::endl;
    return false;
  }

  int line_num = 0;
  int block_num = 0;
  BlockInfo* current = nullptr;
  std::string line;
  while (std::getline(input, line)) {
    // Blank and comment lines count too, so L matches an editor's numbering.
    ++line_num;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Keys and values come from the line with all whitespace removed, so a
    // value never holds a space or a tab.
    const std::string compact = StringUtils::RemoveAllWhitespace(line);
    if (compact.empty() || compact[0] == '#') continue;

    // Every key ends at its "=" and holds no other "=", so the key of a line
    // is its text up to the first "=" and the value is all that follows.
    const size_t equals = compact.find('=');
    const std::string key =
        equals == std::string::npos ? "" : compact.substr(0, equals + 1);
    const std::string value =
        equals == std::string::npos ? "" : compact.substr(equals + 1);

    if (IsSoftwareKey(key)) {
      ++block_num;
      if (!IsBlockComplete(target, current)) {
        std::cout << "\n"
                  << ReadingPrefix(line_num, block_num)
                  << "Encountered new 'SOFTWARE' tag, but not enough "
                  << "information was provided in the previous block. "
                  << "Aborting." << std::endl;
        return false;
      }
      const Software software = StringToSoftware(value);
      if (software == SOFTWARE_UNSET) {
        std::cout << ReadingPrefix(line_num, block_num)
                  << "Unable to parse Software '" << value
                  << "'. Options are: MASS, METASKAT, RAREMETAL, or SEQMETA."
                  << "Aborting." << std::endl;
        return false;
      }
      blocks->emplace_back();
      current = &blocks->back();
      current->software = software;
      FillDefaultFileSettings(current);
      continue;
    }

    const ScriptKey* script_key = FindScriptKey(key);
    if (script_key == nullptr) {
      std::cout << ReadingPrefix(line_num, block_num)
                << "Unable to parse line: '" << compact << "'"
                << "Aborting." << std::endl;
      return false;
    }
    if (current == nullptr) {
      std::cout << ReadingPrefix(line_num, block_num) << "Found '" << compact
                << "' before any 'SOFTWARE' line; every setting must follow "
                << "the SOFTWARE line of its block. Aborting." << std::endl;
      return false;
    }
    if (!ApplyScriptKey(*script_key, value, line_num, block_num, current)) {
      return false;
    }
  }
  return true;
}

std::string StripQuotes(const std::string& value) {
  std::string result = value;
  if (value.size() > 1 && ((value.front() == '"' && value.back() == '"') ||
                           (value.front() == '\'' && value.back() == '\''))) {
    result = value.substr(1, value.size() - 2);
  }
  // Whitespace never reaches a value, so an empty one is how a script asks
  // for a space.
  if (result.empty()) return " ";
  if (result == "\\t") return "\t";
  if (result == "\\n") return "\n";
  if (result == "\\s") return " ";
  if (result[0] == '\\') {
    std::cout << "\nWARNING: Found string '" << result
              << "' in script file; the escape character is unsupported "
              << "by Corvane, and is unlikely to work correctly. Please "
              << "update script file (and make appropriate changes to "
              << "other input files) to either not use escaped characters, "
              << "or use one of the supported escape characters: '"
              << "'\\s' (space), '\t' (tab), or '\n' (new-line)." << std::endl;
  }
  return result;
}

void FillDefaultFileSettings(BlockInfo* block) {
  switch (block->software) {
    case MASS:
      block->file_1.delimiter = kMassDefaultDelimiter;
      block->file_1.comment_char = kMassDefaultCommentChar;
      block->file_2.delimiter = kAlleleFileDefaultDelimiter;
      block->file_2.comment_char = kAlleleFileDefaultCommentChar;
      break;
    case METASKAT:
      // The .MSSD file is binary: it has neither separator nor comments.
      block->file_1.delimiter = kMInfoDefaultDelimiter;
      block->file_1.comment_char = kMInfoDefaultCommentChar;
      break;
    case RAREMETAL:
      block->file_1.delimiter = kRareMetalGroupFileBlankRuns;
      block->file_1.comment_char = kRareMetalGroupFileDefaultCommentChar;
      block->file_2.delimiter = kRareMetalScoreFileDefaultDelimiter;
      block->file_2.comment_char = kRareMetalScoreFileDefaultCommentChar;
      block->file_3.delimiter = kRareMetalCovFileDefaultDelimiter;
      block->file_3.comment_char = kRareMetalCovFileDefaultCommentChar;
      break;
    case SEQMETA:
      // The .RData file is binary; only the allele file is delimited text.
      block->file_2.delimiter = kAlleleFileDefaultDelimiter;
      block->file_2.comment_char = kAlleleFileDefaultCommentChar;
      break;
    case SOFTWARE_UNSET:
      break;
  }
}

bool IsBlockComplete(Software target, const BlockInfo* block) {
  if (block == nullptr) return true;
  const bool needs_alleles = target == RAREMETAL || target == METASKAT;
  const char* missing = nullptr;
  switch (block->software) {
    case MASS:
      if (block->file_1.name.empty()) {
        missing = "ERROR: Missing 'FILE' in Mass block.";
      } else if (needs_alleles && block->file_2.name.empty()) {
        missing =
            "ERROR: Missing 'ALLELE_FILE' in Mass block, which "
            "is mandatory when converting MASS to RareMetal or "
            "MetaSKAT.";
      } else if (!block->file_3.name.empty()) {
        missing = "ERROR: At most two input files expected for MASS.";
      }
      break;
    case RAREMETAL:
      if (block->file_1.name.empty()) {
        missing = "ERROR: Missing 'FILE_GROUP' in RareMetal block.";
      } else if (block->file_2.name.empty()) {
        missing = "ERROR: Missing 'FILE_SCORE' in RareMetal block.";
      } else if (block->file_3.name.empty()) {
        missing = "ERROR: Missing 'FILE_COV' in RareMetal block.";
      }
      break;
    case SEQMETA:
      if (block->file_1.name.empty()) {
        missing = "ERROR: Missing 'FILE_RDATA' in seqMeta block.";
      } else if (needs_alleles && block->file_2.name.empty()) {
        missing =
            "ERROR: Missing 'ALLELE_FILE' in SeqMeta block, which "
            "is mandatory when converting SeqMeta to RareMetal or "
            "MetaSKAT.";
      } else if (!block->file_3.name.empty()) {
        missing = "ERROR: At most two input files expected for seqMeta.";
      }
      break;
    case METASKAT:
      if (block->file_1.name.empty()) {
        missing = "ERROR: Missing 'FILE_MInfo' in MetaSKAT block.";
      } else if (block->file_2.name.empty()) {
        missing = "ERROR: Missing 'FILE_MSSD' in MetaSKAT block.";
      } else if (!block->file_3.name.empty()) {
        missing = "ERROR: Only two input files expected for MetaSKAT.";
      }
      break;
    case SOFTWARE_UNSET:
      break;
  }
  if (missing == nullptr) return true;
  std::cout << missing << std::endl;
  return false;
}

void PrintScriptFile() {
  std::cout << "\nSee documentation at:\n\t" << kScriptDocumentationUrl
            << "\nfor proper format of script file." << std::endl;
}

}  // namespace corvane
