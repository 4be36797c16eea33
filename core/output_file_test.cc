/*
 * Runs OutputFile against real files in a scratch directory, for both plain and compressed names.
 * WriteTable drives the usual sequence of open, write, check and close, and the tests then read
 * the result back or compare the captured standard output with the exact message.
 */
#include "core/output_file.h"

#include <unistd.h>

#include <string>

#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_testing::CaptureStdout;
using corvane_testing::FileExists;
using corvane_testing::ReadBgzfFile;
using corvane_testing::ReadFile;
using corvane_testing::ScratchDir;
using corvane_testing::TabixRows;
using corvane_testing::WriteFile;

constexpr char kTable[] =
    "##Samples=2\n#CHROM\tPOS\tU_STAT\n1\t100\t0.5\n1\t200\t-1\nX\t300\t2\n";

// Writes kTable to `path` in two pieces and closes; returns what Close said.
bool WriteTable(const std::string& path) {
  OutputFile out(path, std::ios::out | std::ios::trunc);
  if (!out.CheckOpen()) return false;
  const std::string table = kTable;
  std::string piece = out.TakeBuffer();
  // The two header lines take 12 + 18 = 30 characters, so this piece is the whole header and the
  // next one holds the rows.
  piece.assign(table, 0, 30);
  out.Write(std::move(piece));
  out.Write(table.substr(30));
  // The short circuit stops at the first failure, so one failed write prints one message, whether
  // CheckWritten or Close notices it.
  return out.CheckWritten() && out.Close();
}

TEST(OutputFileTest, IsCompressedOutputNameLooksAtTheEndingOnly) {
  struct Case {
    const char* path;
    bool compressed;
  };
  const Case kCases[] = {
      {"score.txt.gz", true}, {"out/a.gz", true},      {".gz", true},
      {"score.txt", false},   {"score.gz.txt", false}, {"score.GZ", false},
      {"score.tgz", false},   {"gz", false},           {"", false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.compressed, IsCompressedOutputName(c.path)) << c.path;
  }
}

TEST(OutputFileTest, GzNameWritesIndexedBgzfOfTheSameText) {
  ScratchDir dir;
  CaptureStdout capture;
  ASSERT_TRUE(WriteTable(dir.File("a.txt")));
  ASSERT_TRUE(WriteTable(dir.File("a.txt.gz")));
  EXPECT_EQ("", capture.Text());

  EXPECT_EQ(kTable, ReadFile(dir.File("a.txt")));
  EXPECT_FALSE(FileExists(dir.File("a.txt.tbi")));
  std::string text;
  ASSERT_TRUE(ReadBgzfFile(dir.File("a.txt.gz"), &text));
  EXPECT_EQ(kTable, text);
  // The range 150-250 takes in the row at 200 but not the one at 100, so a correct answer shows
  // that positions are indexed, not just chromosomes.
  EXPECT_EQ((std::vector<std::string>{"1\t200\t-1"}),
            TabixRows(dir.File("a.txt.gz"), "1:150-250"));
  EXPECT_EQ((std::vector<std::string>{"X\t300\t2"}),
            TabixRows(dir.File("a.txt.gz"), "X"));
}

TEST(OutputFileTest, AppendingToGzNameWritesPlainText) {
  ScratchDir dir;
  const std::string path = dir.File("list.gz");
  WriteFile(path, "first\n");
  {
    OutputFile out(path, std::ios::out | std::ios::app);
    ASSERT_TRUE(out.CheckOpen());
    out.Write(std::string("second\n"));
    ASSERT_TRUE(out.Close());
  }
  // Reading the file back without decompression shows that append mode outweighs the ".gz" ending
  // and keeps the earlier line.
  EXPECT_EQ("first\nsecond\n", ReadFile(path));
}

TEST(OutputFileTest, FailuresNameTheFile) {
  ScratchDir dir;
  const std::string missing = dir.File("no/score.txt.gz");
  const std::string full = dir.File("full.txt.gz");
  // /dev/full opens normally but fails writes for lack of space, which separates a write error
  // from an open error. The link's own name ends in ".gz", so the compressed writer is the one
  // under test.
  ASSERT_EQ(0, symlink("/dev/full", full.c_str()));
  {
    CaptureStdout capture;
    OutputFile out(missing, std::ios::out | std::ios::trunc);
    EXPECT_FALSE(out.CheckOpen());
    EXPECT_EQ("ERROR in trying to write file '" + missing +
                  "': Unable to open file. Make sure directory exists.\n",
              capture.Text());
  }
  {
    CaptureStdout capture;
    EXPECT_FALSE(WriteTable(full));
    EXPECT_EQ("ERROR in trying to write file '" + full +
                  "': Unable to write to file. Aborting.\n",
              capture.Text());
    // Close returns before the indexing step when writing fails.
    EXPECT_FALSE(FileExists(full + ".tbi"));
  }
  // Rows of a chromosome that are not together cannot be indexed; the index
  // an earlier run left is gone, so nothing looks complete.
  const std::string unsorted = dir.File("unsorted.txt.gz");
  WriteFile(unsorted + ".tbi", "stale");
  CaptureStdout capture;
  {
    OutputFile out(unsorted, std::ios::out | std::ios::trunc);
    ASSERT_TRUE(out.CheckOpen());
    // Chromosome 1 comes back after 2. The data itself is written without error, so Close fails at
    // the index and the message names the ".tbi" file.
    out.Write(std::string("#CHROM\tPOS\n1\t5\n2\t5\n1\t7\n"));
    EXPECT_FALSE(out.Close());
  }
  EXPECT_EQ("ERROR in trying to write file '" + unsorted +
                ".tbi': Unable to build the tabix index of '" + unsorted +
                "'. Aborting.\n",
            capture.Text());
  EXPECT_FALSE(FileExists(unsorted + ".tbi"));
}

}  // namespace
}  // namespace corvane
