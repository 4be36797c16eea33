// R itself is the reference for seqMeta files: R builds and saves study
// objects that Corvane must read into exactly R's values, and R loads and
// validates the files Corvane writes. The R scripts are in testdata/seqmeta.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/executor.h"
#include "formats/seqmeta/seqmeta_builder.h"
#include "formats/seqmeta/seqmeta_reader.h"
#include "gtest/gtest.h"
#include "rdata/rdata_reader.h"
#include "rdata/rdata_writer.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_testing::ReadFile;
using corvane_testing::ScratchDir;
using corvane_testing::SourcePath;

// Both sides of the exchange are turned into plain text and compared character by character. In
// the reading tests, a file saved by R goes through ReadRDataFile and ReadSeqMetaObject, and
// DumpModel prints the resulting maps in the layout the R side uses. In the writing test,
// ConstructSeqMetaTree and PrintToSeqMeta make a file that an R script loads and prints, and its
// output must equal text held in the test. The fixture keeps a test from running where Rscript
// cannot be started, and holds one folder of R-made studies shared between tests, so MakeStudies
// must run before Study is used.
bool RscriptAvailable() {
  return std::system("Rscript --version > /dev/null 2>&1") == 0;
}

// Single quotes keep the shell from splitting or expanding the text. The text must hold no single
// quote of its own, since that would end the quoting early.
std::string Quote(const std::string& text) { return "'" + text + "'"; }

// Runs a script of testdata/seqmeta with the script folder as first argument;
// standard output goes to `out`, standard error to `out` + ".err". Returns
// the script's exit status.
int RunRScript(const std::string& script, const std::vector<std::string>& args,
               const std::string& out) {
  const std::string folder = SourcePath("testdata/seqmeta");
  std::string command =
      "Rscript --vanilla " + Quote(folder + "/" + script) + " " + Quote(folder);
  for (const std::string& arg : args) command += " " + Quote(arg);
  command += " > " + Quote(out) + " 2> " + Quote(out + ".err");
  // Compare this with 0 and nothing else: on POSIX systems it is a wait status, in which an exit
  // code of 1 shows up as 256.
  return std::system(command.c_str());
}

// Seventeen significant digits tell any two different doubles apart, so equal text means equal
// values. %g drops trailing zeros, which is why 4.5 prints as "4.5", while 0.1 prints as
// "0.10000000000000001".
std::string Real(double value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.17g", value);
  return text;
}

// The model in the text form of testdata/seqmeta/dump_study.R.
std::string DumpModel(int n, int num_variants, double sey, const GeneMap& genes,
                      const SnpInfoMap& snp_info,
                      const CovarianceMap& covariances) {
  std::ostringstream out;
  out << "variants " << num_variants << "\n";
  for (const auto& gene : genes) {
    const std::vector<Position>& positions = gene.second;
    // The model holds one n and one sey for the whole study, but a seqMeta object stores both with
    // each gene, so they are repeated here per gene.
    out << "gene " << gene.first << "\nn " << n << "\nsey " << Real(sey)
        << "\n";
    for (const Position& p : positions) {
      // at() throws when a gene names a position that has no record, so an inconsistent model
      // cannot be printed with default values.
      out << "score " << PrintPosition(p) << " " << Real(snp_info.at(p).score)
          << "\n";
    }
    for (const Position& p : positions) {
      out << "maf " << PrintPosition(p) << " " << Real(snp_info.at(p).maf)
          << "\n";
    }
    // Walks the upper triangle column by column, diagonal included, in the gene's own variant
    // order. For variants A, B, X the pairs come out as AA, AB, BB, AX, BX, XX.
    for (size_t c = 0; c < positions.size(); ++c) {
      for (size_t r = 0; r <= c; ++r) {
        // A pair without an entry prints as "missing", which keeps it distinct from a stored
        // covariance of 0.
        const double* found = covariances.Find(positions[r], positions[c]);
        out << "cov " << PrintPosition(positions[r]) << " "
            << PrintPosition(positions[c]) << " "
            << (found == nullptr ? "missing" : Real(*found))
            << "\n";
      }
    }
  }
  return out.str();
}

