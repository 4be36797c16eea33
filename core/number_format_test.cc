#include "core/number_format.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "gtest/gtest.h"

namespace string_utils {
namespace {

std::string Printf(double value) {
  char text[64];
  const int n = std::snprintf(text, sizeof(text), "%g", value);
  return std::string(text, n);
}

std::string Appended(double value) {
  std::string out = "x";
  AppendDouble(value, &out);
  return out.substr(1);
}

TEST(NumberFormatTest, DoublesMatchPrintfOnTrickyValues) {
  const double kInf = std::numeric_limits<double>::infinity();
  const double kNan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double value;
    const char* text;
  };
  const Case kCases[] = {
      // Rounding ties at the sixth digit and at the switch to exponents.
      {123456.5, "123456"},
      {123457.5, "123458"},
      {1234565.0, "1.23456e+06"},
      {999999.5, "1e+06"},
      {999999.4, "999999"},
      {0.0001, "0.0001"},
      {0.00009999995, "0.0001"},
      {0.000099999949, "9.99999e-05"},
      {1e-05, "1e-05"},
      {1e+06, "1e+06"},
      {100000.0, "100000"},
      {0.5, "0.5"},
      {2.5e-7, "2.5e-07"},
      {1.0 / 3.0, "0.333333"},
      {-2.0 / 3.0, "-0.666667"},
      {0.0, "0"},
      {-0.0, "-0"},
      {kInf, "inf"},
      {-kInf, "-inf"},
      {kNan, "nan"},
      {-kNan, "-nan"},
      {std::numeric_limits<double>::min(), "2.22507e-308"},
      {std::numeric_limits<double>::denorm_min(), "4.94066e-324"},
      {-std::numeric_limits<double>::denorm_min(), "-4.94066e-324"},
      {std::numeric_limits<double>::max(), "1.79769e+308"},
      {1e308, "1e+308"},
      {-1.234567e-300, "-1.23457e-300"},
      {1e100, "1e+100"},
      // Binary fractions whose seventh digit is an exact 5, at magnitudes
      // below one: round half to even either way.
      {0.0009765625, "0.000976562"},
      {0.0048828125, "0.00488281"},
      {1.52587890625e-05, "1.52588e-05"},
      {3.0517578125e-05, "3.05176e-05"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Printf(c.value), c.text) << c.text;
    EXPECT_EQ(c.text, Appended(c.value)) << c.text;
  }
}

// Random bit patterns cover every exponent, subnormals and NaN payloads;
// random decimals of a few digits cover the values the formats hold; random
// reals over forty decades and binary fractions that land exactly on a
// rounding tie cover the exact integer path the common magnitudes take.
TEST(NumberFormatTest, DoublesMatchPrintfOnRandomValues) {
  std::mt19937_64 random(20240601);
  std::uniform_int_distribution<int> digits(1, 9);
  std::uniform_int_distribution<int> exponent(-12, 12);
  std::uniform_real_distribution<double> decades(-20.0, 20.0);
  std::normal_distribution<double> normal(0.0, 1.0);
  int mismatches = 0;
  for (int i = 0; i < 600000 && mismatches < 10; ++i) {
    double value;
    switch (i % 4) {
      case 0: {
        const uint64_t bits = random();
        std::memcpy(&value, &bits, sizeof(value));
        break;
      }
      case 1: {
        const double mantissa = static_cast<double>(random() % 10000000) /
                                std::pow(10.0, digits(random));
        value = mantissa * std::pow(10.0, exponent(random));
        break;
      }
      case 2:
        value = normal(random) * std::pow(10.0, decades(random));
        break;
      default: {
        // j + odd / 2^m with j of 7 - m digits: seven significant digits
        // ending in 5, held exactly, so the sixth digit is a true tie.
        const int m = static_cast<int>(random() % 5);
        const uint64_t low = static_cast<uint64_t>(std::pow(10.0, 6 - m));
        const uint64_t j = low + random() % (9 * low);
        const uint64_t odd = m == 0 ? 0 : 2 * (random() % (1u << (m - 1))) + 1;
        value = m == 0 ? static_cast<double>(j / 10 * 10 + 5)
                       : static_cast<double>(j) + std::ldexp(odd, -m);
        if ((i & 4) != 0) value = -value;
        break;
      }
    }
    const std::string expected = Printf(value);
    const std::string actual = Appended(value);
    if (expected != actual) {
      ++mismatches;
      ADD_FAILURE() << value << ": printf " << expected << " vs " << actual;
    }
  }
}

// Values within a few ulps of a power of ten sit where the decade of the
// first digit changes, and binary fractions of a few bits land on rounding
// ties at every magnitude; both must take the exact path when close.
TEST(NumberFormatTest, DoublesMatchPrintfAtDecadesAndBinaryTies) {
  int mismatches = 0;
  auto check = [&mismatches](double value) {
    const std::string expected = Printf(value);
    const std::string actual = Appended(value);
    if (expected != actual && ++mismatches <= 10) {
      ADD_FAILURE() << value << ": printf " << expected << " vs " << actual;
    }
  };
  for (int decade = -25; decade <= 25; ++decade) {
    double value = std::pow(10.0, decade);
    for (int i = 0; i < 8; ++i) value = std::nextafter(value, 0.0);
    for (int i = 0; i < 16; ++i) {
      check(value);
      check(-value);
      value = std::nextafter(value, 1e300);
    }
  }
  std::mt19937_64 random(20261215);
  for (int i = 0; i < 400000; ++i) {
    const double numerator = static_cast<double>(random() % (1u << 24));
    check(std::ldexp(numerator, -static_cast<int>(random() % 70)));
  }
}

TEST(NumberFormatTest, IntegersPrintInDecimal) {
  std::string out;
  AppendInt(std::numeric_limits<int64_t>::min(), &out);
  out += ' ';
  AppendInt(-7, &out);
  out += ' ';
  AppendUint(0, &out);
  out += ' ';
  AppendUint(std::numeric_limits<uint64_t>::max(), &out);
  EXPECT_EQ("-9223372036854775808 -7 0 18446744073709551615", out);
}

}  // namespace
}  // namespace string_utils
