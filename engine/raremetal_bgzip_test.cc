// Runs corvane.exe on the bundled examples to RAREMETAL with and without
// --bgzip and checks that the compressed outputs are the plain ones, BGZF
// compressed and indexed by tabix, named as written in the study lists.

#include <unistd.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_testing::CommandOutput;
using corvane_testing::FileExists;
using corvane_testing::ReadBgzfFile;
using corvane_testing::ReadFile;
using corvane_testing::RunCorvane;
using corvane_testing::RunResult;
using corvane_testing::ScratchDir;
using corvane_testing::SourcePath;
using corvane_testing::TabixRows;
using corvane_testing::WriteFile;

// A scratch directory holding the bundled examples and an empty out/.
class ExampleDir {
 public:
  ExampleDir() {
    for (const char* name :
         {"studies.txt", "alleles.txt", "mass_study.txt",
          "metaskat_study.MInfo", "metaskat_study.MSSD", "seqmeta_study.RData",
          "raremetal_group.txt", "raremetal_score.txt", "raremetal_cov.txt"}) {
      WriteFile(dir_.File(name), ReadFile(SourcePath("examples/") + name));
    }
    // The placeholder brings out/ into being, since the run is told to write there.
    WriteFile(dir_.File("out/.keep"), "");
  }
  std::string File(const std::string& name) const { return dir_.File(name); }
  RunResult Run(std::vector<std::string> extra_args) const {
    std::vector<std::string> args = {"--script", "studies.txt", "--software",
                                     "RAREMETAL", "--output_dir", "out"};
    // The examples directory is the working directory of the run, so "studies.txt" and "out" stay
    // relative and the outputs can be compared with fixed relative names.
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    return RunCorvane(dir_.path(), args);
  }

 private:
  ScratchDir dir_;
};

// The rows of `text` on chromosome `chr` with a position from `first` to
// `last`, each without its line end.
std::vector<std::string> RowsIn(const std::string& text, const std::string& chr,
                                long first, long last) {
  std::vector<std::string> rows;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    // The text must end in a newline: the next row starts at end + 1, and npos + 1 would wrap to 0
    // and begin the scan again.
    const std::string row = text.substr(start, end - start);
    start = end + 1;
    // The tab is part of the match so that "1" does not also take rows of "10". Header lines,
    // which start with '#', fail here too and never reach stol, which needs a number.
    if (row.compare(0, chr.size() + 1, chr + "\t") != 0) continue;
    const long pos = std::stol(row.substr(chr.size() + 1));
    if (pos >= first && pos <= last) rows.push_back(row);
  }
  return rows;
}

// The chromosomes of the data rows of `text`, in order, one per line.
std::string ChromosomesIn(const std::string& text) {
  std::string chromosomes;
  std::string last;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    // In a header line without a tab this piece runs on into later lines. That does no harm,
    // because it still begins with '#' and the next start comes from the line end.
    const std::string chr = text.substr(start, text.find('\t', start) - start);
    start = end + 1;
    // Only neighbouring repeats are merged: rows on 1, 1, X give "1\nX\n", while 1, X, 1 would
    // give "1\nX\n1\n" and so reveal a chromosome whose rows are not kept together.
    if (chr[0] == '#' || chr == last) continue;
    chromosomes += chr + "\n";
    last = chr;
  }
  return chromosomes;
}

