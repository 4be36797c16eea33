// corvane.exe on studies that carry variants on the mitochondrion and on
// unplaced or alternate contigs: each reader drops them, the run warns and
// lists them, and every output is that of the study without them. A
// malformed chromosome still stops the run as before.

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_testing::ReadFile;
using corvane_testing::RealDataPath;
using corvane_testing::ReplaceAll;
using corvane_testing::RunCorvane;
using corvane_testing::RunResult;
using corvane_testing::ScratchDir;
using corvane_testing::SourcePath;
using corvane_testing::WriteFile;

// Input files by name; "studies.txt" is the script.
using Inputs = std::map<std::string, std::string>;

std::string RealFile(const std::string& path) {
  return ReadFile(RealDataPath(path));
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::string piece;
  std::istringstream in(text);
  while (std::getline(in, piece, separator)) pieces.push_back(piece);
  return pieces;
}

std::string Join(const std::vector<std::string>& pieces, const char* glue) {
  std::string text;
  for (size_t k = 0; k < pieces.size(); ++k) {
    text += (k > 0 ? glue : "") + pieces[k];
  }
  return text;
}

// A MASS score file without `variant` of `gene`: its row goes, and so does
// its column (the covariances start at field 10) of the gene's other rows.
std::string WithoutMassVariant(const std::string& text, const std::string& gene,
                               const std::string& variant) {
  std::vector<std::string> lines = Split(text, '\n');
  size_t column = 9;
  for (const std::string& line : lines) {
    const std::vector<std::string> fields = Split(line, '\t');
    if (fields[0] != gene) continue;
    if (fields[1] == variant) break;
    ++column;
  }
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    std::vector<std::string> fields = Split(line, '\t');
    if (fields[0] == gene && fields[1] == variant) continue;
    if (fields[0] == gene) fields.erase(fields.begin() + column);
    kept.push_back(Join(fields, "\t"));
  }
  return Join(kept, "\n") + "\n";
}

// A MASS score file without the rows of `gene`.
std::string WithoutMassGene(const std::string& text, const std::string& gene) {
  std::string kept;
  for (const std::string& line : Split(text, '\n')) {
    if (line.compare(0, gene.size() + 1, gene + "\t") != 0) kept += line + "\n";
  }
  return kept;
}

// Makes the MASS score file of a study into that of the study without
// `variant` of `gene` and without `empty_gene`.
std::function<std::string(const std::string&)> MassWithout(
    const std::string& gene, const std::string& variant,
    const std::string& empty_gene) {
  return [=](const std::string& text) {
    return WithoutMassGene(WithoutMassVariant(text, gene, variant), empty_gene);
  };
}

// What one run printed and wrote under out/.
struct Conversion {
  RunResult run;
  std::map<std::string, std::string> outputs;
};

Conversion Convert(const Inputs& inputs, const std::string& target) {
  ScratchDir dir;
  for (const auto& [name, text] : inputs) WriteFile(dir.File(name), text);
  std::filesystem::create_directory(dir.File("out"));
  Conversion conversion;
  conversion.run = RunCorvane(
      dir.path(),
      {"--script", "studies.txt", "--software", target, "--output_dir", "out"});
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(dir.File("out"))) {
    conversion.outputs[entry.path().filename().string()] =
        ReadFile(entry.path().string());
  }
  return conversion;
}

// What a run printed without its lines about dropped variants and without
// the list among the outputs.
std::string WithoutDropLines(const std::string& output) {
  std::string kept;
  for (const std::string& line : Split(output, '\n')) {
    if (line.compare(0, 17, "WARNING: Dropped ") != 0) {
      kept += ReplaceAll(line, "out/dropped_variants.txt, ", "") + "\n";
    }
  }
  return kept;
}

constexpr char kOtherReason[] = "on a chromosome other than 1-22, X and Y";
constexpr char kEmptyReason[] = "gene left with no variants";

std::string Warning(int count, const char* what, const char* reason) {
  return "WARNING: Dropped " + std::to_string(count) + " " + what + " (" +
         reason + "); the list is in: 'out/dropped_variants.txt'\n";
}

// A small MASS study, without and with variants on other contigs (a row
// and column in GENE1, a gene of one), and its allele file, without and
// with lines for other contigs.
const char kMass[] =
    "#Samples=100\n"
    "GENE1\t1:100\t0.05\t10\t100\t90\t10\t0\t1.5\t2\t0.25\n"
    "GENE1\t1:200\t0.015\t6\t200\t94\t6\t0\t-0.5\t0.25\t3\n"
    "GENE2\tX:300\t0.1\t20\t100\t80\t20\t0\t0.001\t5\n";
