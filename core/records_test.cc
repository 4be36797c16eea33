/*
 * Checks the parsing, printing and lookup helpers of the study model against literal inputs and
 * exact expected results. Most tests walk a table of cases and stream the input into the
 * assertion, so that a failing row names itself. Error messages go to standard output, so the
 * tests that expect one capture it and compare the whole text. The tests share no state, but
 * inside one test later steps can build on earlier ones, as where the covariance map gains entries
 * between lookups.
 */
#include "core/records.h"

#include <algorithm>

#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_testing::CaptureStdout;
using corvane_testing::ScratchDir;
using corvane_testing::WriteFile;
using file_reader_utils::VcfUtils;

TEST(ChromosomeTest, ParsesOnlyTheTwentyFourNames) {
  Chromosome chr;
  for (int i = 1; i <= 22; ++i) {
    EXPECT_TRUE(VcfUtils::ParseChromosome(std::to_string(i), &chr));
    EXPECT_EQ(i, chr);
    EXPECT_EQ(std::to_string(i), VcfUtils::PrintChromosome(chr));
  }
  EXPECT_TRUE(VcfUtils::ParseChromosome("X", &chr));
  EXPECT_EQ(23, chr);
  EXPECT_TRUE(VcfUtils::ParseChromosome("Y", &chr));
  EXPECT_EQ(24, chr);
  // GRCh38 names of the same chromosomes.
  const std::pair<const char*, int> kChrNames[] = {
      {"chr1", 1}, {"chr9", 9}, {"chr10", 10}, {"chr22", 22}, {"chrX", 23},
      {"chrY", 24}};
  for (const auto& name : kChrNames) {
    EXPECT_TRUE(VcfUtils::ParseChromosome(name.first, &chr)) << name.first;
    EXPECT_EQ(name.second, chr) << name.first;
  }
  for (const char* text :
       {"x", "23", "MT", " 1", "01", "0", "", "1 ", "-1", "+1", "chr", "chr23",
        "chrM", "chr01", "Chr1", "CHR1", "chr 1", "chrchr1", "chr1_KI270706v1"}) {
    // Starts from a valid chromosome, so that the 0 checked below can only have been written by
    // the failing call.
    chr = file_reader_utils::CHROMOSOME_X;
    EXPECT_FALSE(VcfUtils::ParseChromosome(text, &chr)) << text;
    EXPECT_EQ(0, chr) << text;
  }
  EXPECT_EQ("Unknown", VcfUtils::PrintChromosome(static_cast<Chromosome>(0)));

  // Data rows of MASS and RAREMETAL files write X and Y as numbers.
  EXPECT_TRUE(VcfUtils::ParseChromosomeOrNumber("23", &chr));
  EXPECT_EQ(23, chr);
  EXPECT_TRUE(VcfUtils::ParseChromosomeOrNumber("Y", &chr));
  EXPECT_EQ(24, chr);
  EXPECT_TRUE(VcfUtils::ParseChromosomeOrNumber("chr24", &chr));
  EXPECT_EQ(24, chr);
  EXPECT_TRUE(VcfUtils::ParseChromosomeOrNumber("chr7", &chr));
  EXPECT_EQ(7, chr);
  // The number form ends at 24, so 25 fails with or without the prefix.
  EXPECT_FALSE(VcfUtils::ParseChromosomeOrNumber("25", &chr));
  EXPECT_FALSE(VcfUtils::ParseChromosomeOrNumber("chr25", &chr));
  EXPECT_EQ("", VcfUtils::PrintChromosome(static_cast<Chromosome>(25)));
}

