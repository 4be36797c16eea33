/*
 * Turns text into fields and numbers and back, and compares doubles with a tolerance. The helpers
 * keep no state between calls; results go to a caller's pointer or come back by value, and the
 * by-value forms drop the success flag. The integer conversions share one 32-bit parser, while the
 * real conversion tries from_chars first, then a fraction, then strtod. A real result of zero is
 * checked against the spelling of the text, which is how "0.00" is told from text that holds no
 * number. That check itself relies on Split.
 */
#include "core/string_utils.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "core/number_format.h"

namespace string_utils {

namespace {

// The cast is needed because isspace is undefined for a negative char, which bytes above 127 are
// where char is signed.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)); }

// The C atoi rule without its undefined overflow: leading whitespace, an
// optional sign, then decimal digits up to the first non-digit. Values beyond
// the 32-bit range saturate.
int32_t ParseAtoi(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t value = 0;
  // Capping at 2^32 keeps the next value * 10 + digit far inside int64_t, and the capped value is
  // still outside the 32-bit range, so it saturates below. For "99999999999" the tenth digit gives
  // 9999999999, which is cut to 4294967296, and the result is 2147483647.
  const int64_t kLimit = static_cast<int64_t>(1) << 32;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > kLimit) value = kLimit;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) {
    return std::numeric_limits<int32_t>::max();
  }
  if (value < std::numeric_limits<int32_t>::min()) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(value);
}

template <typename Container>
std::string JoinAll(const Container& elements, const std::string& delimiter) {
  std::string out;
  for (const std::string& element : elements) {
    // Tests the text built so far, not the position, so empty elements at the front vanish with
    // their delimiters: {"", "a", "b"} gives "a,b", while {"a", "", "b"} gives "a,,b".
    if (out.empty()) {
      out = element;
    } else {
      out += delimiter;
      out += element;
    }
  }
  return out;
}

}  // namespace

bool IsStringDigit(const std::string& text) {
  return text.size() == 1 && text[0] >= '0' && text[0] <= '9';
}

bool IsScientificNotation(const std::string& text) {
  if (text.size() < 2 || (text[0] != 'E' && text[0] != 'e')) return false;
  for (size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') continue;
    // A sign counts only straight after the letter, so "e+10" passes and "e5-" does not.
    if (i == 1 && (c == '+' || c == '-')) continue;
    return false;
  }
  return true;
}

bool IsZeroString(const std::string& text) {
  if (text.empty()) return false;
  if (text == "0.0" || text == "0") return true;
  std::vector<std::string> fields;
  // Empty fields are dropped, so "0." and ".0" both give the single field "0", and "0.0.0" gives
  // three and is refused. The first field may hold only zeros, which also rules out a sign or an
  // exponent without a dot, as in "-0" or "0e5".
  StringUtils::Split(text, ".", &fields);
  // A text of only dots has no field to inspect.
  if (fields.empty() || fields.size() >= 3) return false;
  for (char c : fields[0]) {
    if (c != '0') return false;
  }
  if (fields.size() == 1) return true;
  const std::string& second = fields[1];
  // Zeros may run up to an exponent, which must then take up the rest: in "0.00E-3" the second
  // field is "00E-3" and "E-3" is checked from index 2.
  for (size_t i = 0; i < second.size(); ++i) {
    if (second[i] == 'E' || second[i] == 'e') {
      return IsScientificNotation(second.substr(i));
    }
    if (second[i] != '0') return false;
  }
  return true;
}

bool StringUtils::Split(const std::string& text, const std::string& delimiter,
                        bool skip_empty, std::vector<std::string>* out) {
  // Tested before the pointer, so an empty text or delimiter succeeds even with a null `out`.
  if (text.empty() || delimiter.empty()) return true;
  if (out == nullptr) return false;
  std::vector<std::string_view> pieces;
  // The views point into `text`, which outlives this call, and are copied into strings before it
  // returns.
  Split(std::string_view(text), std::string_view(delimiter), skip_empty,
        &pieces);
  for (const std::string_view piece : pieces) out->emplace_back(piece);
  return true;
}

bool StringUtils::Split(const std::string& text, const std::string& delimiter,
                        std::vector<std::string>* out) {
  return Split(text, delimiter, true, out);
}