// The dump and the dropped list are filled even when the read fails, with whatever was stored up
// to then, so a caller must look at ok first.
struct ReadResult {
  bool ok = false;
  std::string printed;
  std::string dump;
  std::string dropped;  // one line per entry: variant, gene, reason
};

// Reads the seqMeta object of `file` (the one named, when not empty).
ReadResult ReadStudy(const std::string& file, const std::string& object) {
  ReadResult result;
  RDataTree tree;
  // The reader takes -1 in n and sey to mean "not set yet": the first gene supplies the value and
  // later genes must agree with it. num_variants starts at 0 because each gene's count is added to
  // it.
  int n = -1;
  int num_variants = 0;
  double sey = -1.0;
  GeneMap genes;
  SnpInfoMap snp_info;
  CovarianceMap covariances;
  DroppedVariants dropped;
  corvane_testing::CaptureStdout capture;
  // The object is looked for only after the file has loaded. Either step may fail, and what it
  // prints is then found in result.printed.
  result.ok = ReadRDataFile(file, &tree) &&
              ReadSeqMetaObject(tree.root, object,
                                {&n, &num_variants, &sey, &genes, &snp_info,
                                 &covariances, &dropped});
  result.printed = capture.Text();
  result.dump = DumpModel(n, num_variants, sey, genes, snp_info, covariances);
  for (const DroppedVariant& entry : dropped.entries()) {
    // For a gene dropped as a whole, the gene's name stands in the variant field and the gene
    // field is empty, hence the two spaces in "GONE  gene left with no variants".
    result.dropped += entry.variant + " " + entry.gene + " " +
                      DropReasonText(entry.reason) + "\n";
  }
  return result;
}

class SeqMetaRTest : public testing::Test {
 protected:
  // Deleting null is harmless when no test made the studies. Resetting the pointer lets
  // MakeStudies build them afresh if the suite runs again in the same process.
  static void TearDownTestSuite() {
    delete studies_;
    studies_ = nullptr;
  }

  void SetUp() override {
    if (RscriptAvailable()) return;
    // A missing R merely skips the tests on a developer's machine, but under CI it is a failure,
    // so that losing R there cannot go unnoticed. Either outcome in SetUp keeps the test body from
    // running.
    if (std::getenv("CI") != nullptr) {
      FAIL() << "Rscript is required when CI is set";
    }
    GTEST_SKIP() << "Rscript not found";
  }

  // R writes the study files once, for the first test that needs them.
  static bool MakeStudies() {
    // The folder is set before the script runs, so a failed script is not tried again: made_ stays
    // false and later callers get the same answer. It also means Study works after a failure,
    // which the assertion messages rely on to show R's errors.
    if (studies_ == nullptr) {
      studies_ = new ScratchDir();
      made_ = RunRScript("make_studies.R", {studies_->path()},
                         studies_->File("make.out")) == 0;
    }
    return made_;
  }

  // Needs an earlier call of MakeStudies, since studies_ is null until then.
  static std::string Study(const std::string& name) {
    return studies_->File(name);
  }

  static ScratchDir* studies_;
  static bool made_;
};

ScratchDir* SeqMetaRTest::studies_ = nullptr;
bool SeqMetaRTest::made_ = false;

