/*
 * Turns the text of chromosomes, positions and software versions into values and back, finds named
 * columns in a file's header, and looks up the covariance of a pair of positions. Position parsing
 * rests on the chromosome parsers, which accept names with or without "chr". Parsers return false
 * on bad text and may already have changed their output by then. The covariance lookup has a
 * silent core, ResolveCovariance, and a wrapper that prints conflicts.
 */
#include "core/records.h"

#include <cctype>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "core/string_utils.h"
#include "core/text_input.h"

using string_utils::StringUtils;

namespace file_reader_utils {

// The text must go on after the prefix: "chr" alone does not count, so removing three characters
// never leaves an empty name.
bool VcfUtils::HasChrPrefix(std::string_view text) {
  return text.size() > 3 && text.compare(0, 3, "chr") == 0;
}

// Recognizes sequence names outside 1 to 22, X and Y, with or without "chr". The fixed names are
// compared whole, while "Un" and "HLA-" match as beginnings.
bool VcfUtils::IsOtherContig(std::string_view text) {
  if (HasChrPrefix(text)) text.remove_prefix(3);
  if (text.empty()) return false;
  for (const char* name : {"M", "MT", "0", "25", "26", "XY", "EBV"}) {
    if (text == name) return true;
  }
  if (text.compare(0, 2, "Un") == 0 || text.compare(0, 4, "HLA-") == 0) {
    return true;
  }
  // Contig names join a chromosome and an accession with '_' ("1_KI270706v1
  // _random") or carry an accession's version after '.' ("GL000192.1").
  const bool has_separator = text.find_first_of("_.") != std::string_view::npos;
  const bool starts_alnum = std::isalnum(static_cast<unsigned char>(text[0]));
  // Requiring a letter keeps plain numbers out: "1.5" has a separator and starts with a digit, but
  // is not a contig name.
  bool has_letter = false;
  for (char c : text) {
    has_letter |= std::isalpha(static_cast<unsigned char>(c)) != 0;
  }
  return has_separator && starts_alnum && has_letter;
}

// Only one prefix is removed, so "chrchr1" reaches the plain parser as "chr1" and is refused.
bool VcfUtils::ParseChromosome(const std::string& text, Chromosome* chr) {
  // GRCh38 studies write "chr1" ... "chrX" for the same chromosomes.
  if (HasChrPrefix(text)) return ParsePlainChromosome(text.substr(3), chr);
  return ParsePlainChromosome(text, chr);
}

bool VcfUtils::ParsePlainChromosome(const std::string& text, Chromosome* chr) {
  if (text == "X") {
    *chr = CHROMOSOME_X;
    return true;
  }
  if (text == "Y") {
    *chr = CHROMOSOME_Y;
    return true;
  }
  // "1" to "22" exactly: no sign, no blanks, no leading zero.
  const bool one_digit = text.size() == 1 && text[0] >= '1' && text[0] <= '9';
  // A first digit of 1 allows any second digit, giving 10 to 19, while a first digit of 2 allows 0
  // to 2. So "22" passes, and "23" and "05" fail.
  const bool two_digits = text.size() == 2 && text[0] >= '1' &&
                          text[0] <= '2' && text[1] >= '0' && text[1] <= '9' &&
                          (text[0] == '1' || text[1] <= '2');
  if (!one_digit && !two_digits) {
    *chr = CHROMOSOME_UNKNOWN;
    return false;
  }
  const int value = one_digit ? text[0] - '0'
                              : (text[0] - '0') * 10 + (text[1] - '0');
  *chr = static_cast<Chromosome>(value);
  return true;
}

// Also accepts the numeric codes 23 and 24 for X and Y, with or without "chr". ParseChromosome
// refuses these, so they are handled before it is called.
bool VcfUtils::ParseChromosomeOrNumber(const std::string& text,
                                       Chromosome* chr) {
  const std::string number = HasChrPrefix(text) ? text.substr(3) : text;
  if (number == "23") {
    *chr = CHROMOSOME_X;
    return true;
  }
  if (number == "24") {
    *chr = CHROMOSOME_Y;
    return true;
  }
  return ParseChromosome(text, chr);
}

// Gives the name without a prefix; a value outside the known range gives an empty string.
std::string VcfUtils::PrintChromosome(Chromosome chr) {
  if (chr == CHROMOSOME_UNKNOWN) return "Unknown";
  if (chr == CHROMOSOME_X) return "X";
  if (chr == CHROMOSOME_Y) return "Y";
  if (chr >= 1 && chr <= 22) return std::to_string(static_cast<int>(chr));
  return "";
}

}  // namespace file_reader_utils

