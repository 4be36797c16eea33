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
    std::string number = "row\t";
    AppendChromosome(chr, ChromosomeNotation::kNumber, &number);
    EXPECT_EQ(std::string("row\t") + c.number, number) << c.chr;
    std::string letter;
    AppendChromosome(chr, ChromosomeNotation::kLetter, &letter);
    EXPECT_EQ(c.letter, letter) << c.chr;
  }
}

}  // namespace
}  // namespace corvane