// Names of sequences a study may carry but no conversion can use, against
// names that are simply malformed.
TEST(ChromosomeTest, TellsOtherContigsFromBadNames) {
  for (const char* text :
       {"MT", "M", "chrM", "chrMT", "0", "25", "26", "chr26", "XY", "EBV",
        "chrEBV", "chrUn_GL000195v1", "Un", "chr1_KI270706v1_random",
        "GL000192.1", "KI270706.1", "NC_012920.1", "HLA-A*01:01:01:01"}) {
    EXPECT_TRUE(VcfUtils::IsOtherContig(text)) << text;
  }
  // "23" is refused by ParseChromosome yet is no other contig, because it means X to the number
  // form. Malformed names such as "01" or " MT" must be refused here too, or readers would drop
  // their variants silently instead of reporting an error.
  for (const char* text : {"1", "chr1", "X", "23", "", "chr", "01", "1.0",
                           "x", " MT", "_1", ".1", "chr 1", "one two", "-1"}) {
    EXPECT_FALSE(VcfUtils::IsOtherContig(text)) << text;
  }
}

TEST(PositionTest, ParsePositionAcceptsOnlyChrColonPos) {
  struct Case {
    const char* text;
    bool ok;
    const char* printed;
  };
  // Empty pieces between colons are skipped, so "1::100", ":1:100" and "1:100:" all read as 1:100,
  // while a third piece that is not empty fails. Trailing letters after the digits are ignored,
  // and a position of zero is taken as "0" but not as "00". The printed form of "chr1:5" is "1:5",
  // since a Position does not keep the prefix.
  const Case kCases[] = {
      {"1:100", true, "1:100"},    {"Y:0", true, "Y:0"},
      {"1:100abc", true, "1:100"}, {"1::100", true, "1:100"},
      {"X:100", true, "X:100"},    {"1:00", false, ""},
      {"23:5", false, ""},         {"1:100:200", false, ""},
      {"1", false, ""},            {"chr1:5", true, "1:5"},
      {"chrX:7", true, "X:7"},     {"chrM:7", false, ""},
      {":1:100", true, "1:100"},   {"1:100:", true, "1:100"},
      {"", false, ""},             {":", false, ""},
  };
  for (const Case& c : kCases) {
    Position p;
    EXPECT_EQ(c.ok, ParsePosition(c.text, &p)) << c.text;
    // Rows that must fail have no position to print; their third column is only a filler.
    if (c.ok) {
      EXPECT_EQ(c.printed, PrintPosition(p)) << c.text;
    }
  }
  EXPECT_EQ("Unknown:5", PrintPosition(Position{Chromosome(0), 5}));
}

TEST(PositionTest, PrintPositionInChrStyleCarriesThePrefix) {
  const struct {
    int chr;
    const char* plain;
    const char* chr_style;
  } kCases[] = {
      {1, "1:5", "chr1:5"},     {22, "22:5", "chr22:5"},
      {23, "X:5", "chrX:5"},    {24, "Y:5", "chrY:5"},
      {0, "Unknown:5", "Unknown:5"},
  };
  // Chromosome 0 prints as "Unknown" in both styles, since the prefix belongs to real chromosomes
  // only.
  for (const auto& c : kCases) {
    const Position p{Chromosome(c.chr), 5};
    EXPECT_EQ(c.plain, PrintPosition(p, ChromosomeStyle::kPlain)) << c.chr;
    EXPECT_EQ(c.chr_style, PrintPosition(p, ChromosomeStyle::kChr)) << c.chr;
  }
  EXPECT_EQ(ChromosomeStyle::kChr, ChromosomeStyleOf("chrX:5"));
  EXPECT_EQ(ChromosomeStyle::kChr, ChromosomeStyleOf("chr1"));
  EXPECT_EQ(ChromosomeStyle::kPlain, ChromosomeStyleOf("X:5"));
  // Nothing follows the prefix here, so the text counts as plain.
  EXPECT_EQ(ChromosomeStyle::kPlain, ChromosomeStyleOf("chr"));
}

