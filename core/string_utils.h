// Text and number helpers shared by every reader and writer: splitting,
// prefix and whitespace handling, the integer and real conversion rules that
// decide which inputs are accepted, number printing in the default stream
// format, and the approximate equality of doubles.

#ifndef CORVANE_CORE_STRING_UTILS_H_
#define CORVANE_CORE_STRING_UTILS_H_

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace string_utils {

// True when `text` is exactly one of "0" to "9".
bool IsStringDigit(const std::string& text);
// True when `text` is an exponent part: "e" or "E", an optional sign, then
// digits ("E+" with no digits passes).
bool IsScientificNotation(const std::string& text);
// True when `text` spells zero ("0", "000", "0.", ".0", "0.00E-3", ...).
bool IsZeroString(const std::string& text);

class StringUtils {
 public:
  // Appends the fields of `text` cut at every occurrence of the whole
  // `delimiter` string. Empty fields are kept only when `skip_empty` is
  // false. An empty text or an empty delimiter appends nothing.
  static bool Split(const std::string& text, const std::string& delimiter,
                    bool skip_empty, std::vector<std::string>* out);
  static bool Split(const std::string& text, const std::string& delimiter,
                    std::vector<std::string>* out);
  // The same cut into views of `text`, which must outlive them: no field is
  // copied.
  static bool Split(std::string_view text, std::string_view delimiter,
                    bool skip_empty, std::vector<std::string_view>* out);

  static bool HasPrefixString(const std::string& text,
                              const std::string& prefix);
  static bool StripPrefixString(const std::string& text,
                                const std::string& prefix, std::string* out);
  static std::string StripPrefixString(const std::string& text,
                                       const std::string& prefix);
  static bool HasSuffixString(const std::string& text,
                              const std::string& suffix);
  static bool StripSuffixString(const std::string& text,
                                const std::string& suffix, std::string* out);
  static std::string StripSuffixString(const std::string& text,
                                       const std::string& suffix);

  static void RemoveLeadingWhitespace(const std::string& text,
                                      std::string* out);
  static void RemoveAllWhitespace(const std::string& text, std::string* out);
  static std::string RemoveAllWhitespace(const std::string& text);

  // The C atoi rule on a 32-bit int (values beyond the 32-bit range
  // saturate), widened to the output type. False exactly when the value is 0
  // and the text is not "0". The output is written either way.
  static bool Stoi(std::string_view text, int32_t* out);
  static bool Stoi(std::string_view text, int64_t* out);
  static bool Stoi(std::string_view text, uint64_t* out);
  // The C atof rule, plus fractions "a/b". False when the value is 0 and the
  // text is not a zero spelling. The output is written either way. Like
  // atof, reads the text only up to an embedded NUL character.
  static bool Stod(std::string_view text, double* out);

  // Decimal text exactly as a default-formatted output stream writes it
  // (doubles: printf %g, six significant digits).
  static std::string Itoa(int32_t value);
  static std::string Itoa(int64_t value);
  static std::string Itoa(uint64_t value);
  static std::string Itoa(double value);

  static bool Join(const std::vector<std::string>& elements,
                   const std::string& delimiter, std::string* out);
  static bool Join(const std::vector<int32_t>& elements,
                   const std::string& delimiter, std::string* out);
  static bool Join(const std::set<std::string>& elements,
                   const std::string& delimiter, std::string* out);
  static std::string Join(const std::vector<std::string>& elements,
                          const std::string& delimiter);
  static std::string Join(const std::set<std::string>& elements,
                          const std::string& delimiter);
};

}  // namespace string_utils

namespace math_utils {

extern const double DELTA;
extern const double ABSOLUTE_CONVERGENCE_THRESHOLD;

// Equal within `threshold`: absolutely when either value is at most `delta`
// in magnitude, relatively otherwise. A NaN never compares equal.
bool AbsoluteConvergenceSafe(double a, double b, double delta,
                             double threshold);
bool AbsoluteConvergenceSafe(double a, double b);
bool FloatEq(double a, double b);

}  // namespace math_utils

#endif  // CORVANE_CORE_STRING_UTILS_H_
