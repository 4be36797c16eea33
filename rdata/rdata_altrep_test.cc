/*
 * Checks the text given to doubles, then builds small serialized files in memory and parses them
 * to see ALTREP items expanded or refused. ClassInfo and Altrep assemble an item, and ParseObject
 * runs the whole reader over it and returns success, printed output and the tree as text. Accepted
 * items are judged by their tree and by silence, refused ones by the exact error line, so changing
 * a message's wording or the bytes ahead of the item breaks these tests.
 */
#include "rdata/rdata_altrep.h"

#include <limits>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "rdata/rdata_reader.h"
#include "rdata/rdata_test_support.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_rdata_testing::Cell;
using corvane_rdata_testing::FileHeader;
using corvane_rdata_testing::IntVector;
using corvane_rdata_testing::kEnd;
using corvane_rdata_testing::Real;
using corvane_rdata_testing::Str;
using corvane_rdata_testing::TreeText;
using corvane_rdata_testing::Word;
using corvane_testing::CaptureStdout;

// What R 4.2's as.character() gives for each double (checked with R).
TEST(RDataAltrepTest, DoublesBecomeTheTextRGivesThem) {
  // The shorter notation wins and a tie goes to fixed: -10000 takes 6 characters either way and
  // stays fixed, while 1e5 takes 6 against 5 and turns scientific. scipen is added to the
  // scientific width, so with 5 the value 1e5 is fixed (6 against 10) but 1e10 is not (11 against
  // 10). Fixed text can show more than 15 digits, because 15 only decides the width:
  // 12345678901234567890 ties at 20 and prints the stored double in full.
  const struct {
    double value;
    int scipen;
    const char* text;
  } kCases[] = {
      {-10000, 0, "-10000"},
      {-1e5, 0, "-1e+05"},
      {-123456, 0, "-123456"},
      {1e15, 0, "1e+15"},
      {123456789012.0, 0, "123456789012"},
      {1e-4, 0, "1e-04"},
      {-1e-4, 0, "-1e-04"},
      {1234567890123456.0, 0, "1234567890123456"},
      {0.1 + 0.2, 0, "0.3"},
      {1.0 / 3, 0, "0.333333333333333"},
      {2.0 / 3, 0, "0.666666666666667"},
      {100, 0, "100"},
      {1e5, 0, "1e+05"},
      {123456.7, 0, "123456.7"},
      {1e300, 0, "1e+300"},
      {1.5e-300, 0, "1.5e-300"},
      {5e-324, 0, "4.94065645841247e-324"},
      {std::numeric_limits<double>::max(), 0, "1.79769313486232e+308"},
      {99999.99999999999, 0, "1e+05"},
      {0.000123456, 0, "0.000123456"},
      {123456789.123, 0, "123456789.123"},
      {-0.5, 0, "-0.5"},
      {-0.0, 0, "0"},
      {1e-99, 0, "1e-99"},
      {9999999999999999.0, 0, "1e+16"},
      {1e28, 0, "1e+28"},
      {12345678901234567890.0, 0, "12345678901234567168"},
      {std::numeric_limits<double>::quiet_NaN(), 0, "NaN"},
      {-std::numeric_limits<double>::infinity(), 0, "-Inf"},
      {1e5, 5, "100000"},
      {1e10, 5, "1e+10"},
      {1e-7, 5, "0.0000001"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(RDoubleAsText(c.value, c.scipen), c.text) << c.text;
  }
}

// Class information of an ALTREP item of package base, "base" being named
// by a new symbol or by a reference to an earlier one.
std::string ClassInfo(const std::string& name, uint32_t base_type,
                      const std::string& package = Word(1) + Str("base")) {
  // Word(2) is a pair-list cell with no tag or attribute bits, the only kind the reader accepts
  // here. Word(1) starts a new symbol, and the end word must directly follow the base type.
  return Word(2) + Word(1) + Str(name) + Word(2) + package + Word(2) +
         IntVector({base_type}) + Word(kEnd);
}

std::string Altrep(const std::string& name, uint32_t base_type,
                   const std::string& state, const std::string& attributes) {
  // The package is left at its default, so an item of another package has to be put together from
  // ClassInfo directly.
  return Word(238) + ClassInfo(name, base_type) + state + attributes;
}

std::string Reals(const std::vector<double>& values) {
  // 14 is R's type code for a real vector; the element count comes before the values.
  std::string bytes = Word(14) + Word(static_cast<uint32_t>(values.size()));
  for (double value : values) bytes += Real(value);
  return bytes;
}

struct Parsed {
  bool ok;
  std::string output;
  std::string tree;
};

Parsed ParseObject(const std::string& value) {
  // The item becomes the value of a cell tagged x in the top-level list, which is why expected
  // trees have the form {x=...}.
  const std::string bytes = FileHeader() + Cell("x", value) + Word(kEnd);
  const std::vector<char> data(bytes.begin(), bytes.end());
  RDataTree tree;
  // Has to exist before the parse, since the reader reports errors on std::cout.
  CaptureStdout capture;
  const bool ok = ParseRDataFile("in.RData", data.data(),
                                 static_cast<int64_t>(data.size()), &tree);
  return {ok, capture.Text(), TreeText(tree.root)};
}

TEST(RDataAltrepTest, KnownClassesExpandIntoOrdinaryVectors) {
  const std::string kNoAttributes = Word(kEnd);
  // 0x402 is a pair-list cell (2) with the tag bit 0x400 set, so a symbol, here names, comes
  // before the value. 16 is a string vector, here of two strings.
  const std::string kNames =
      Word(0x402) + Word(1) + Str("names") + Word(16) + Word(2) + Str("a") +
      Str("b") + Word(kEnd);
  // The state is length, first value and step: 3 elements from 5 by -1 give 5, 4, 3. It is used
  // again below as the numbers inside a deferred string, which needs the inner item expanded
  // first.
  const std::string intseq_5_down = Altrep(
      "compact_intseq", 13, Reals({3, 5, -1}), kNoAttributes);
  // A deferred string's state ends with one integer, a wrapper's with two. In the last row 0x20e
  // is a real vector (14) with the attribute bit 0x200, so the wrapped vector brings its own
  // attribute, inner, which must not show up in the tree.
  const struct {
    const char* name;
    std::string value;
    const char* tree;
  } kCases[] = {
      {"intseq", intseq_5_down, "int[5,4,3]"},
      {"intseq of integer state",
       Altrep("compact_intseq", 13, IntVector({2, 7, 1}), kNames),
       "int[7,8]@{names=chr[\"a\",\"b\"]}"},
      {"realseq", Altrep("compact_realseq", 14, Reals({2, 0.5, 1}), kNoAttributes),
       "dbl[0.5,1.5]"},
      {"empty intseq", Altrep("compact_intseq", 13, Reals({0, 1, 1}), kNoAttributes),
       "int[]"},
      {"deferred reals",
       Altrep("deferred_string", 16,
              Word(2) + Reals({1.5, 1e5, 1.0 / 3}) + IntVector({0}),
              kNoAttributes),
       "chr[\"1.5\",\"1e+05\",\"0.333333333333333\"]"},
      {"deferred intseq",
       Altrep("deferred_string", 16, Word(2) + intseq_5_down + IntVector({0}),
              kNoAttributes),
       "chr[\"5\",\"4\",\"3\"]"},
      {"wrap_real keeps its own attributes",
       Altrep("wrap_real", 14,
              Word(2) + Word(0x20e) + Word(2) + Real(1) + Real(2) +
                  Word(0x402) + Word(1) + Str("inner") + IntVector({1}) +
                  Word(kEnd) + IntVector({1, 1}),
              kNames),
       "dbl[1,2]@{names=chr[\"a\",\"b\"]}"},
  };
  for (const auto& c : kCases) {
    const Parsed parsed = ParseObject(c.value);
    EXPECT_TRUE(parsed.ok) << c.name << ": " << parsed.output;
    EXPECT_EQ(parsed.output, "") << c.name;
    EXPECT_EQ(parsed.tree, std::string("{x=") + c.tree + "}") << c.name;
  }
}

TEST(RDataAltrepTest, OtherClassesAndBadStatesAreRefused) {
  const std::string kPrefix =
      "ERROR in parsing RData AltrepBlock at character position ";
  // An unknown class is reported at its base-type item, a bad state at the state's first byte.
  // That byte moves with the class name: 110 for compact_intseq, 111 for names one letter longer,
  // 105 for wrap_real, five letters shorter. Three integers from 2147483646 would end at
  // 2147483648, one past INT_MAX; 1048577 is one over the least limit, which applies because the
  // data is far shorter. 0x80000000 is R's integer NA.
  const struct {
    const char* name;
    std::string value;
    std::string message;
  } kCases[] = {
      {"class of another package",
       Word(238) + ClassInfo("mmap_real", 14, Word(1) + Str("mypkg")) +
           Reals({1}) + Word(kEnd),
       kPrefix + "90: ALTREP class 'mmap_real' of package 'mypkg' cannot be "
                 "read (only compact_intseq, compact_realseq, deferred_string "
                 "and wrap_* of package 'base' can). Aborting.\n"},
      {"step of 2", Altrep("compact_intseq", 13, Reals({3, 1, 2}), Word(kEnd)),
       kPrefix + "110: unexpected state of ALTREP class 'compact_intseq'. "
                 "Aborting.\n"},
      {"sequence beyond the integers",
       Altrep("compact_intseq", 13, Reals({3, 2147483646, 1}), Word(kEnd)),
       kPrefix + "110: compact sequence of 3 elements from 2147483646 is out "
                 "of range (at most 1048576 elements). Aborting.\n"},
      {"sequence longer than the data and the least limit",
       Altrep("compact_realseq", 14, Reals({1048577, 1, 1}), Word(kEnd)),
       kPrefix + "111: compact sequence of 1048577 elements from 1 is out "
                 "of range (at most 1048576 elements). Aborting.\n"},
      {"deferred NA",
       Altrep("deferred_string", 16,
              Word(2) + IntVector({1, 0x80000000u}) + IntVector({0}),
              Word(kEnd)),
       kPrefix + "111: deferred string holds NA. Aborting.\n"},
      {"wrapper of the wrong type",
       Altrep("wrap_real", 14, Word(2) + IntVector({1}) + IntVector({0, 0}),
              Word(kEnd)),
       kPrefix + "105: unexpected state of ALTREP class 'wrap_real'. "
                 "Aborting.\n"},
  };
  for (const auto& c : kCases) {
    const Parsed parsed = ParseObject(c.value);
    EXPECT_FALSE(parsed.ok) << c.name;
    EXPECT_EQ(parsed.output, c.message) << c.name;
  }
}

}  // namespace
}  // namespace corvane
