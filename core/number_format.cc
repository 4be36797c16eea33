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

void AppendDouble(double value, std::string* out) {
  char text[kFormatDoubleBufferSize];
  out->append(text, FormatDouble(value, text));
}

void AppendInt(int64_t value, std::string* out) {
  char text[24];
  out->append(text, std::to_chars(text, text + sizeof(text), value).ptr);
}

void AppendUint(uint64_t value, std::string* out) {
  char text[24];
  out->append(text, std::to_chars(text, text + sizeof(text), value).ptr);
}

}  // namespace string_utils