const char kMassWithContigs[] =
    "#Samples=100\n"
    "GENE1\t1:100\t0.05\t10\t100\t90\t10\t0\t1.5\t2\t0.7\t0.25\n"
    "GENE1\tMT:150\t0.2\t40\t100\t60\t40\t0\t3.5\t0.7\t9\t0.4\n"
    "GENE1\t1:200\t0.015\t6\t200\t94\t6\t0\t-0.5\t0.25\t0.4\t3\n"
    "GENE2\tX:300\t0.1\t20\t100\t80\t20\t0\t0.001\t5\n"
    "GENE3\tchrUn_GL000195v1:7\t0.1\t20\t100\t80\t20\t0\t0.001\t5\n";
const char kAlleles[] =
    "#CHR:POS\tREF\tALT\n1:100\tA\tG\n1:200\tC\tT\n"
    "X:300\tG\tA\n";
const char kAllelesWithContigs[] =
    "#CHR:POS\tREF\tALT\n1:100\tA\tG\nMT:150\tA\tG\n1:200\tC\tT\n"
    "X:300\tG\tA\nGL000192.1:5\tC\tT\n";
const char kMassScript[] =
    "SOFTWARE=MASS\nFILE=mass.txt\nALLELE_FILE=alleles.txt\n";

Inputs RealMetaSkat(const std::string& minfo) {
  return {{"studies.txt",
           "SOFTWARE=MetaSKAT\nFILE_MINFO=s.MInfo\nFILE_MSSD=s.MSSD\n"},
          {"s.MInfo", minfo},
          {"s.MSSD", RealFile("metaskat/study2.MSSD")}};
}

Inputs RealSeqMeta(const std::string& rdata) {
  return {{"studies.txt", "SOFTWARE=seqMeta\nFILE_RDATA=s.RData\n"},
          {"s.RData", rdata}};
}

std::string TestGroupFile() {
  return ReadFile(SourcePath("testdata/raremetal_in/study.group.txt"));
}

Inputs RareMetalStudy(const std::string& group) {
  return {
      {"studies.txt",
       "SOFTWARE=RAREMETAL\nFILE_GROUP=g.txt\nFILE_SCORE=s.txt\n"
       "FILE_COV=c.txt\n"},
      {"g.txt", group},
      {"s.txt", ReadFile(SourcePath("testdata/raremetal_in/study.score.txt"))},
      {"c.txt", ReadFile(SourcePath("testdata/raremetal_in/study.cov.txt"))}};
}

// Each case converts a study with variants on other contigs and the same
// study without them (`expected` makes the outputs of the latter what the
// former's must be: the identity when the study without them is written as
// input). The former prints `warnings` and lists `list`.
struct Case {
  const char* name;
  const char* target;
  Inputs with;
  Inputs without;
  std::function<std::string(const std::string&)> expected;
  std::string warnings;
  std::string list;
};

TEST(OtherContigsTest, EachReaderDropsAndListsThem) {
  const std::string kMInfo = RealFile("metaskat/study2.MInfo");
  const std::string kRData = RealFile("seqmeta/study2.RData");
  const std::string kGroup = TestGroupFile();
  const std::string kOther = std::string("\t") + kOtherReason + "\n";
  const auto same = [](const std::string& text) { return text; };
  const Case kCases[] = {
      {"MASS and allele file",
       "MetaSKAT",
       {{"studies.txt", kMassScript},
        {"mass.txt", kMassWithContigs},
        {"alleles.txt", kAllelesWithContigs}},
       {{"studies.txt", kMassScript},
        {"mass.txt", kMass},
        {"alleles.txt", kAlleles}},
       same,
       Warning(4, "variants", kOtherReason) + Warning(1, "gene", kEmptyReason),
       "MT:150\t." + kOther + "GL000192.1:5\t." + kOther + "MT:150\tGENE1" +
           kOther + "chrUn_GL000195v1:7\tGENE3" + kOther + "GENE3\t.\t" +
           kEmptyReason + "\n"},
      {"MetaSKAT", "MASS",
       RealMetaSkat(ReplaceAll(ReplaceAll(kMInfo, " 1:1500 ", " MT:1500 "),
                               " 2:800 ", " chrUn_GL000195v1:800:A:C ")),
       RealMetaSkat(kMInfo), MassWithout("GENE_A", "1:1500", "GENE_C"),
       Warning(2, "variants", kOtherReason) + Warning(1, "gene", kEmptyReason),
       "MT:1500\tGENE_A" + kOther + "chrUn_GL000195v1:800:A:C\tGENE_C" +
           kOther + "GENE_C\t.\t" + kEmptyReason + "\n"},
      // Names of the same length keep the uncompressed file's layout.
      {"seqMeta", "MASS",
       RealSeqMeta(ReplaceAll(ReplaceAll(kRData, "1:1000002", "MT:100002"),
                              "1:1000481", "chrM:1481")),
       RealSeqMeta(kRData), MassWithout("GENE1", "1:1000002", "GENE4"),
       Warning(2, "variants", kOtherReason) +
           Warning(2, "variants", "absent from the study (seqMeta maf -1)") +
           Warning(1, "gene", kEmptyReason),
       "MT:100002\tGENE1" + kOther +
           "1:1000248\tGENE2\tabsent from the study (seqMeta maf -1)\n"
           "1:1001217\tGENE3\tabsent from the study (seqMeta maf -1)\n"
           "chrM:1481\tGENE4" +
           kOther + "GENE4\t.\t" + kEmptyReason + "\n"},
      {"group file", "MetaSKAT",
       RareMetalStudy(
           ReplaceAll(kGroup, "1:250:C:T\n", "1:250:C:T\tMT:150:A:G\n") +
           "GENE3\tchrUn_GL000195v1_100_A_G\t26/5/C/T\n"),
       RareMetalStudy(kGroup), same,
       Warning(3, "variants", kOtherReason) + Warning(1, "gene", kEmptyReason),
       "MT:150:A:G\tGENE1" + kOther + "chrUn_GL000195v1_100_A_G\tGENE3" +
           kOther + "26/5/C/T\tGENE3" + kOther + "GENE3\t.\t" + kEmptyReason +
           "\n"},
  };
  for (const Case& c : kCases) {
    const Conversion without = Convert(c.without, c.target);
    ASSERT_EQ(0, without.run.exit_status) << c.name << without.run.output;
    const Conversion with = Convert(c.with, c.target);
    EXPECT_EQ(0, with.run.exit_status) << c.name << with.run.output;
    EXPECT_NE(std::string::npos, with.run.output.find(c.warnings))
        << c.name << with.run.output;
    EXPECT_EQ(WithoutDropLines(without.run.output),
              WithoutDropLines(with.run.output))
        << c.name;
    std::map<std::string, std::string> outputs = with.outputs;
    EXPECT_EQ("#VARIANT\tGENE\tREASON\n" + c.list,
              outputs["dropped_variants.txt"])
        << c.name;
    outputs.erase("dropped_variants.txt");
    std::map<std::string, std::string> expected = without.outputs;
    expected.erase("dropped_variants.txt");
    for (auto& [name, text] : expected) {
      if (name.find("mass_score") == 0) text = c.expected(text);
    }
    EXPECT_EQ(expected, outputs) << c.name;
  }
}

