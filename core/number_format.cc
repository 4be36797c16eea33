#include "core/number_format.h"

#include <charconv>
#include <cstdio>
#include <system_error>

namespace string_utils {

char* FormatDouble(double value, char* first) {
  char* const last = first + kFormatDoubleBufferSize;
  // General format with precision 6 is the "%g" rule, NaN and infinity
  // spellings included, and runs several times faster than printf.
  const std::to_chars_result result =
      std::to_chars(first, last, value, std::chars_format::general, 6);
  if (result.ec == std::errc()) return result.ptr;
  const int n = std::snprintf(first, kFormatDoubleBufferSize, "%g", value);
  return n > 0 ? first + n : first;
}

// Appending by length, not by iterator range, takes the string's fast
// append path.
void AppendDouble(double value, std::string* out) {
  char text[kFormatDoubleBufferSize];
  out->append(text, static_cast<size_t>(FormatDouble(value, text) - text));
}

void AppendInt(int64_t value, std::string* out) {
  char text[24];
  const char* end = std::to_chars(text, text + sizeof(text), value).ptr;
  out->append(text, static_cast<size_t>(end - text));
}

void AppendUint(uint64_t value, std::string* out) {
  char text[24];
  const char* end = std::to_chars(text, text + sizeof(text), value).ptr;
  out->append(text, static_cast<size_t>(end - text));
}

}  // namespace string_utils
