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

// A normal value taken apart for the six-digit paths: |value| = mantissa *
// 2^shift with a 53-bit mantissa, so 2^(shift + 52) <= |value| <
// 2^(shift + 53), and decade, the estimate floor((shift + 52) * log10 2) of
// floor(log10 |value|), which is exact or one too low (78913 / 2^18 is
// log10 2 closely enough for every exponent a double has, the shift rounding
// toward minus infinity). False for zero, subnormals, infinities, NaN and
// magnitudes outside about 4e-18 to 9e18.
struct BinaryForm {
  uint64_t mantissa;
  int shift;
  int decade;
};

bool TakeApart(double value, BinaryForm* form) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  form->shift = biased - 1075;
  // Zero and subnormals (biased 0), infinities and NaN (0x7FF) fall out
  // here too.
  if (form->shift > 10 || form->shift < -110) return false;
  form->mantissa =
      (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  form->decade = ((form->shift + 52) * 78913) >> 18;
  return true;
}

// The six significant digits of |value| (100000 to 999999, rounded half to
// even on the exact binary value, as printf rounds) and the decimal exponent
// of the first one, computed exactly in 128-bit integers. Handles normal
// values from about 1e-14 to 9e18, the range of real scores and covariances;
// false for the rest, which take the general path.
bool SixDigits(double value, uint32_t* digits, int* exponent) {
  BinaryForm form;
  if (!TakeApart(value, &form)) return false;
  const uint64_t mantissa = form.mantissa;
  const int shift = form.shift;
  const int k = form.decade;
  // |value| * 10^(5 - k) = num / den holds six or seven digits before the
  // point; a seventh is rounded away with the remainder.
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
    den <<= -shift;  // below 2^64 * 2^63, or 2^110 when den was 1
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
  if (quotient < 100000 || quotient >= 10000000) return false;  // be safe
  uint64_t q = static_cast<uint64_t>(quotient);
  int first = k;
  bool up;
  if (q < 1000000) {
    const Uint128 twice = remainder << 1;
    up = twice > den || (twice == den && (q & 1) != 0);
  } else {
    const uint64_t seventh = q % 10;
    q /= 10;
    ++first;
    up = seventh > 5 || (seventh == 5 && (remainder != 0 || (q & 1) != 0));
  }
  q += up;
  if (q == 1000000) {
    q = 100000;
    ++first;
  }
  *digits = static_cast<uint32_t>(q);
  *exponent = first;
  return true;
}

// Powers of ten from 1e-20 to 1e22 as the nearest doubles; from 1e0 up
// they are exact.
constexpr int kLowestPower = -20;
constexpr double kNearPowers[] = {
      1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13,
      1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5,
      1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3,
      1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19,
      1e20, 1e21, 1e22};