// A chromosome that is neither one of the 24 nor another contig stops the
// run with the reader's message, naming the value as written.
TEST(OtherContigsTest, MalformedChromosomesStillStopTheRun) {
  const std::string kMInfo = RealFile("metaskat/study2.MInfo");
  const std::string kGroup = TestGroupFile();
  const struct {
    const char* name;
    const char* target;
    Inputs inputs;
    std::string error;
  } kCases[] = {
      {"MASS",
       "seqMeta",
       {{"studies.txt", kMassScript},
        {"mass.txt", ReplaceAll(kMass, "\t1:200\t", "\t1x:200\t")},
        {"alleles.txt", kAlleles}},
       "ERROR in getting info from Mass file: Unable to parse data row 3 in "
       "mass.txt: Unrecognized chromosome '1x'. Aborting.\n"},
      {"allele file",
       "MetaSKAT",
       {{"studies.txt", kMassScript},
        {"mass.txt", kMass},
        {"alleles.txt", ReplaceAll(kAlleles, "1:100\t", "chr 1:100\t")}},
       "ERROR in getting Alleles from allele annotation file: On line 2 of "
       "Allele file 'alleles.txt', unable to parse Position 'chr 1:100' for "
       "line: 'chr 1:100\tA\tG'.\n"},
      {"MetaSKAT", "MASS",
       RealMetaSkat(ReplaceAll(kMInfo, " 1:1500 ", " 1x:1500 ")),
       "ERROR in parsing MInfo file on line 8: Unable to parse SNPID "
       "'1x:1500': expected CHR:POS or CHR:POS:REF:ALT, with CHR 1-22, X or "
       "Y, optionally prefixed by 'chr'. Aborting.\n"},
      {"seqMeta", "MASS",
       RealSeqMeta(ReplaceAll(RealFile("seqmeta/study2.RData"), "1:1000002",
                              "1x:100002")),
       "ERROR in parsing SeqMeta RData object: Position '1x:100002' (in gene "
       "'GENE1') cannot be parsed as a Position. Aborting.\n"},
      {"group file", "MASS",
       RareMetalStudy(ReplaceAll(kGroup, "1:250:C:T", "1x:250:C:T")),
       "ERROR in getting info from RareMetal Group file: Unable to parse SNP "
       "2 on line 1. Unrecognized chromosome '1x'. Aborting.\n"},
  };
  for (const auto& c : kCases) {
    const Conversion conversion = Convert(c.inputs, c.target);
    EXPECT_EQ(255, conversion.run.exit_status) << c.name;
    EXPECT_NE(std::string::npos, conversion.run.output.find(c.error))
        << c.name << conversion.run.output;
    EXPECT_EQ(0u, conversion.outputs.count("dropped_variants.txt")) << c.name;
  }
}

}  // namespace
}  // namespace corvane
