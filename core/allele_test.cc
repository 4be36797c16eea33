/*
 * Checks that an allele gives back its text whether it is held inline or on the heap. One test
 * takes texts on both sides of the limit through construction, copying, moving, assignment and
 * printing; the other compares alleles with each other and with plain text.
 */
#include "core/allele.h"

#include <sstream>
#include <string>
#include <utility>

#include "gtest/gtest.h"

namespace corvane {
namespace {

TEST(AlleleTest, KeepsTextOfEveryLengthThroughCopiesAndMoves) {
  // Around the inline limit of 15 bases, and far beyond it.
  for (const std::string& text :
       {std::string(), std::string("A"), std::string(15, 'C'),
        std::string(16, 'G'), std::string(1000, 'T'),
        std::string("AC\0GT", 5)}) {
    // The text with a zero byte inside shows that the length comes from the count, not from a
    // terminator.
    const Allele allele(text);
    EXPECT_EQ(text, allele.view()) << text.size();
    EXPECT_EQ(text.size(), allele.size());
    EXPECT_EQ(text.empty(), allele.empty());

    Allele copy(allele);
    EXPECT_EQ(allele, copy);
    Allele moved(std::move(copy));
    EXPECT_EQ(text, moved.view());
    EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from allele is empty

    // Assigning over an allele of each other length, and over itself.
    for (const std::string& before : {std::string("G"), std::string(40, 'A')}) {
      Allele target(before);
      target = allele;
      EXPECT_EQ(text, target.view());
      Allele source(allele);
      target = std::move(source);
      EXPECT_EQ(text, target.view());
      const Allele& same = target;
      // Going through a const reference selects copy assignment, which must leave the allele alone
      // when given itself.
      target = same;
      EXPECT_EQ(text, target.view());
      // Here the argument points into the target's own storage, so releasing that first would lose
      // the text.
      target = target.view();
      EXPECT_EQ(text, target.view());
    }
    std::ostringstream out;
    out << allele;
    EXPECT_EQ(text, out.str());
  }
}

TEST(AlleleTest, ComparesWithTextOfAnyKind) {
  const Allele snv("A");
  // Twenty bases go on the heap, so both layouts are compared.
  const Allele indel(std::string(20, 'A'));
  EXPECT_TRUE(snv == "A");
  EXPECT_TRUE("A" == snv);
  EXPECT_TRUE(snv == std::string("A"));
  EXPECT_TRUE(snv != indel);
  EXPECT_TRUE(indel == std::string(20, 'A'));
  EXPECT_TRUE(indel != std::string(19, 'A'));
  EXPECT_EQ(Allele("T"), Allele("T"));
}

}  // namespace
}  // namespace corvane