// A variant's chromosome is what precedes its first ':'; the rest of the
// name does not matter, however it is written.
TEST(PositionTest, TellsVariantsOnOtherContigsByTheirChromosome) {
  // Text without a colon is taken whole, as "MT" shows, and the position is never parsed, so "MT:"
  // and "MT:abc" pass. The HLA allele is cut to "HLA-A*01" at its first colon and is still
  // recognised.
  for (const char* text :
       {"MT:150", "chrM:150:A:G", "MT", "26:5", "GL000192.1:7",
        "chrUn_GL000195v1:10:A:G", "MT:", "MT:abc", "HLA-A*01:01:01:01"}) {
    EXPECT_TRUE(IsOtherContigVariant(text)) << text;
  }
  // "1:MT" and "1:GL000192.1" name a contig only after the colon, which does not count. "1x:150"
  // and ":150" are malformed, which must stay distinct from being on another contig.
  for (const char* text : {"1:150", "chr1:150:A:G", "1x:150", "chr 1:150",
                           ":150", "", "150", "1:MT", "1:GL000192.1"}) {
    EXPECT_FALSE(IsOtherContigVariant(text)) << text;
  }
}

TEST(PositionTest, OrdersByChromosomeNumberThenPosition) {
  // The order is numeric: as text "22:1" would sort before "2:1". The chromosome decides first, so
  // 1:2 precedes 2:1 despite its larger position, and X and Y, being 23 and 24, come last.
  std::vector<Position> positions = {
      {Chromosome(24), 1}, {Chromosome(2), 1}, {Chromosome(23), 1},
      {Chromosome(1), 2},  {Chromosome(22), 1}};
  std::sort(positions.begin(), positions.end());
  std::vector<std::string> printed;
  for (const Position& p : positions) printed.push_back(PrintPosition(p));
  EXPECT_EQ((std::vector<std::string>{"1:2", "2:1", "22:1", "X:1", "Y:1"}),
            printed);
}

TEST(SoftwareVersionTest, ParsesAndPrintsDottedVersions) {
  struct Case {
    const char* text;
    bool ok;
    int major, minor, build;
  };
  // Spaces around a part are ignored and empty parts are dropped rather than counted, so "4..13"
  // gives major 4 and minor 13, with build left at -1. By the same rule "..." succeeds with
  // nothing set, whereas an empty text fails. Four parts fail before any field is written.
  const Case kCases[] = {
      {" 4 . 13 . 5 ", true, 4, 13, 5}, {"1.2.3.4", false, -1, -1, -1},
      {"7.x", false, 7, 0, -1},         {"", false, -1, -1, -1},
      {"...", true, -1, -1, -1},        {"4..13", true, 4, 13, -1},
      {"7.0", true, 7, 0, -1},
  };
  for (const Case& c : kCases) {
    SoftwareVersion v;
    EXPECT_EQ(c.ok, ParseSoftwareVersion(c.text, &v)) << c.text;
    EXPECT_EQ(c.major, v.major) << c.text;
    // A failing parse can leave fields already set, as "7.x" leaves major 7, so callers must not
    // rely on the version after a failure. Only major is compared for such rows; their other two
    // columns are not checked.
    if (c.ok) {
      EXPECT_EQ(c.minor, v.minor) << c.text;
      EXPECT_EQ(c.build, v.build) << c.text;
    }
  }
  // Printing stops at the first part that is -1: {0, -1, 5} gives "0" and its build is not shown.
  // Without a major number the result is "Unknown", whatever follows.
  EXPECT_EQ("7.0", PrintSoftwareVersion(SoftwareVersion{7, 0, -1}));
  EXPECT_EQ("4.13.5", PrintSoftwareVersion(SoftwareVersion{4, 13, 5}));
  EXPECT_EQ("0", PrintSoftwareVersion(SoftwareVersion{0, -1, 5}));
  EXPECT_EQ("Unknown", PrintSoftwareVersion(SoftwareVersion{-1, 3, 2}));
  EXPECT_EQ("1", PrintSoftwareVersion(SoftwareVersion{1, -1, 2}));
  EXPECT_EQ("0.4.0", PrintSoftwareVersion(RAREMETAL_OLD_VERSION));
  EXPECT_EQ("Unknwn", PrintSoftwareVersion(static_cast<DefaultSoftwareVersion>(9)));
}