TEST_F(SeqMetaRTest, ReadsStudiesSavedByRIntoRsValues) {
  ASSERT_TRUE(MakeStudies()) << ReadFile(Study("make.out.err"));
  for (const std::string name : {"one_variant", "several_genes"}) {
    const std::string expected = ReadFile(Study(name + ".expected"));
    ASSERT_FALSE(expected.empty()) << name;
    for (const bool gzip : {false, true}) {
      // Gives, for example, one_variant.RData and one_variant_gz.RData, which must both read into
      // the one expected dump.
      const std::string file = Study(name + (gzip ? "_gz" : "") + ".RData");
      // The two saves really differ in compression.
      EXPECT_EQ(gzip ? std::string("\x1f\x8b") : std::string("RD"),
                ReadFile(file).substr(0, 2))
          << file;
      RDataTree tree;
      // Bound before the tree is filled; it refers to the tree's own member, so it shows the
      // contents once ReadRDataFile has run.
      const RDataNode& root = tree.root;
      // Fresh outputs for each file: the reader adds to what it is given, so reusing them would
      // count the variants twice.
      int n = -1;
      int num_variants = 0;
      double sey = -1.0;
      GeneMap genes;
      SnpInfoMap snp_info;
      CovarianceMap covariances;
      DroppedVariants dropped;
      corvane_testing::CaptureStdout capture;
      ASSERT_TRUE(ReadRDataFile(file, &tree)) << capture.Text();
      ASSERT_TRUE(ReadSeqMetaObject(
          root, "",
          {&n, &num_variants, &sey, &genes, &snp_info, &covariances, &dropped}))
          << capture.Text();
      // Silence shows that the reader had no choice of object to report and found a family named,
      // as both would print a line.
      EXPECT_EQ("", capture.Text());
      EXPECT_EQ(expected,
                DumpModel(n, num_variants, sey, genes, snp_info, covariances))
          << file;
    }
  }
}

TEST_F(SeqMetaRTest, WorkspaceOfTwoStudiesNeedsTheOneToReadNamed) {
  ASSERT_TRUE(MakeStudies()) << ReadFile(Study("make.out.err"));
  const ReadResult unnamed = ReadStudy(Study("two_objects.RData"), "");
  EXPECT_FALSE(unnamed.ok);
  EXPECT_EQ(
      "ERROR in parsing SeqMeta RData object: The file holds 2 seqMeta "
      "objects ('single', 'study1'); name the one to convert with "
      "RDATA_OBJECT= in the script block. Aborting.\n",
      unnamed.printed);
  // The same file reads once a name is given, and study1 must match the dump R made for
  // several_genes.
  const ReadResult named = ReadStudy(Study("two_objects.RData"), "study1");
  EXPECT_TRUE(named.ok) << named.printed;
  EXPECT_EQ(ReadFile(Study("several_genes.expected")), named.dump);
}

// Every form in which R saves a study reads into the model of the study
// saved with version = 2, uncompressed: testdata/seqmeta/make_forms.R.
TEST_F(SeqMetaRTest, ReadsEveryFormRSavesIntoTheSameModel) {
  ScratchDir forms;
  ASSERT_EQ(0, RunRScript("make_forms.R", {forms.path()},
                          forms.File("make.out")))
      << ReadFile(forms.File("make.out.err"));
  // This reading is the yardstick for the other forms, so the test proves that they agree with
  // each other; that the values are R's is for ReadsStudiesSavedByRIntoRsValues to show.
  const ReadResult reference = ReadStudy(forms.File("study.RData"), "");
  ASSERT_TRUE(reference.ok) << reference.printed;
  // Entries come in the order of the walk over the genes. Gene 10.5 loses two variants and stays,
  // whereas GONE loses all it has and is therefore listed itself, after its variants.
  const std::string kDropped =
      "1:5000 10.5 absent from the study (seqMeta maf -1)\n"
      "1:5001 10.5 absent from the study (seqMeta maf -1)\n"
      "4:1 GONE absent from the study (seqMeta maf -1)\n"
      "4:2 GONE absent from the study (seqMeta maf -1)\n"
      "GONE  gene left with no variants\n";
  // An empty object name leaves the choice to the reader. The two combined files differ in their
  // warning because an object saved by saveRDS() has no name to print.
  const struct {
    const char* file;
    const char* object;
    std::string printed;
    std::string dropped;
  } kCases[] = {
      {"default.RData", "", "", ""},
      {"v2.RData", "", "", ""},
      {"bzip2.RData", "", "", ""},
      {"xz.RData", "", "", ""},
      {"plain3.RData", "", "", ""},
      {"study.rds", "", "", ""},
      {"study_xz.rds", "", "", ""},
      {"beside.RData", "",
       "Reading seqMeta object 'study', the only one of the 4 objects in the "
       "file.\n",
       ""},
      {"two.RData", "study_b", "", ""},
      {"combined.RData", "",
       "WARNING: seqMeta object 'combined' names no family (as prepCox "
       "leaves it); it is read as every family is, scores and covariances "
       "being divided by sey squared.\n",
       ""},
      {"combined.rds", "",
       "WARNING: the seqMeta object names no family (as prepCox leaves it); "
       "it is read as every family is, scores and covariances being divided "
       "by sey squared.\n",
       ""},
      {"absent.RData", "", "", kDropped},
  };
  for (const auto& c : kCases) {
    const ReadResult read = ReadStudy(forms.File(c.file), c.object);
    // Not an ASSERT, so one form that fails does not hide the results of those after it.
    EXPECT_TRUE(read.ok) << c.file << ": " << read.printed;
    EXPECT_EQ(c.printed, read.printed) << c.file;
    // Absent variants are not counted among the study's variants.
    EXPECT_EQ(reference.dump, read.dump) << c.file;
    EXPECT_EQ(c.dropped, read.dropped) << c.file;
  }
}

