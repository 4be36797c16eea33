/*
 * Checks both ways FileBytes holds a file, mapped or read into a buffer, and how MappedBytes
 * grows, shrinks and gives pages back. Files are written to a scratch directory and loaded again;
 * MappedBytes is filled in place, resized or trimmed, and then compared with the expected string.
 */
#include "core/file_bytes.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_testing::ScratchDir;
using corvane_testing::WriteFile;

// The length is passed explicitly, so zero bytes within the data do not end the string.
std::string Text(const FileBytes& bytes) {
  return std::string(bytes.data(), bytes.size());
}

TEST(FileBytesTest, LoadsTheBytesAskedForAndGivesThemBack) {
  ScratchDir dir;
  const std::string path = dir.File("data.bin");
  std::string contents(100000, '\0');
  for (size_t i = 0; i < contents.size(); ++i) {
    // The pattern repeats every 251 bytes, which does not divide a page of 4096, so a page in the
    // wrong place would show.
    contents[i] = static_cast<char>(i * 7 % 251);
  }
  WriteFile(path, contents);

  FileBytes bytes;
  ASSERT_TRUE(bytes.Load(path, contents.size()));
  EXPECT_EQ(Text(bytes), contents);
  // A prefix, and loading again over what is held.
  ASSERT_TRUE(bytes.Load(path, 10));
  EXPECT_EQ(Text(bytes), contents.substr(0, 10));
  bytes.Clear();
  EXPECT_EQ(bytes.data(), nullptr);
  EXPECT_EQ(bytes.size(), 0u);

  ASSERT_TRUE(bytes.Load(path, 0));
  EXPECT_EQ(bytes.size(), 0u);
}

TEST(FileBytesTest, FailsWhenTheFileIsMissingOrShorter) {
  ScratchDir dir;
  const std::string path = dir.File("short.txt");
  WriteFile(path, "abc");
  FileBytes bytes;
  // The file has 3 bytes, so it is not mapped, and reading meets its end before the fourth.
  EXPECT_FALSE(bytes.Load(path, 4));
  EXPECT_EQ(bytes.data(), nullptr);
  EXPECT_FALSE(bytes.Load(dir.File("missing.txt"), 1));
}

// A device has no size of its own and cannot be mapped as a file: its
// bytes are read instead.
TEST(FileBytesTest, ReadsWhatCannotBeMapped) {
  FileBytes bytes;
  ASSERT_TRUE(bytes.Load("/dev/zero", 5000));
  EXPECT_EQ(Text(bytes), std::string(5000, '\0'));
}

TEST(MappedBytesTest, GrowsKeepingItsBytesAndRefusesWhatCannotBeHad) {
  MappedBytes bytes;
  ASSERT_TRUE(bytes.Resize(10));
  std::memcpy(bytes.data(), "0123456789", 10);
  ASSERT_TRUE(bytes.Resize(3 << 20));
  EXPECT_EQ("0123456789", std::string(bytes.data(), 10));
  EXPECT_EQ('\0', bytes.data()[(3 << 20) - 1]);
  ASSERT_TRUE(bytes.Resize(4));
  EXPECT_EQ("0123", std::string(bytes.data(), bytes.size()));
  // Refused before anything is mapped, since rounding SIZE_MAX up to whole pages would overflow.
  EXPECT_FALSE(bytes.Resize(SIZE_MAX));
  EXPECT_EQ("0123", std::string(bytes.data(), bytes.size()));
  bytes.Clear();
  EXPECT_EQ(0u, bytes.size());
  EXPECT_EQ(nullptr, bytes.data());
}

// Only the whole pages within the range go: a page the range only partly
// covers keeps its bytes.
TEST(MappedBytesTest, GivesBackOnlyWholePagesWithinTheRange) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  MappedBytes bytes;
  ASSERT_TRUE(bytes.Resize(5 * page));
  std::memset(bytes.data(), 'x', bytes.size());
  // With pages of 4096 bytes the start rounds up from 100 to 4096 and the end down from 12293 to
  // 12288, so pages 1 and 2 go.
  GiveBackPages(bytes.data() + 100, bytes.data() + 3 * page + 5);
  std::string expected(5 * page, 'x');
  std::fill(expected.begin() + page, expected.begin() + 3 * page, '\0');
  EXPECT_EQ(expected, std::string(bytes.data(), bytes.size()));
}

}  // namespace
}  // namespace corvane