// Each mode runs in its own copy of the examples, so the plain files serve as the expected text
// and a plain file left behind by the compressed run would show.
TEST(RareMetalBgzipTest, CompressedOutputsAreThePlainOnesIndexed) {
  ExampleDir plain;
  ExampleDir compressed;
  const RunResult plain_run = plain.Run({});
  ASSERT_EQ(0, plain_run.exit_status) << plain_run.output;
  const RunResult compressed_run = compressed.Run({"--bgzip"});
  ASSERT_EQ(0, compressed_run.exit_status) << compressed_run.output;
  EXPECT_EQ("", compressed_run.error);

  for (const char* kind : {"score", "cov"}) {
    for (const char* index : {"1", "2", "3"}) {
      const std::string name =
          std::string("out/raremetal_") + kind + "_" + index + ".txt";
      const std::string gz = compressed.File(name + ".gz");
      const std::string expected = ReadFile(plain.File(name));
      std::string text;
      ASSERT_TRUE(ReadBgzfFile(gz, &text)) << name;
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing both whole files.
      EXPECT_TRUE(text == expected) << name << " differs from the plain file";
      EXPECT_FALSE(FileExists(compressed.File(name)));
      ASSERT_TRUE(FileExists(gz + ".tbi")) << name;
      // The same region is read in two ways, by scanning the plain text and by asking the index;
      // both ends of the range are inclusive in each.
      EXPECT_EQ(RowsIn(expected, "1", 1500, 2200), TabixRows(gz, "1:1500-2200"))
          << name;
      // GENE_X's variants are written on chromosome X, as raremetal and
      // the group file name it.
      EXPECT_EQ("1\nX\n", ChromosomesIn(expected)) << name;
      // The upper bound of 2^40 lies far beyond any chromosome's length, so RowsIn returns every X
      // row, as a tabix query without a range does.
      EXPECT_EQ(RowsIn(expected, "X", 0, 1L << 40), TabixRows(gz, "X")) << name;
      // The fixed counts here and below keep the comparisons from passing on two empty results.
      EXPECT_EQ(2u, TabixRows(gz, "X").size()) << name;
      EXPECT_EQ(2u, TabixRows(gz, "1:1500-2200").size()) << name;
      EXPECT_EQ("1\nX\n", CommandOutput("tabix -l '" + gz + "'")) << name;
    }
  }

  // The lists name the files as written, so raremetal finds them from the
  // directory Corvane ran in; the summary names them too.
  std::string score_list;
  std::string cov_list;
  std::string outputs;
  for (const char* index : {"1", "2", "3"}) {
    const std::string i = index;
    score_list += "## === STUDY INFORMATION === ##\nout/raremetal_score_" + i +
                  ".txt.gz\n";
    cov_list += "## === STUDY INFORMATION === ##\nout/raremetal_cov_" + i +
                ".txt.gz\n";
    outputs += "\tout/raremetal_cov_" + i + ".txt.gz, out/raremetal_score_" +
               i + ".txt.gz\n";
  }
  EXPECT_EQ(score_list, ReadFile(compressed.File("out/score_files.txt")));
  EXPECT_EQ(cov_list, ReadFile(compressed.File("out/cov_files.txt")));
  EXPECT_NE(std::string::npos, compressed_run.output.find(
                                   "metaskat_study.MInfo, metaskat_study.MSSD "
                                   " ->\n\tout/raremetal_cov_2.txt.gz, "
                                   "out/raremetal_score_2.txt.gz\n"))
      << compressed_run.output;
}

// BGZF blocks are compressed independently, so threads can share the work without changing the
// bytes. The two runs also give their options in opposite order, which must not matter either.
TEST(RareMetalBgzipTest, SameBytesOnOneOrTwoThreads) {
  ExampleDir one;
  ExampleDir two;
  ASSERT_EQ(0, one.Run({"--bgzip", "--threads", "1"}).exit_status);
  ASSERT_EQ(0, two.Run({"--threads", "2", "--bgzip"}).exit_status);
  // The .tbi files store offsets into the compressed data, so equal indexes also mean that the
  // blocks begin at the same places.
  for (const char* name :
       {"out/raremetal_score_1.txt.gz", "out/raremetal_cov_1.txt.gz",
        "out/raremetal_score_3.txt.gz.tbi", "out/raremetal_cov_3.txt.gz.tbi"}) {
    EXPECT_TRUE(ReadFile(one.File(name)) == ReadFile(two.File(name))) << name;
  }
}

TEST(RareMetalBgzipTest, FullDiskEndsTheRunWithoutSummary) {
  ExampleDir dir;
  // Every write to /dev/full fails as if no space were left, so the link makes an ordinary output
  // name fail without filling a disk.
  ASSERT_EQ(0, symlink("/dev/full", dir.File("full.txt.gz").c_str()));
  // This replaces the copied script with a single study whose score output is the link.
  WriteFile(dir.File("studies.txt"),
            "SOFTWARE=MetaSKAT\nFILE_MINFO=metaskat_study.MInfo\n"
            "FILE_MSSD=metaskat_study.MSSD\nSCORE_OUT_FILE=full.txt.gz\n");
  const RunResult result = dir.Run({});
  EXPECT_EQ(255, result.exit_status);
  EXPECT_NE(std::string::npos,
            result.output.find("ERROR in trying to write file 'full.txt.gz': "
                               "Unable to write to file. Aborting.\n"))
      << result.output;
  EXPECT_EQ(std::string::npos, result.output.find("DONE!")) << result.output;
  EXPECT_FALSE(FileExists(dir.File("full.txt.gz.tbi")));
  EXPECT_FALSE(FileExists(dir.File("score_files.txt")));
}

}  // namespace
}  // namespace corvane