// The same six digits and exponent by one double-precision multiply or
// divide by an exact power of ten, whose result is within a few parts in
// 10^16 of the exact product. That settles the rounding unless the product
// lies within 1e-8 of a rounding boundary, about two values in a hundred
// million; false for those and for the magnitudes the table does not reach,
// which take the exact path.
bool RoundedSixDigits(double value, uint32_t* digits, int* exponent) {
  BinaryForm form;
  if (!TakeApart(value, &form)) return false;
  // The estimated decade, corrected by one comparison: a branch here would
  // be a coin toss the processor cannot predict. A value within an ulp of a
  // power of ten may be placed one decade off; the digits come out the same
  // (999999.99... or 99999.999... both round to 100000 and the next
  // decade), and the range check below catches anything else.
  int k = form.decade;
  if (k < kLowestPower || k >= 22) return false;
  const double magnitude = std::fabs(value);
  k += magnitude >= kNearPowers[k + 1 - kLowestPower];
  const int scale = 5 - k;
  if (scale > 22 || scale < -22) return false;
  const double x = scale >= 0 ? magnitude * kNearPowers[scale - kLowestPower]
                              : magnitude / kNearPowers[-scale - kLowestPower];
  if (x < 99999.5 || x >= 1e6) return false;
  const uint64_t whole = static_cast<uint64_t>(x);
  const double fraction = x - static_cast<double>(whole);  // exact
  if (std::fabs(fraction - 0.5) < 1e-8) return false;
  uint64_t q = whole + (fraction > 0.5);
  int first = k;
  if (q < 100000) return false;
  if (q == 1000000) {
    q = 100000;
    ++first;
  }
  *digits = static_cast<uint32_t>(q);
  *exponent = first;
  return true;
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the digits are laid out in words, first digit lowest");

// The two characters of every number below 100, the first in the low byte.
struct DigitPairs {
  uint16_t pair[100];
  constexpr DigitPairs() : pair() {
    for (int i = 0; i < 100; ++i) {
      pair[i] = static_cast<uint16_t>(('0' + i / 10) | ('0' + i % 10) << 8);
    }
  }
};
constexpr DigitPairs kDigitPairs;

constexpr uint64_t kEightZeros = 0x3030303030303030ull;

void Store(uint64_t word, char* out) { std::memcpy(out, &word, 8); }

// The "%g" text of a value with the given six digits and exponent. The
// digits are laid out in one 64-bit word, first digit in the low byte, and
// each shape of the text is one or two whole-word stores; the output has
// room for them.
char* WriteSixDigits(bool negative, uint32_t digits, int exponent,
                     char* out) {
  const uint64_t d = uint64_t{kDigitPairs.pair[digits / 10000]} |
                     uint64_t{kDigitPairs.pair[digits / 100 % 100]} << 16 |
                     uint64_t{kDigitPairs.pair[digits % 100]} << 32 |
                     uint64_t{0x3030} << 48;
  // The last digit kept once trailing zeros go: the highest byte that is
  // not a zero digit (the first digit never is).
  const uint64_t values = (d - kEightZeros) & 0xFFFFFFFFFFFFull;
  const int last = (63 - __builtin_clzll(values)) >> 3;
  *out = '-';
  out += negative;
  if (exponent >= 0 && exponent < 6) {
    // Digits 0 to exponent, a point, then the rest when any is left.
    const int point = 8 * (exponent + 1);
    const uint64_t whole = d & ((uint64_t{1} << point) - 1);
    Store(whole | uint64_t{'.'} << point | (d - whole) << 8, out);
    return out + (last > exponent ? last + 2 : exponent + 1);
  }
  if (exponent < 0 && exponent >= -4) {
    // "0.", zeros up to the first digit, then the digits.
    std::memcpy(out, "0.000000", 8);
    Store(d, out + 1 - exponent);
    return out + 2 - exponent + last;
  }
  Store((d & 0xFF) | uint64_t{'.'} << 8 | (d & ~uint64_t{0xFF}) << 8, out);
  out += last > 0 ? last + 2 : 1;
  *out++ = 'e';
  *out++ = exponent < 0 ? '-' : '+';
  int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude >= 100) {
    *out++ = static_cast<char>('0' + magnitude / 100);
    magnitude %= 100;
  }
  std::memcpy(out, &kDigitPairs.pair[magnitude], 2);
  return out + 2;
}

// The rare values the six-digit paths leave: zero, subnormals, the far
// magnitudes, infinities and NaN. Kept out of line so the common path
// saves no registers for it.
__attribute__((noinline)) char* FormatRareDouble(double value, char* first) {
  char* const last = first + kFormatDoubleBufferSize;
  // General format with precision 6 is the "%g" rule, NaN and infinity
  // spellings included, and runs several times faster than printf.
  const std::to_chars_result result =
      std::to_chars(first, last, value, std::chars_format::general, 6);
  if (result.ec == std::errc()) return result.ptr;
  const int n = std::snprintf(first, kFormatDoubleBufferSize, "%g", value);
  return n > 0 ? first + n : first;
}

// The exact path, out of line for the same reason: it is taken for about
// two values in a hundred million and for the magnitudes the double path
// does not reach.
__attribute__((noinline)) char* FormatDoubleExactly(double value,
                                                    char* first) {
  uint32_t digits;
  int exponent;
  if (SixDigits(value, &digits, &exponent)) {
    return WriteSixDigits(std::signbit(value), digits, exponent, first);
  }
  return FormatRareDouble(value, first);
}

}  // namespace

char* FormatDouble(double value, char* first) {
  uint32_t digits;
  int exponent;
  if (RoundedSixDigits(value, &digits, &exponent)) {
    return WriteSixDigits(std::signbit(value), digits, exponent, first);
  }
  return FormatDoubleExactly(value, first);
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
