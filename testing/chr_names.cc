/*
 * Rewrites expected outputs so that their chromosome names carry "chr". ChrOutputs sends each file
 * through ChrOutput, which picks a rewriter by the file's name. The text rewriters edit line by
 * line through EachLine, while PrefixRDataStrings patches length-prefixed strings in binary data.
 * IsChrPos tells variants from other names where both can occur.
 */
#include "testing/chr_names.h"

#include <cstdint>
#include <filesystem>

namespace corvane_testing {

namespace {

// Applies `edit` to every line of `text` (without its line end).
template <typename Edit>
std::string EachLine(const std::string& text, Edit edit) {
  // Line ends are kept as they are: "a\nb" gives two edited lines and one '\n', and a final '\n'
  // is not followed by an extra empty line.
  std::string edited;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    end = end == std::string::npos ? text.size() : end;
    edited += edit(text.substr(begin, end - begin));
    if (end < text.size()) edited += '\n';
    begin = end + 1;
  }
  return edited;
}

// Whether `text` is CHR:POS, CHR one of 1-22, X and Y.
bool IsChrPos(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon + 1 == text.size()) return false;
  const std::string chr = text.substr(0, colon);
  // At most two digits reach std::stoi below, so it can neither throw nor overflow.
  const bool number = !chr.empty() && chr.size() <= 2 &&
                      chr.find_first_not_of("0123456789") == std::string::npos;
  const bool chr_ok = chr == "X" || chr == "Y" ||
                      (number && std::stoi(chr) >= 1 && std::stoi(chr) <= 22);
  return chr_ok &&
         text.find_first_not_of("0123456789", colon + 1) == std::string::npos;
}

// `text`, a list of variants (and of genes, which keep their names), with
// "chr" before every line that starts with a variant.
std::string PrefixListedVariants(const std::string& text) {
  return EachLine(text, [](const std::string& line) {
    return IsChrPos(line.substr(0, line.find('\t'))) ? "chr" + line : line;
  });
}

}  // namespace

std::string PrefixDataLines(const std::string& text) {
  return EachLine(text, [](const std::string& line) {
    return line.empty() || line[0] == '#' ? line : "chr" + line;
  });
}

std::string PrefixField(const std::string& text, char separator, int field) {
  return EachLine(text, [=](const std::string& line) {
    if (line.empty() || line[0] == '#' || line.rfind("SetID", 0) == 0) {
      return line;
    }
    size_t at = 0;
    // With ' ' and field 2, "g 5 1:10" moves `at` to 2, then 4, and becomes "g 5 chr1:10". The
    // line must hold `field` separators: npos + 1 is 0, which would start the search over.
    for (int k = 0; k < field; ++k) at = line.find(separator, at) + 1;
    return line.substr(0, at) + "chr" + line.substr(at);
  });
}

std::string PrefixRDataStrings(const std::string& bytes) {
  std::string renamed;
  size_t copied = 0;
  // `i` stands at a possible length word, just after a header word ending in 9. Numbers can hold
  // that byte too, so the length, the bounds and the text are tested as well; 3 is the length of
  // "1:1".
  for (size_t i = 4; i + 4 <= bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i - 1]) != 9) continue;
    uint32_t length = 0;
    for (size_t k = 0; k < 4; ++k) {
      length = (length << 8) | static_cast<unsigned char>(bytes[i + k]);
    }
    if (length < 3 || length > 32 || i + 4 + length > bytes.size()) continue;
    const std::string text = bytes.substr(i + 4, length);
    if (!IsChrPos(text)) continue;
    renamed += bytes.substr(copied, i - copied);
    // The length word must grow with its text, from 5 to 8 for "1:100". Vector counts count
    // elements, not bytes, and stay valid.
    const uint32_t longer = length + 3;
    for (int shift = 24; shift >= 0; shift -= 8) {
      renamed += static_cast<char>((longer >> shift) & 0xff);
    }
    renamed += "chr" + text;
    copied = i + 4 + length;
    // The loop's ++i then brings `i` to `copied`, the first byte not yet handled.
    i = copied - 1;
  }
  return renamed + bytes.substr(copied);
}

std::string ChrOutput(const std::string& name, const std::string& plain) {
  for (const char* prefix : {"raremetal_score_", "raremetal_cov_"}) {
    if (name.rfind(prefix, 0) == 0) return PrefixDataLines(plain);
  }
  for (const char* prefix : {"dropped_variants", "snps_with_no_allele_info"}) {
    if (name.rfind(prefix, 0) == 0) return PrefixListedVariants(plain);
  }
  const std::filesystem::path path(name);
  if (path.extension() == ".MInfo") return PrefixField(plain, ' ', 2);
  if (path.extension() == ".RData") return PrefixRDataStrings(plain);
  return plain;
}

std::map<std::string, std::string> ChrOutputs(
    const std::map<std::string, std::string>& plain) {
  std::map<std::string, std::string> renamed;
  for (const auto& file : plain) {
    renamed[file.first] = ChrOutput(file.first, file.second);
  }
  return renamed;
}

}  // namespace corvane_testing