bool StringUtils::Split(std::string_view text, std::string_view delimiter,
                        bool skip_empty, std::vector<std::string_view>* out) {
  if (text.empty() || delimiter.empty()) return true;
  if (out == nullptr) return false;
  size_t start = 0;
  if (delimiter.size() == 1) {
    // One character, the usual case: a plain scan for it.
    const char wanted = delimiter[0];
    const char* const data = text.data();
    const size_t size = text.size();
    for (size_t i = 0; i < size; ++i) {
      if (data[i] != wanted) continue;
      if (i > start || !skip_empty) {
        out->push_back(text.substr(start, i - start));
      }
      start = i + 1;
    }
    // Whatever follows the last delimiter is the final field. With empty fields kept, "a\t" ends
    // with start equal to size, where substr is still valid and yields "".
    if (start < size || !skip_empty) out->push_back(text.substr(start));
    return true;
  }
  while (true) {
    const size_t found = text.find(delimiter, start);
    if (found == std::string_view::npos) break;
    if (found > start || !skip_empty) {
      out->push_back(text.substr(start, found - start));
    }
    // Matches do not overlap, as the search resumes after the whole delimiter: "aaa" cut at "aa"
    // leaves "" and "a".
    start = found + delimiter.size();
  }
  if (start < text.size() || !skip_empty) out->push_back(text.substr(start));
  return true;
}

bool StringUtils::HasPrefixString(const std::string& text,
                                  const std::string& prefix) {
  if (prefix.empty()) return true;
  return !text.empty() && text.size() >= prefix.size() &&
         text.compare(0, prefix.size(), prefix) == 0;
}

bool StringUtils::StripPrefixString(const std::string& text,
                                    const std::string& prefix,
                                    std::string* out) {
  if (out == nullptr) return false;
  // An empty prefix counts as present in HasPrefixString but strips nothing, so it returns false
  // here with the text copied unchanged.
  if (!prefix.empty() && !text.empty() && HasPrefixString(text, prefix)) {
    *out = text.substr(prefix.size());
    return true;
  }
  *out = text;
  return false;
}

std::string StringUtils::StripPrefixString(const std::string& text,
                                           const std::string& prefix) {
  std::string out;
  StripPrefixString(text, prefix, &out);
  return out;
}

