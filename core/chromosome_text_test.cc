/*
 * Checks the text written for a chromosome in both notations and with the prefix, then how the
 * run's choice and the input's style decide the output style. The choice is global state, so the
 * second test sets it through a scoped object that puts the default back.
 */
#include "core/chromosome_text.h"

#include <string>

#include "gtest/gtest.h"

namespace corvane {
namespace {

TEST(ChromosomeTextTest, AppendChromosomeWritesEachStyle) {
  struct Case {
    int chr;
    const char* number;
    const char* letter;
  };
  const Case kCases[] = {
      {1, "1", "1"},   {9, "9", "9"},   {22, "22", "22"},
      {23, "23", "X"}, {24, "24", "Y"}, {0, "0", "0"},
  };
  for (const Case& c : kCases) {
    const Chromosome chr = static_cast<Chromosome>(c.chr);
    // The text already there must survive, since AppendChromosome adds to the string and does not
    // replace it.
    std::string number = "row\t";
    AppendChromosome(chr, ChromosomeNotation::kNumber, &number);
    EXPECT_EQ(std::string("row\t") + c.number, number) << c.chr;
    std::string letter;
    AppendChromosome(chr, ChromosomeNotation::kLetter, &letter);
    EXPECT_EQ(c.letter, letter) << c.chr;
    std::string prefixed;
    AppendChromosome(chr, ChromosomeNotation::kLetter, ChromosomeStyle::kChr,
                     &prefixed);
    // Only 1 to 24 get the prefix: 23 is expected as "chrX", but 0 stays "0".
    EXPECT_EQ((c.chr >= 1 && c.chr <= 24 ? "chr" : "") + std::string(c.letter),
              prefixed)
        << c.chr;
  }
}

// Restores the run's choice when it goes.
class ScopedRunChrStyle {
 public:
  explicit ScopedRunChrStyle(ChrStyleChoice choice) { SetRunChrStyle(choice); }
  // Goes back to the default, not to the value before, so nested scopes would not restore the
  // outer choice.
  ~ScopedRunChrStyle() { SetRunChrStyle(ChrStyleChoice::kAsInput); }
};

TEST(ChromosomeTextTest, RunChoiceDecidesTheStyleOfOutputs) {
  const ChromosomeStyle kPlain = ChromosomeStyle::kPlain;
  const ChromosomeStyle kChr = ChromosomeStyle::kChr;
  const struct {
    const char* option;
    ChromosomeStyle of_plain_input;
    ChromosomeStyle of_chr_input;
  } kCases[] = {
      {"as_input", kPlain, kChr},
      {"plain", kPlain, kPlain},
      {"chr", kChr, kChr},
  };
  for (const auto& c : kCases) {
    ChrStyleChoice choice = ChrStyleChoice::kAsInput;
    ASSERT_TRUE(ParseChrStyleChoice(c.option, &choice)) << c.option;
    // Lives until the end of this pass of the loop, so each case starts from the default.
    const ScopedRunChrStyle run(choice);
    EXPECT_EQ(c.of_plain_input, OutputChromosomeStyle(kPlain)) << c.option;
    EXPECT_EQ(c.of_chr_input, OutputChromosomeStyle(kChr)) << c.option;
  }
  EXPECT_EQ(kChr, OutputChromosomeStyle(kChr));
  for (const char* bad : {"", "CHR", "Plain", "as-input", "chr "}) {
    // Starts from a value other than the default, so that a failed parse that reset the choice to
    // kAsInput would show up below.
    ChrStyleChoice choice = ChrStyleChoice::kChr;
    EXPECT_FALSE(ParseChrStyleChoice(bad, &choice)) << bad;
    EXPECT_EQ(ChrStyleChoice::kChr, choice) << bad;
  }
}

}  // namespace
}  // namespace corvane
