#include "core/bgzf_writer.h"

#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "core/executor.h"
#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_testing::ReadBgzfFile;
using corvane_testing::ReadFile;
using corvane_testing::ScratchDir;
using corvane_testing::TabixRows;

// Sets the run's threads while alive, then lets the machine decide again.
class RunThreadsFor {
 public:
  explicit RunThreadsFor(int threads) { SetRunThreads(threads); }
  ~RunThreadsFor() { SetRunThreads(0); }
};

// Writes `text` to `path` through a BgzfWriter in pieces of every size, some
// in reused buffers; returns what Close said.
bool WriteInPieces(const std::string& path, const std::string& text) {
  BgzfWriter writer(path);
  EXPECT_TRUE(writer.is_open());
  size_t done = 0;
  for (size_t i = 0; done < text.size(); ++i) {
    const size_t size = std::min(text.size() - done, i % 5 == 0 ? 70000 : i);
    std::string piece = writer.TakeBuffer();
    EXPECT_TRUE(piece.empty());
    piece.assign(text, done, size);
    done += size;
    if (i % 2 == 0) {
      writer.Write(std::move(piece));
    } else {
      writer.Write(piece);
    }
  }
  EXPECT_FALSE(writer.failed());
  return writer.Close();
}

// A table of chromosome, position and a value under two header lines, more
// than one BGZF block long.
std::string Table() {
  std::string text = "##Header=1\n#CHROM\tPOS\tVALUE\n";
  for (const char* chr : {"1", "2", "X"}) {
    for (int pos = 100; pos <= 300000; pos += 100) {
      text += std::string(chr) + "\t" + std::to_string(pos) + "\tv" +
              std::to_string(pos % 7) + "\n";
    }
  }
  return text;
}

TEST(BgzfWriterTest, ReadsBackTheSameTextOnOneOrMoreThreads) {
  ScratchDir dir;
  const std::string text = Table();
  std::string compressed[2];
  for (int threads : {1, 3}) {
    RunThreadsFor run(threads);
    const std::string path = dir.File("t" + std::to_string(threads) + ".gz");
    ASSERT_TRUE(WriteInPieces(path, text)) << threads;
    std::string read;
    ASSERT_TRUE(ReadBgzfFile(path, &read)) << threads;
    EXPECT_TRUE(read == text) << threads;
    compressed[threads == 1 ? 0 : 1] = ReadFile(path);
  }
  // The blocks are the same whichever thread compressed them.
  EXPECT_TRUE(compressed[0] == compressed[1]);
}

TEST(BgzfWriterTest, BuffersAreTakenFromAnyThreadWhileWriting) {
  ScratchDir dir;
  const std::string path = dir.File("taken.gz");
  std::string expected;
  {
    BgzfWriter writer(path);
    ASSERT_TRUE(writer.is_open());
    // A helper fills buffers it takes while this thread writes and takes.
    std::thread helper([&writer] {
      for (int i = 0; i < 2000; ++i) {
        std::string buffer = writer.TakeBuffer();
        buffer.assign(100, 'h');
      }
    });
    for (int i = 0; i < 2000; ++i) {
      std::string piece = writer.TakeBuffer();
      piece = std::to_string(i) + "\n";
      expected += piece;
      writer.Write(std::move(piece));
    }
    helper.join();
    ASSERT_TRUE(writer.Close());
  }
  std::string read;
  ASSERT_TRUE(ReadBgzfFile(path, &read));
  EXPECT_EQ(expected, read);
}

TEST(BgzfWriterTest, EmptyFileIsValidBgzf) {
  ScratchDir dir;
  const std::string path = dir.File("empty.gz");
  {
    BgzfWriter writer(path);
    ASSERT_TRUE(writer.Close());
  }
  std::string read = "x";
  EXPECT_TRUE(ReadBgzfFile(path, &read));
  EXPECT_EQ("", read);
}

TEST(BgzfWriterTest, IndexAnswersRegionQueriesWithoutHeaderLines) {
  ScratchDir dir;
  const std::string path = dir.File("table.txt.gz");
  ASSERT_TRUE(WriteInPieces(path, Table()));
  ASSERT_TRUE(WriteTabixIndex(path, TabixColumns()));
  EXPECT_EQ((std::vector<std::string>{"2\t250000\tv2", "2\t250100\tv4"}),
            TabixRows(path, "2:250000-250100"));
  EXPECT_EQ((std::vector<std::string>{"X\t100\tv2"}),
            TabixRows(path, "X:1-100"));
  EXPECT_EQ(3000u, TabixRows(path, "1").size());
  EXPECT_TRUE(TabixRows(path, "Y").empty());
}

TEST(BgzfWriterTest, FailuresAreReported) {
  ScratchDir dir;
  {
    BgzfWriter missing_dir(dir.File("no/such/dir.gz"));
    EXPECT_FALSE(missing_dir.is_open());
    EXPECT_FALSE(missing_dir.Close());
  }
  // A full disk shows at the latest when the file is closed.
  const std::string full = dir.File("full.gz");
  ASSERT_EQ(0, symlink("/dev/full", full.c_str()));
  EXPECT_FALSE(WriteInPieces(full, Table()));

  struct Case {
    const char* name;
    std::string text;
  };
  const Case kCases[] = {
      {"unsorted", "#CHROM\tPOS\n1\t5\n2\t5\n1\t7\n"},
      {"beyond a .tbi index", "#CHROM\tPOS\n1\t600000000\n"},
  };
  for (const Case& c : kCases) {
    const std::string path = dir.File("bad.gz");
    ASSERT_TRUE(WriteInPieces(path, c.text)) << c.name;
    EXPECT_FALSE(WriteTabixIndex(path, TabixColumns())) << c.name;
  }
  // Plain gzip is not BGZF, so it cannot be indexed.
  const std::string plain = dir.File("plain.txt");
  corvane_testing::WriteFile(plain, "#CHROM\tPOS\n1\t5\n");
  EXPECT_FALSE(WriteTabixIndex(plain, TabixColumns()));
}

}  // namespace
}  // namespace corvane
