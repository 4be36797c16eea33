/*
 * Pins down the accepted inputs and exact outputs of the text helpers and of FloatEq, mostly
 * through tables of cases run in a loop. Many rows sit on the border between accepted and refused
 * spellings, so a change to the parsing rules shows up as a changed row. Where a standard routine
 * defines the right answer, the result is compared with that routine: strtod for reading doubles,
 * a default output stream for printing them. Failures print the text concerned, as most checks
 * share one line.
 */
#include "core/string_utils.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"

namespace string_utils {
namespace {

TEST(StringUtilsTest, SplitKeepsOrDropsEmptyFields) {
  struct Case {
    const char* text;
    const char* delimiter;
    bool skip_empty;
    std::vector<std::string> fields;
  };
  // A lone delimiter has an empty field on either side, hence two fields for "x" cut at "x", or
  // none when empty ones are skipped. An empty text gives no field at all, even when empty ones
  // are kept.
  const Case kCases[] = {
      {"x", "x", false, {"", ""}},
      {"x", "x", true, {}},
      {"a::b", "::", true, {"a", "b"}},
      {"a\t\tb", "\t", true, {"a", "b"}},
      {"a\t\tb", "\t", false, {"a", "", "b"}},
      {"a\t", "\t", false, {"a", ""}},
      {"", "\t", false, {}},
      {"abc", "", false, {}},
      {"\ta\t", "\t", true, {"a"}},
  };
  for (const Case& c : kCases) {
    std::vector<std::string> fields;
    EXPECT_TRUE(StringUtils::Split(c.text, c.delimiter, c.skip_empty, &fields));
    EXPECT_EQ(c.fields, fields) << c.text << " / " << c.delimiter;
    std::vector<std::string_view> views;
    // The type of the output vector selects the overload, so the copying and the view form must
    // agree on the same rows.
    EXPECT_TRUE(StringUtils::Split(std::string_view(c.text), c.delimiter,
                                   c.skip_empty, &views));
    EXPECT_EQ(c.fields, std::vector<std::string>(views.begin(), views.end()))
        << c.text << " / " << c.delimiter;
  }
}

TEST(StringUtilsTest, StoiFollowsAtoiAndRefusesNonZeroSpellings) {
  struct Case {
    const char* text;
    int32_t value;
    bool ok;
  };
  // Trailing text is ignored, so "1:2" reads as 1. A zero succeeds only as "0"; "00", "-0" and
  // "0.0" give the same value but return false.
  const Case kCases[] = {
      {"12abc", 12, true}, {" 7", 7, true},   {"0", 0, true},
      {"-15", -15, true},  {"1:2", 1, true},  {"00", 0, false},
      {"-0", 0, false},    {"+0", 0, false},  {"0.0", 0, false},
      {"", 0, false},      {"abc", 0, false}, {"+5", 5, true},
  };
  for (const Case& c : kCases) {
    // Starts at a value no row expects, which proves that the output is written even when Stoi
    // returns false.
    int32_t value = 99;
    EXPECT_EQ(c.ok, StringUtils::Stoi(c.text, &value)) << c.text;
    EXPECT_EQ(c.value, value) << c.text;
  }
}

TEST(StringUtilsTest, StoiWidensAndNeverOverflows) {
  uint64_t unsigned_value = 0;
  EXPECT_TRUE(StringUtils::Stoi("-1", &unsigned_value));
  // The 32-bit -1 is widened with its sign and then wraps to the top of the unsigned range.
  EXPECT_EQ(UINT64_MAX, unsigned_value);
  int64_t wide = 0;
  EXPECT_TRUE(StringUtils::Stoi("-2147483648", &wide));
  EXPECT_EQ(-2147483648LL, wide);
  int32_t value = 0;
  // Too long even for 64 bits, so this also shows that the running value is capped while digits
  // are still being read.
  EXPECT_TRUE(StringUtils::Stoi("99999999999999999999999", &value));
  EXPECT_EQ(INT32_MAX, value);
  EXPECT_TRUE(StringUtils::Stoi("-99999999999999999999999", &value));
  EXPECT_EQ(INT32_MIN, value);
}

TEST(StringUtilsTest, StodReadsRealsFractionsAndZeroSpellings) {
  struct Case {
    const char* text;
    double value;
    bool ok;
  };
  const Case kCases[] = {
      {"2.5", 2.5, true},  {"1/4", 0.25, true},   {"3e-2", 0.03, true},
      {"0", 0, true},      {"0.000", 0, true},    {"abc", 0, false},
      {"-0.0", 0, false},  {"0/1", 0, true},      {"1/", 0, false},
  };
  for (const Case& c : kCases) {
    double value = 99;
    EXPECT_EQ(c.ok, StringUtils::Stod(c.text, &value)) << c.text;
    // The stored value is compared only for accepted texts; a refused one such as "1/" is judged
    // by its return value alone.
    if (c.ok) {
      EXPECT_DOUBLE_EQ(c.value, value) << c.text;
    }
  }
  double value = 0;
  // Only one slash is allowed, whereas a zero denominator further down is accepted and gives
  // infinity.
  EXPECT_FALSE(StringUtils::Stod("1/2/3", &value));
  EXPECT_TRUE(StringUtils::Stod("inf", &value));
  EXPECT_TRUE(std::isinf(value));
  EXPECT_TRUE(StringUtils::Stod("nan", &value));
  EXPECT_TRUE(std::isnan(value));
  EXPECT_TRUE(StringUtils::Stod("1/0", &value));
  EXPECT_TRUE(std::isinf(value));
  EXPECT_FALSE(StringUtils::Stod(".", &value));
}

TEST(StringUtilsTest, StodGivesTheSameBitsAsStrtod) {
  // Halfway and near-halfway cases, long mantissas, the edges of the range
  // (subnormal, underflow, overflow) and spellings only strtod reads.
  const char* kTexts[] = {
      "0.1",
      "2.2250738585072011e-308",
      "2.2250738585072014e-308",
      "4.9406564584124654e-324",
      "2.4703282292062328e-324",
      "1e-400",
      "1.7976931348623157e308",
      "1.7976931348623159e308",
      "1e400",
      "9007199254740993",
      "0.30000000000000004441",
      "123456789012345678901234567890e-10",
      "-7.0e-5",
      "6.02214076E23",
      "1.",
      ".5",
      "+3.25",
      " 4.5",
      "4.5 ",
      "0x1p-2",
      "1e",
      "2.5abc",
      "-inf",
      "Infinity",
  };
  for (const char* text : kTexts) {
    const double expected = std::strtod(text, nullptr);
    double value = 0;
    // The result is ignored on purpose: "1e-400" underflows to 0 and returns false, yet the stored
    // value must still match.
    StringUtils::Stod(text, &value);
    // Comparing bytes is stricter than ==, which would let a zero of the wrong sign pass.
    EXPECT_EQ(0, std::memcmp(&expected, &value, sizeof(value))) << text;
  }
  // Text after an embedded NUL is ignored, as by atof.
  double value = 0;
  // The literal is split so that the 7 does not join the escape before it as an octal digit, and
  // the length 5 keeps the NUL and the 7 in the string.
  EXPECT_TRUE(StringUtils::Stod(std::string("2.5\0" "7", 5), &value));
  EXPECT_EQ(2.5, value);
}

TEST(StringUtilsTest, ZeroStringsAndExponentParts) {
  for (const char* text :
       {"000", "0.", ".0", "00.000", "0.0e5", "0.00E-3", "0.e5", "0", "0.0"}) {
    EXPECT_TRUE(IsZeroString(text)) << text;
  }
  // A sign, an exponent without a dot before it, a second dot between digits or a text of dots
  // alone is not a zero spelling.
  for (const char* text :
       {"-0", "+0.0", "0e5", "0.01", "0.0.0", "0.0x", "", ".", "..", "1"}) {
    EXPECT_FALSE(IsZeroString(text)) << text;
  }
  // "E+" has no digits but passes, while a bare "E" is too short.
  for (const char* text : {"e5", "E-07", "e+10", "E+"}) {
    EXPECT_TRUE(IsScientificNotation(text)) << text;
  }
  for (const char* text : {"E", "e5.0", "x5", "e5-"}) {
    EXPECT_FALSE(IsScientificNotation(text)) << text;
  }
  EXPECT_TRUE(IsStringDigit("7"));
  EXPECT_FALSE(IsStringDigit("77"));
}

TEST(StringUtilsTest, ItoaPrintsLikeADefaultStream) {
  struct Case {
    double value;
    const char* text;
  };
  const Case kCases[] = {
      {12.0, "12"},          {0.1, "0.1"},         {1234567.0, "1.23457e+06"},
      {0.00001, "1e-05"},    {0.000123456789, "0.000123457"},
      {-0.5, "-0.5"},        {100000.0, "100000"}, {1000000.0, "1e+06"},
      {0.123456789, "0.123457"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.text, StringUtils::Itoa(c.value)) << c.text;
    // Checks the expected text against a real stream too, so the table cannot drift from the
    // format it stands for.
    std::ostringstream stream;
    stream << c.value;
    EXPECT_EQ(stream.str(), StringUtils::Itoa(c.value));
  }
  EXPECT_EQ("-15", StringUtils::Itoa(-15));
  EXPECT_EQ("18446744073709551615", StringUtils::Itoa(UINT64_MAX));
}

TEST(StringUtilsTest, JoinSkipsDelimitersBeforeEmptyLeadingElements) {
  // Starts non-empty to show that Join replaces the old content, even when there is nothing to
  // join.
  std::string out = "stale";
  EXPECT_TRUE(StringUtils::Join(std::vector<std::string>{}, ",", &out));
  EXPECT_EQ("", out);
  EXPECT_EQ("a,b", StringUtils::Join(std::vector<std::string>{"", "a", "b"}, ","));
  EXPECT_EQ("a,,b", StringUtils::Join(std::vector<std::string>{"a", "", "b"}, ","));
  EXPECT_TRUE(StringUtils::Join(std::vector<int32_t>{1, -2}, ", ", &out));
  EXPECT_EQ("1, -2", out);
}

TEST(StringUtilsTest, PrefixSuffixAndWhitespace) {
  EXPECT_TRUE(StringUtils::HasPrefixString("abc", ""));
  EXPECT_TRUE(StringUtils::HasPrefixString("#x", "#"));
  EXPECT_FALSE(StringUtils::HasPrefixString("", "#"));
  EXPECT_EQ("x", StringUtils::StripPrefixString("#x", "#"));
  std::string out;
  // Nothing is stripped for an empty prefix, so the result is false although HasPrefixString
  // accepts it; the text is still copied out.
  EXPECT_FALSE(StringUtils::StripPrefixString("x", "", &out));
  EXPECT_EQ("x", out);
  EXPECT_TRUE(StringUtils::HasSuffixString("out/", "/"));
  EXPECT_EQ("study", StringUtils::StripSuffixString("study.RData", ".RData"));
  StringUtils::RemoveLeadingWhitespace(" \t a b", &out);
  EXPECT_EQ("a b", out);
  EXPECT_EQ("ab", StringUtils::RemoveAllWhitespace(" a\t\r\nb\v\f"));
}

TEST(FloatEqTest, AbsoluteBelowDeltaRelativeAbove) {
  struct Case {
    double a, b;
    bool equal;
  };
  // At 0.01 or below the plain difference counts: 0.005 and 0.0050009 are 9e-07 apart and match.
  // Above it the difference is relative, so 1000 and 1000.0009 match although they are 0.0009
  // apart. A difference of exactly 1e-06 from zero still counts as equal.
  const Case kCases[] = {
      {0.005, 0.0050009, true},  {0.005, 0.006, false},
      {1000.0, 1000.0009, true}, {1000.0, 1000.002, false},
      {-1.0, -1.0, true},        {0.0, 1e-06, true},
      {0.0, 1.1e-06, false},     {NAN, NAN, false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.equal, math_utils::FloatEq(c.a, c.b)) << c.a << " " << c.b;
    // Swapping the arguments must not change the answer.
    EXPECT_EQ(c.equal, math_utils::FloatEq(c.b, c.a)) << c.a << " " << c.b;
  }
}

}  // namespace
}  // namespace string_utils