TEST(GetColumnIndicesTest, FindsColumnsAmongLeadingCommentsAndOneMoreLine) {
  ScratchDir dir;
  const std::string path = dir.File("a.vcf");
  WriteFile(path,
            "##fileformat=VCFv4.1\n##x=y\n#CHROM\tPOS\tREF\tALT\r\n"
            "1\t2\tQUAL\tALT\n");
  // The default delimiter and comment character fit this file. Its header is found as "CHROM"
  // without the '#', and "ALT" matches although the line ends in a carriage return.
  FileInfo file;
  file.name = path;
  std::map<std::string, int> columns = {{"CHROM", 0}, {"ALT", 0}};
  EXPECT_TRUE(GetColumnIndices(file, &columns));
  EXPECT_EQ(1, columns["CHROM"]);
  EXPECT_EQ(4, columns["ALT"]);

  // QUAL only appears on a data line after the header, which is never read.
  columns = {{"CHROM", 0}, {"QUAL", 0}};
  EXPECT_FALSE(GetColumnIndices(file, &columns));
  // A failed search still fills in the columns it did find, so a nonzero index alone does not mean
  // success.
  EXPECT_EQ(1, columns["CHROM"]);
}

TEST(GetColumnIndicesTest, MissingFileIsReported) {
  FileInfo file;
  file.name = "no/such/file.txt";
  std::map<std::string, int> columns = {{"A", 0}};
  CaptureStdout capture;
  EXPECT_FALSE(GetColumnIndices(file, &columns));
  EXPECT_EQ("ERROR. Unable to find file 'no/such/file.txt'. Aborting.\n",
            capture.Text());
}

TEST(LookupCovarianceTest, FindsEitherOrientationAndRefusesConflicts) {
  const Position a{Chromosome(23), 10};
  const Position b{Chromosome(1), 20};
  // The pair is stored only as (b, a), so the first lookup, for (a, b), has to try the other
  // orientation.
  CovarianceMap covariances = {{{b, a}, 0.5}, {{a, a}, 2.0}};
  double value = 0;
  EXPECT_TRUE(LookupCovariance(a, b, covariances, &value));
  EXPECT_EQ(0.5, value);
  EXPECT_TRUE(LookupCovariance(a, a, covariances, &value));
  EXPECT_EQ(2.0, value);
  EXPECT_FALSE(LookupCovariance(b, b, covariances, &value));

  // Both orientations are now stored, but with equal values, which is no conflict.
  covariances[{a, b}] = 0.5;
  EXPECT_TRUE(LookupCovariance(a, b, covariances, &value));
  EXPECT_EQ(0.5, value);

  // Now (a, b) holds 0.25 against 0.5 for (b, a), and the lookup must refuse to choose.
  covariances[{a, b}] = 0.25;
  CaptureStdout capture;
  EXPECT_FALSE(LookupCovariance(a, b, covariances, &value));
  // The message writes chromosome X as 23, unlike PrintPosition, which would write "X:10".
  EXPECT_EQ(
      "ERROR in Looking up Covariance: two different covariance values were "
      "found for Positions 23:10 and 1:20. Aborting.\n",
      capture.Text());
}

TEST(KeysTest, ReturnsOrderedKeys) {
  SnpInfoMap records = {{{Chromosome(2), 1}, SnpInfo()},
                        {{Chromosome(1), 5}, SnpInfo()}};
  std::set<Position> keys = map_utils::Keys(records);
  ASSERT_EQ(2u, keys.size());
  // Chromosome 1 comes first although it was listed second and has the larger position.
  EXPECT_EQ("1:5", PrintPosition(*keys.begin()));
}

}  // namespace
}  // namespace corvane
