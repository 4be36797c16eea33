#include "core/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <system_error>

namespace string_utils {

namespace {

constexpr uint64_t kPowersOfTen[] = {1ull,
                                     10ull,
                                     100ull,
                                     1000ull,
                                     10000ull,
                                     100000ull,
                                     1000000ull,
                                     10000000ull,
                                     100000000ull,
                                     1000000000ull,
                                     10000000000ull,
                                     100000000000ull,
                                     1000000000000ull,
                                     10000000000000ull,
                                     100000000000000ull,
                                     1000000000000000ull,
                                     10000000000000000ull,
                                     100000000000000000ull,
                                     1000000000000000000ull,
                                     10000000000000000000ull};

__extension__ typedef unsigned __int128 Uint128;

// The six significant digits of |value| (100000 to 999999, rounded half to
// even on the exact binary value, as printf rounds) and the decimal exponent
// of the first one, computed exactly in 128-bit integers. Handles normal
// values from about 1e-17 to 1e19, the range of real scores and covariances;
// false for the rest, which take the general path.
bool SixDigits(double value, uint32_t* digits, int* exponent) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased == 0 || biased == 0x7FF) return false;  // zero, subnormal, inf
  const uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) |
                            (uint64_t{1} << 52);
  // |value| = mantissa * 2^shift, with 2^(shift + 52) <= |value| and
  // |value| < 2^(shift + 53).
  const int shift = biased - 1075;
  if (shift > 10 || shift < -110) return false;
  // floor(log10 |value|) is this estimate, floor((shift + 52) * log10 2),
  // or one more; 78913 / 2^18 is log10 2 closely enough for every exponent
  // a double has (the shift rounds toward minus infinity).
  int k = ((shift + 52) * 78913) >> 18;
  for (int attempt = 0; attempt < 2; ++attempt, ++k) {
    // digits = round(mantissa * 2^shift * 10^(5 - k)) = round(num / den).
    const int scale = 5 - k;
    if (scale > 19 || scale < -19) return false;
    Uint128 num = mantissa;
    Uint128 den = 1;
    if (scale >= 0) {
      num *= kPowersOfTen[scale];  // below 2^53 * 10^19 < 2^117
    } else {
      den = kPowersOfTen[-scale];
    }
    if (shift >= 0) {
      num <<= shift;  // below 2^117 * 2^10
    } else {
      if (-shift >= 64 && den != 1) return false;
      den <<= -shift;  // below 2^64 * 2^110, or 2^110 when den was 1
    }
    Uint128 quotient;
    Uint128 remainder;
    if (scale >= 0) {
      // A power of two: shift and mask.
      quotient = shift >= 0 ? num : num >> -shift;
      remainder = shift >= 0 ? 0 : num & (den - 1);
    } else {
      quotient = num / den;
      remainder = num % den;
    }
    if (quotient >= 1000000) continue;  // k was one too small
    if (quotient < 100000) return false;  // cannot happen; be safe
    uint64_t q = static_cast<uint64_t>(quotient);
    const Uint128 twice = remainder << 1;
    if (twice > den || (twice == den && (q & 1) != 0)) ++q;
    if (q == 1000000) {
      q = 100000;
      ++k;
    }
    *digits = static_cast<uint32_t>(q);
    *exponent = k;
    return true;
  }
  return false;
}

// The "%g" text of a value with the given six digits and exponent.
char* WriteSixDigits(bool negative, uint32_t digits, int exponent,
                     char* out) {
  char d[6];
  for (int i = 5; i >= 0; --i) {
    d[i] = static_cast<char>('0' + digits % 10);
    digits /= 10;
  }
  int last = 5;  // the last digit kept once trailing zeros go
  while (last > 0 && d[last] == '0') --last;
  if (negative) *out++ = '-';
  if (exponent >= -4 && exponent < 6) {
    if (exponent < 0) {
      *out++ = '0';
      *out++ = '.';
      for (int i = -1; i > exponent; --i) *out++ = '0';
      for (int i = 0; i <= last; ++i) *out++ = d[i];
      return out;
    }
    for (int i = 0; i <= exponent; ++i) *out++ = d[i];
    if (last > exponent) {
      *out++ = '.';
      for (int i = exponent + 1; i <= last; ++i) *out++ = d[i];
    }
    return out;
  }
  *out++ = d[0];
  if (last > 0) {
    *out++ = '.';
    for (int i = 1; i <= last; ++i) *out++ = d[i];
  }
  *out++ = 'e';
  *out++ = exponent < 0 ? '-' : '+';
  int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude >= 100) {
    *out++ = static_cast<char>('0' + magnitude / 100);
    magnitude %= 100;
  }
  *out++ = static_cast<char>('0' + magnitude / 10);
  *out++ = static_cast<char>('0' + magnitude % 10);
  return out;
}

}  // namespace

char* FormatDouble(double value, char* first) {
  uint32_t digits;
  int exponent;
  if (SixDigits(value, &digits, &exponent)) {
    return WriteSixDigits(std::signbit(value), digits, exponent, first);
  }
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