const Position kA{static_cast<Chromosome>(1), 100};
const Position kB{static_cast<Chromosome>(1), 200};
const Position kX{file_reader_utils::CHROMOSOME_X, 300};
const Position kY{file_reader_utils::CHROMOSOME_Y, 400};
const Position kM{static_cast<Chromosome>(5), 50};  // monomorphic
const Position kSolo{static_cast<Chromosome>(3), 12345};

// One study to write and the whole text R must print for it. Scores and mafs are not here: they
// come from Records(), the same for each case.
struct WrittenCase {
  const char* object_name;
  int n;
  double rescale;
  // R sees the square root of this as sey: 2.25 prints as "sey 1.5".
  double sigma_sq;
  GeneMap genes;
  CovarianceMap covariances;
  const char* r_prints;
};

// Holds more positions than a case may use. The gene lists decide what is written, so the "solo"
// study must show one variant although six records are passed.
SnpInfoMap Records() {
  SnpInfoMap snp_info;
  const struct {
    Position position;
    double score;
    double maf;
  } kRecords[] = {{kA, 1.0, 0.125},  {kB, -0.5, 0.25}, {kX, 0.25, 0.375},
                  {kY, 2.0, 0.0625}, {kM, 0.0, 0.0},   {kSolo, 0.75, 0.125}};
  for (const auto& record : kRecords) {
    snp_info[record.position].score = record.score;
    snp_info[record.position].maf = record.maf;
  }
  return snp_info;
}