namespace corvane {

using file_reader_utils::VcfUtils;

bool ParsePosition(const std::string& text, Chromosome* chr, uint64_t* pos) {
  // The text split at ':', empty pieces dropped, must give exactly two
  // pieces. Readers parse a position for every row, so the pieces are
  // views, not copies.
  std::string_view pieces[2];
  size_t count = 0;
  size_t start = 0;
  // The loop runs one step past the last character so that the end of the text closes the final
  // piece. For "1:100", i = 1 closes "1" and i = 5 closes "100".
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != ':') continue;
    if (i > start) {
      // A third non-empty piece, as in "1:2:3", is refused before anything is stored.
      if (count == 2) return false;
      pieces[count++] = std::string_view(text).substr(start, i - start);
    }
    start = i + 1;
  }
  if (count != 2) return false;
  if (!VcfUtils::ParseChromosome(std::string(pieces[0]), chr)) return false;
  // By now *chr is set, so it holds the parsed chromosome even if the number is refused.
  return StringUtils::Stoi(pieces[1], pos);
}

bool ParsePosition(const std::string& text, Position* position) {
  return ParsePosition(text, &position->chr, &position->pos);
}

bool IsOtherContigVariant(std::string_view text) {
  // Without a ':' find returns npos, and substr then keeps the whole text.
  return VcfUtils::IsOtherContig(text.substr(0, text.find(':')));
}

ChromosomeStyle ChromosomeStyleOf(std::string_view text) {
  return VcfUtils::HasChrPrefix(text) ? ChromosomeStyle::kChr
                                      : ChromosomeStyle::kPlain;
}

const char* ChromosomePrefix(Chromosome chr, ChromosomeStyle style) {
  // Only the values 1 to 24 get the prefix, so an unknown chromosome prints as "Unknown:5" even in
  // the "chr" style.
  const bool named = chr >= 1 && chr <= file_reader_utils::CHROMOSOME_Y;
  return style == ChromosomeStyle::kChr && named ? "chr" : "";
}

std::string PrintPosition(const Position& position, ChromosomeStyle style) {
  return ChromosomePrefix(position.chr, style) +
         VcfUtils::PrintChromosome(position.chr) + ":" +
         std::to_string(position.pos);
}

bool ParseSoftwareVersion(const std::string& text, SoftwareVersion* version) {
  if (version == nullptr) return false;
  *version = SoftwareVersion();
  // The version has been reset by this point, so a failed parse does not leave the caller's old
  // value in place.
  const std::string compact = StringUtils::RemoveAllWhitespace(text);
  if (compact.empty()) return false;
  std::vector<std::string> parts;
  StringUtils::Split(compact, ".", &parts);
  if (parts.size() > 3) return false;
  // Parts fill the fields from the left, and those not given keep their defaults: "4.13" sets
  // major and minor only. If a later part is not a number, the earlier fields stay set.
  int32_t* fields[] = {&version->major, &version->minor, &version->build};
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!StringUtils::Stoi(parts[i], fields[i])) return false;
  }
  return true;
}

std::string PrintSoftwareVersion(DefaultSoftwareVersion version) {
  switch (version) {
    case MASS_VERSION:
      return "7.0";
    case METASKAT_VERSION:
      return "0.40";
    case RAREMETAL_VERSION:
      return "4.13.5";
    case RAREMETAL_OLD_VERSION:
      return "0.4.0";
    case SEQMETA_VERSION:
      return "1.5";
  }
  return "Unknwn";
}

