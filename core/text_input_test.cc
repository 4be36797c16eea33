/*
 * Reads files through TextInput until Next stops returning lines, then checks the lines, how
 * reading ended and the error text. The same content is written plain, as gzip and as BGZF, and
 * must read alike. Damaged compressed files must end in kFailed, not kEnd, after giving only
 * correct lines.
 */
#include "core/text_input.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_testing::FileForm;
using corvane_testing::ReadFile;
using corvane_testing::ScratchDir;
using corvane_testing::WriteFile;
using corvane_testing::WriteFileInForm;

struct Lines {
  std::vector<std::string> lines;
  TextInput::Line last = TextInput::Line::kRead;
  std::string error;
  bool compressed = false;
};

Lines ReadAll(const std::string& path) {
  Lines result;
  TextInput input;
  EXPECT_TRUE(input.Open(path));
  result.compressed = input.compressed();
  std::string_view line;
  while ((result.last = input.Next(&line)) == TextInput::Line::kRead) {
    // Copied, because the view holds only until the next call to Next.
    result.lines.emplace_back(line);
    EXPECT_EQ(static_cast<int>(result.lines.size()), input.line_number());
  }
  if (result.last == TextInput::Line::kFailed) result.error = input.error();
  return result;
}

TEST(TextInputTest, EveryFormReadsTheSameLines) {
  // Lines longer than one read of the file, CR LF ends, a blank line and a
  // last line without its line feed.
  const std::string long_line(700000, 'x');
  // The long line exceeds the 262144 bytes asked for at a time, so the buffer must grow while the
  // start of the line is kept.
  const std::string text = "#h\r\na\tb\n\n" + long_line + "\nlast";
  const std::vector<std::string> expected = {"#h", "a\tb", "", long_line,
                                             "last"};
  for (FileForm form : {FileForm::kPlain, FileForm::kGzip, FileForm::kBgzf}) {
    ScratchDir dir;
    const std::string path = dir.File("in.txt");  // the name says nothing
    WriteFileInForm(path, text, form);
    const Lines read = ReadAll(path);
    EXPECT_EQ(expected, read.lines);
    EXPECT_EQ(TextInput::Line::kEnd, read.last);
    EXPECT_EQ(form != FileForm::kPlain, read.compressed);
  }
  for (FileForm form : {FileForm::kPlain, FileForm::kGzip, FileForm::kBgzf}) {
    ScratchDir dir;
    WriteFileInForm(dir.File("empty"), "", form);
    EXPECT_TRUE(ReadAll(dir.File("empty")).lines.empty());
  }
}

TEST(TextInputTest, CutOrCorruptCompressedDataFailsAfterTheLinesBeforeIt) {
  std::string text;
  for (int i = 1; i <= 20000; ++i) text += "line " + std::to_string(i) + "\n";
  for (FileForm form : {FileForm::kGzip, FileForm::kBgzf}) {
    ScratchDir dir;
    WriteFileInForm(dir.File("full"), text, form);
    const std::string bytes = ReadFile(dir.File("full"));
    std::string corrupt = bytes;
    // Flips bits in 64 bytes around the middle; XOR with a non-zero value changes each of them.
    for (size_t k = bytes.size() / 2; k < bytes.size() / 2 + 64; ++k) {
      corrupt[k] = static_cast<char>(corrupt[k] ^ 0x5a);
    }
    // The damage is a file cut in half, one that loses only its last 28 bytes, and one of full
    // length with altered bytes.
    for (const std::string& damaged :
         {bytes.substr(0, bytes.size() / 2), bytes.substr(0, bytes.size() - 28),
          corrupt}) {
      WriteFile(dir.File("in.gz"), damaged);
      const Lines read = ReadAll(dir.File("in.gz"));
      EXPECT_EQ(TextInput::Line::kFailed, read.last);
      // All 20000 lines may arrive before the failure, since Next hands out what is buffered
      // before it reports a missing closing block.
      EXPECT_LT(read.lines.size(), 20000u + 1);
      for (size_t i = 0; i < read.lines.size(); ++i) {
        ASSERT_EQ("line " + std::to_string(i + 1), read.lines[i]);
      }
      EXPECT_EQ("Unable to read file '" + dir.File("in.gz") +
                    "' beyond line " + std::to_string(read.lines.size()) +
                    ": its compressed data is truncated or corrupt.",
                read.error);
    }
  }
}

TEST(TextInputTest, MissingFileDoesNotOpen) {
  TextInput input;
  EXPECT_FALSE(input.Open("no/such/file"));
  std::string_view line;
  // After a failed Open there is no handle, and Next reports the end without touching the buffer.
  EXPECT_EQ(TextInput::Line::kEnd, input.Next(&line));
}

}  // namespace
}  // namespace corvane