// What R holds is hand-computed: with sigma_sq 2.25 and rescale 0.5 scores
// are multiplied by 2.25 / 0.5 = 4.5 and covariances by 2.25 / 0.25 = 9.
TEST_F(SeqMetaRTest, RLoadsWrittenStudiesWithThePrescribedValues) {
  // The inputs are exact binary fractions, so the products are exact and can be compared as text.
  // For kB, -0.5 * 4.5 gives -2.25, and the pair (kA, kB) gives 0.25 * 9 = 2.25; mafs are not
  // scaled. "variants 10" is 3 + 2 + 2 + 1 + 2, a variant counting once for each gene that lists
  // it.
  const WrittenCase kCases[] = {
      {"solo",
       42,
       1.0,
       1.0,
       {{"SOLO", {kSolo}}},
       {{{kSolo, kSolo}, 0.5}},
       "objects solo\n"
       "class seqMeta\n"
       "family gaussian\n"
       "dim 1\n"
       "gene SOLO: scores cov n maf sey; valid dsCMatrix U; n integer; "
       "names agree TRUE\n"
       "variants 1\n"
       "gene SOLO\nn 42\nsey 1\n"
       "score 3:12345 0.75\n"
       "maf 3:12345 0.125\n"
       "cov 3:12345 3:12345 0.5\n"},
      {"several",
       500,
       0.5,
       2.25,
       {{"GENE_A", {kA, kB, kX}},
        {"GENE_B", {kY, kB}},  // not in position order
        {"GENE_C", {kA, kY}},  // no off-diagonal covariance
        {"GENE_D", {kM}},      // nothing but zeros
        {"GENE_E", {kM, kB}}},
       {{{kA, kA}, 1.0},
        {{kA, kB}, 0.25},
        {{kB, kB}, 0.5},
        {{kA, kX}, -0.125},
        {{kB, kX}, 0.0},
        {{kX, kX}, 0.75},
        {{kB, kY}, 0.375},  // GENE_B asks for (Y, B)
        {{kY, kY}, 1.5},
        {{kA, kY}, 0.0},
        {{kM, kM}, 0.0},
        {{kM, kB}, 0.0}},
       "objects several\n"
       "class seqMeta\n"
       "family gaussian\n"
       "dim 5\n"
       "gene GENE_A: scores cov n maf sey; valid dsCMatrix U; n integer; "
       "names agree TRUE\n"
       "gene GENE_B: scores cov n maf sey; valid dsCMatrix U; n integer; "
       "names agree TRUE\n"
       "gene GENE_C: scores cov n maf sey; valid dsCMatrix U; n integer; "
       "names agree TRUE\n"
       "gene GENE_D: scores cov n maf sey; valid dsCMatrix U; n integer; "
       "names agree TRUE\n"
       "gene GENE_E: scores cov n maf sey; valid dsCMatrix U; n integer; "
       "names agree TRUE\n"
       "variants 10\n"
       "gene GENE_A\nn 500\nsey 1.5\n"
       "score 1:100 4.5\nscore 1:200 -2.25\nscore X:300 1.125\n"
       "maf 1:100 0.125\nmaf 1:200 0.25\nmaf X:300 0.375\n"
       "cov 1:100 1:100 9\ncov 1:100 1:200 2.25\ncov 1:200 1:200 4.5\n"
       "cov 1:100 X:300 -1.125\ncov 1:200 X:300 0\ncov X:300 X:300 6.75\n"
       "gene GENE_B\nn 500\nsey 1.5\n"
       "score Y:400 9\nscore 1:200 -2.25\n"
       "maf Y:400 0.0625\nmaf 1:200 0.25\n"
       "cov Y:400 Y:400 13.5\ncov Y:400 1:200 3.375\ncov 1:200 1:200 4.5\n"
       "gene GENE_C\nn 500\nsey 1.5\n"
       "score 1:100 4.5\nscore Y:400 9\n"
       "maf 1:100 0.125\nmaf Y:400 0.0625\n"
       "cov 1:100 1:100 9\ncov 1:100 Y:400 0\ncov Y:400 Y:400 13.5\n"
       "gene GENE_D\nn 500\nsey 1.5\n"
       "score 5:50 0\nmaf 5:50 0\ncov 5:50 5:50 0\n"
       "gene GENE_E\nn 500\nsey 1.5\n"
       "score 5:50 0\nscore 1:200 -2.25\n"
       "maf 5:50 0\nmaf 1:200 0.25\n"
       "cov 5:50 5:50 0\ncov 5:50 1:200 0\ncov 1:200 1:200 4.5\n"},
  };
  ScratchDir dir;
  for (const WrittenCase& c : kCases) {
    const std::string file = dir.File(std::string(c.object_name) + ".RData");
    // The study below only points to the records, genes and covariances, so they must live until
    // the tree has been built.
    const SnpInfoMap records = Records();
    SeqMetaStudy study;
    study.object_name = c.object_name;
    study.n = c.n;
    study.rescale = c.rescale;
    study.sigma_sq = c.sigma_sq;
    study.genes = &c.genes;
    study.snp_info = &records;
    study.covariances = &c.covariances;
    RDataTree tree;
    Executor executor(2);
    ASSERT_TRUE(ConstructSeqMetaTree(study, executor, &tree));
    ASSERT_TRUE(PrintToSeqMeta(tree.root, file));
    const std::string out = dir.File(std::string(c.object_name) + ".out");
    // Does not stop the test, so that the comparison below still shows how far R's output got.
    EXPECT_EQ(0, RunRScript("check_study.R", {file, c.object_name}, out))
        << ReadFile(out + ".err");
    EXPECT_EQ(c.r_prints, ReadFile(out)) << c.object_name;
  }
}

}  // namespace
}  // namespace corvane
