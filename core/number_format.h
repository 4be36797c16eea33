// Fast number printing for the writers: doubles exactly as a
// default-formatted output stream writes them (printf "%g": six significant
// digits, shortest of fixed and exponent forms, trailing zeros dropped) and
// integers in plain decimal, appended to a text buffer without going through
// a stream or printf.

#ifndef CORVANE_CORE_NUMBER_FORMAT_H_
#define CORVANE_CORE_NUMBER_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace string_utils {

// Room FormatDouble needs: the longest "%g" text is 13 characters
// ("-1.23457e-308").
constexpr size_t kFormatDoubleBufferSize = 32;

// Writes the "%g" text of `value` at `first`, which must have room for
// kFormatDoubleBufferSize characters, and returns the end of the text (no
// terminating NUL).
char* FormatDouble(double value, char* first);

void AppendDouble(double value, std::string* out);
void AppendInt(int64_t value, std::string* out);
void AppendUint(uint64_t value, std::string* out);

}  // namespace string_utils

#endif  // CORVANE_CORE_NUMBER_FORMAT_H_
