#include "core/background_writer.h"

#include <fstream>
#include <ostream>
#include <string>

#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_testing::ReadFile;
using corvane_testing::ScratchDir;

TEST(BackgroundWriterTest, WritesPiecesInOrderAndFlushesWhenDestroyed) {
  ScratchDir dir;
  const std::string path = dir.File("out.txt");
  std::string expected;
  {
    BackgroundWriter writer(path, std::ios::out | std::ios::trunc);
    ASSERT_TRUE(writer.is_open());
    // Enough text to pass the limit of what may wait in the queue, in
    // pieces of every size, some in reused buffers.
    for (int i = 0; i < 3000; ++i) {
      std::string piece = writer.TakeBuffer();
      EXPECT_TRUE(piece.empty());
      piece.append(static_cast<size_t>(i % 7 == 0 ? 40000 : i % 13),
                   static_cast<char>('a' + i % 26));
      piece += std::to_string(i) + "\n";
      expected += piece;
      writer.Write(std::move(piece));
    }
    writer.Write(std::string("last line\n"));
    expected += "last line\n";
    EXPECT_FALSE(writer.failed());
  }
  EXPECT_EQ(ReadFile(path), expected);

  // Appending keeps what the file holds.
  {
    BackgroundWriter writer(path, std::ios::out | std::ios::app);
    writer.Write(std::string("appended\n"));
    EXPECT_TRUE(writer.Close());
    EXPECT_TRUE(writer.Close());  // closing twice changes nothing
  }
  EXPECT_EQ(ReadFile(path), expected + "appended\n");
}

TEST(BackgroundWriterTest, ReportsFilesThatCannotBeOpenedOrWritten) {
  ScratchDir dir;
  BackgroundWriter missing(dir.File("no/such/dir/out.txt"), std::ios::out);
  EXPECT_FALSE(missing.is_open());
  missing.Write(std::string("ignored"));
  EXPECT_FALSE(missing.Close());

  BackgroundWriter full("/dev/full", std::ios::out);
  ASSERT_TRUE(full.is_open());
  for (int i = 0; i < 100; ++i) full.Write(std::string(100000, 'x'));
  EXPECT_FALSE(full.Close());
  EXPECT_TRUE(full.failed());
}

// Large texts go out in pieces: every byte once, in order, and a failure
// stops the rest.
TEST(BackgroundWriterTest, WritesLargeTextsInPieces) {
  ScratchDir dir;
  const std::string path = dir.File("pieces.bin");
  std::string text;
  for (size_t i = 0; i < (size_t{1} << 20) + 123; ++i) {
    text.push_back(static_cast<char>('a' + i * 7 % 26));
  }
  {
    std::ofstream out(path, std::ios::binary);
    WriteInPieces(text.data(), text.size(), &out);
    EXPECT_TRUE(static_cast<bool>(out));
  }
  EXPECT_EQ(text, ReadFile(path));

  std::ofstream full("/dev/full", std::ios::binary);
  WriteInPieces(text.data(), text.size(), &full);
  EXPECT_FALSE(static_cast<bool>(full));
}

}  // namespace
}  // namespace corvane