bool StringUtils::HasSuffixString(const std::string& text,
                                  const std::string& suffix) {
  if (suffix.empty()) return true;
  return !text.empty() && text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool StringUtils::StripSuffixString(const std::string& text,
                                    const std::string& suffix,
                                    std::string* out) {
  if (out == nullptr) return false;
  if (!suffix.empty() && !text.empty() && HasSuffixString(text, suffix)) {
    *out = text.substr(0, text.size() - suffix.size());
    return true;
  }
  *out = text;
  return false;
}

std::string StringUtils::StripSuffixString(const std::string& text,
                                           const std::string& suffix) {
  std::string out;
  StripSuffixString(text, suffix, &out);
  return out;
}

void StringUtils::RemoveLeadingWhitespace(const std::string& text,
                                          std::string* out) {
  if (out == nullptr) return;
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  *out = text.substr(i);
}

void StringUtils::RemoveAllWhitespace(const std::string& text,
                                      std::string* out) {
  if (out == nullptr) return;
  // Cleared before `text` is read, so `out` must not point to the same string as `text`.
  out->clear();
  for (char c : text) {
    if (!IsSpace(c)) out->push_back(c);
  }
}

std::string StringUtils::RemoveAllWhitespace(const std::string& text) {
  std::string out;
  RemoveAllWhitespace(text, &out);
  return out;
}

bool StringUtils::Stoi(std::string_view text, int32_t* out) {
  if (out == nullptr) return false;
  *out = ParseAtoi(text);
  // A zero may mean that no digits were found, so only the exact text "0" vouches for it; "00" and
  // "-0" are refused.
  return *out != 0 || text == "0";
}

bool StringUtils::Stoi(std::string_view text, int64_t* out) {
  if (out == nullptr) return false;
  *out = ParseAtoi(text);
  return *out != 0 || text == "0";
}

bool StringUtils::Stoi(std::string_view text, uint64_t* out) {
  if (out == nullptr) return false;
  // A negative value wraps modulo 2^64 when converted: "-1" is stored as the largest uint64_t and
  // still counts as success.
  const int32_t value = ParseAtoi(text);
  *out = static_cast<uint64_t>(static_cast<int64_t>(value));
  return value != 0 || text == "0";
}

bool StringUtils::Stod(std::string_view text, double* out) {
  if (out == nullptr) return false;
  // from_chars rounds correctly, as strtod does, so where it reads the whole
  // text both give the same value; it is much faster and needs no
  // terminated copy. It stops at a '/', so a fraction never ends here.
  const char* end = text.data() + text.size();
  const std::from_chars_result read = std::from_chars(text.data(), end, *out);
  // The error code comes first because from_chars leaves *out untouched on failure. A zero does
  // not return here even if read whole, since its spelling must still pass IsZeroString at the
  // end.
  if (read.ec == std::errc() && read.ptr == end && !std::isnan(*out) &&
      *out != 0.0) {
    return true;
  }
  const size_t slash = text.find('/');
  if (slash != std::string_view::npos) {
    const std::string_view numerator = text.substr(0, slash);
    const std::string_view denominator = text.substr(slash + 1);
    if (numerator.find('/') != std::string_view::npos ||
        denominator.find('/') != std::string_view::npos) {
      return false;
    }
    double top = 0.0;
    double bottom = 0.0;
    // Both halves must be accepted on their own, so "1/" fails on its empty denominator. The
    // quotient gets no zero check: "0/1" succeeds with 0, and "1/0" succeeds with infinity.
    if (!Stod(numerator, &top) || !Stod(denominator, &bottom)) return false;
    *out = top / bottom;
    return true;
  }
  // Everything from_chars does not read whole (blanks, a '+' sign,
  // hexadecimal, trailing text, values out of range, NaN payloads) goes to
  // strtod.
  if (read.ec != std::errc() || read.ptr != end || std::isnan(*out)) {
    // strtod needs a closing NUL, which a view does not promise.
    const std::string terminated(text);
    *out = std::strtod(terminated.c_str(), nullptr);
  }
  // strtod gives 0 for "abc" and for the underflowing "1e-400"; neither spells zero, so both
  // return false with 0 stored.
  return *out != 0.0 || std::isnan(*out) || IsZeroString(std::string(text));
}

std::string StringUtils::Itoa(int32_t value) { return std::to_string(value); }
std::string StringUtils::Itoa(int64_t value) { return std::to_string(value); }
std::string StringUtils::Itoa(uint64_t value) { return std::to_string(value); }

std::string StringUtils::Itoa(double value) {
  char buffer[kFormatDoubleBufferSize];
  return std::string(buffer, FormatDouble(value, buffer));
}

bool StringUtils::Join(const std::vector<std::string>& elements,
                       const std::string& delimiter, std::string* out) {
  if (out == nullptr) return false;
  *out = JoinAll(elements, delimiter);
  return true;
}

bool StringUtils::Join(const std::vector<int32_t>& elements,
                       const std::string& delimiter, std::string* out) {
  if (out == nullptr) return false;
  out->clear();
  for (size_t i = 0; i < elements.size(); ++i) {
    // Goes by position, unlike JoinAll.
    if (i > 0) out->append(delimiter);
    AppendInt(elements[i], out);
  }
  return true;
}

bool StringUtils::Join(const std::set<std::string>& elements,
                       const std::string& delimiter, std::string* out) {
  if (out == nullptr) return false;
  *out = JoinAll(elements, delimiter);
  return true;
}

std::string StringUtils::Join(const std::vector<std::string>& elements,
                              const std::string& delimiter) {
  return JoinAll(elements, delimiter);
}

std::string StringUtils::Join(const std::set<std::string>& elements,
                              const std::string& delimiter) {
  return JoinAll(elements, delimiter);
}

}  // namespace string_utils

namespace math_utils {

// The extern declarations in the header give these constants external linkage; a const at
// namespace scope would otherwise be local to this file.
const double DELTA = 0.01;
const double ABSOLUTE_CONVERGENCE_THRESHOLD = 1e-06;

bool AbsoluteConvergenceSafe(double a, double b, double delta,
                             double threshold) {
  if (std::fabs(a) <= delta || std::fabs(b) <= delta) {
    return std::fabs(a - b) <= threshold;
  }
  // Dividing by the smaller magnitude makes the result independent of argument order, and with a
  // delta of zero or more that magnitude is above zero here. With the defaults, 1000 and 1000.0009
  // differ by 9e-07 relatively and match, while 1000 and 1000.002 differ by 2e-06 and do not.
  return std::fabs(a - b) / std::min(std::fabs(a), std::fabs(b)) <= threshold;
}

bool AbsoluteConvergenceSafe(double a, double b) {
  return AbsoluteConvergenceSafe(a, b, DELTA, ABSOLUTE_CONVERGENCE_THRESHOLD);
}

bool FloatEq(double a, double b) { return AbsoluteConvergenceSafe(a, b); }

}  // namespace math_utils