// A negative field counts as absent and hides those after it: 4, 13, -1 prints "4.13", and 4, -1,
// 5 prints "4".
std::string PrintSoftwareVersion(const SoftwareVersion& version) {
  if (version.major < 0) return "Unknown";
  std::string text = std::to_string(version.major);
  if (version.minor >= 0) {
    text += "." + std::to_string(version.minor);
    if (version.build >= 0) text += "." + std::to_string(version.build);
  }
  return text;
}

// The keys of `columns` are the names to find; their values receive the positions. A line that
// matches only some names still updates those entries, so the values are meaningful only when the
// result is true.
bool GetColumnIndices(const FileInfo& file, std::map<std::string, int>* columns,
                      int* header_line) {
  if (header_line != nullptr) *header_line = 0;
  TextInput input;
  if (!input.Open(file.name)) {
    std::cout << "ERROR. Unable to find file '" << file.name << "'. Aborting."
              << std::endl;
    return false;
  }
  const size_t wanted = columns->size();
  std::string_view text;
  while (input.Next(&text) == TextInput::Line::kRead) {
    const std::string line(text);
    const bool is_comment =
        StringUtils::HasPrefixString(line, file.comment_char);
    std::string stripped;
    StringUtils::StripPrefixString(line, file.comment_char, &stripped);
    std::vector<std::string> tokens;
    StringUtils::Split(stripped, file.delimiter, &tokens);
    // A line with fewer fields than wanted names cannot be the header, so the name lookups are
    // skipped.
    if (tokens.size() >= wanted) {
      size_t matches = 0;
      for (size_t i = 0; i < tokens.size(); ++i) {
        auto found = columns->find(tokens[i]);
        if (found != columns->end()) {
          // Columns count from 1: the first field of the line gets 1.
          found->second = static_cast<int>(i) + 1;
          ++matches;
        }
      }
      if (matches == wanted) {
        // The line number is given only for a header that is not a comment line. After success, 0
        // therefore means that the names were found in a comment.
        if (!is_comment && header_line != nullptr) {
          *header_line = input.line_number();
        }
        return true;
      }
    }
    // The scan covers the leading comment lines and one further line.
    if (!is_comment) break;
  }
  return false;
}

// Looks for the pair in both orders, since it may be stored either way round. *value is untouched
// when the pair is missing, and holds the a, b entry when the two orders conflict.
PairCovariance ResolveCovariance(const Position& a, const Position& b,
                                 const CovarianceMap& covariances,
                                 double* value) {
  const double* forward = covariances.Find(a, b);
  if (forward != nullptr) *value = *forward;
  // For a position paired with itself, both orders are the same entry. Skipping the second lookup
  // also keeps a NaN there from being compared with itself and reported as a conflict.
  const double* backward = a == b ? nullptr : covariances.Find(b, a);
  if (forward != nullptr && backward != nullptr) {
    // Exact comparison on purpose: a NaN counts as different.
    return *forward == *backward ? PairCovariance::kFound
                                 : PairCovariance::kConflicting;
  }
  if (backward != nullptr) {
    *value = *backward;
    return PairCovariance::kFound;
  }
  return forward != nullptr ? PairCovariance::kFound
                            : PairCovariance::kMissing;
}

std::string CovarianceConflictMessage(const Position& a, const Position& b) {
  std::ostringstream message;
  message << "ERROR in Looking up Covariance: two different covariance "
          << "values were found for Positions " << a.chr << ":" << a.pos
          << " and " << b.chr << ":" << b.pos << ". Aborting.\n";
  return message.str();
}

// Returns false for both a missing pair and a conflict; only the conflict prints a message.
// Callers that must tell the two apart need ResolveCovariance.
bool LookupCovariance(const Position& a, const Position& b,
                      const CovarianceMap& covariances, double* value) {
  const PairCovariance result = ResolveCovariance(a, b, covariances, value);
  if (result == PairCovariance::kConflicting) {
    std::cout << CovarianceConflictMessage(a, b) << std::flush;
  }
  return result == PairCovariance::kFound;
}

}  // namespace corvane
