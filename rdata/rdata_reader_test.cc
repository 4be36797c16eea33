/*
 * Feeds hand-built or R-written RData bytes to the reader and compares the resulting tree,
 * rendered as one line of text, and the printed messages with exact expectations. Byte strings are
 * put together from words, cells and vectors, so a test can place a defect at a known offset.
 * Parse runs the in-memory parser and bundles its outcome, while tests of file handling write
 * plain or gzipped files to a scratch directory and call ReadRDataFile. The reader reports errors
 * by printing them, so a stdout capture has to begin before the read whose output is checked.
 */
#include "rdata/rdata_reader.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "rdata/rdata_test_support.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_rdata_testing::Cell;
using corvane_rdata_testing::FileHeader;
using corvane_rdata_testing::IntVector;
using corvane_rdata_testing::kEnd;
using corvane_rdata_testing::Real;
using corvane_rdata_testing::RscriptAvailable;
using corvane_rdata_testing::RunRscript;
using corvane_rdata_testing::Str;
using corvane_rdata_testing::TreeText;
using corvane_rdata_testing::Word;
using corvane_testing::CaptureStdout;
using corvane_testing::ScratchDir;
using corvane_testing::WriteFile;

// What one in-memory parse left behind, kept after its tree is gone. The tree text is filled in on
// failure too, so TreeText has to cope with a partly built tree.
struct ParseResult {
  bool ok = false;
  std::string output;
  std::string tree;
  RDataTagPool tags;
};

// Parses `bytes` from a buffer of exactly their size, so that a read past
// the end is a heap overflow the sanitizers catch.
ParseResult Parse(const std::string& bytes) {
  const std::vector<char> data(bytes.begin(), bytes.end());
  ParseResult result;
  RDataTree tree;
  // Begins before the parse so that everything the parser prints is caught, and ends when this
  // function returns.
  CaptureStdout capture;
  result.ok = ParseRDataFile("in.RData", data.data(),
                             static_cast<int64_t>(data.size()), &tree);
  result.output = capture.Text();
  result.tree = TreeText(tree.root);
  // The tree is destroyed on return, so the pool is copied out for callers that look at symbol
  // names and their order.
  result.tags = tree.tags;
  return result;
}

// Writes `bytes` gzip-compressed with zlib's file functions.
void WriteGzipFile(const std::string& path, const std::string& bytes) {
  gzFile file = gzopen(path.c_str(), "wb");
  // A failed ASSERT leaves only this helper, not the test that called it, and needs a function
  // returning void. After a failure here the test goes on with a missing or incomplete file.
  ASSERT_NE(file, nullptr);
  // gzwrite returns the count of uncompressed bytes taken, or 0 on error, as an int. The data must
  // therefore fit an int; the largest caller here passes about 72 million bytes.
  ASSERT_EQ(gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size())),
            static_cast<int>(bytes.size()));
  // Closing flushes the pending output and writes the gzip trailer, so the file is complete only
  // after this succeeds.
  ASSERT_EQ(gzclose(file), Z_OK);
}

// Replaces the first occurrence only and returns the text unchanged when `from` does not occur.
// That is enough for messages that name the path at most once.
std::string Replace(std::string text, const std::string& from,
                    const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A minimal valid file: one object "a" holding the integer 7.
std::string MinimalFile() {
  // 52 bytes in all: 19 of header, 29 for the cell and 4 for the end word. Callers cut at 7 to
  // swap the magic or at 19 to swap the whole header.
  return FileHeader() + Cell("a", IntVector({7})) + Word(kEnd);
}

// A cell's name enters the symbol pool before its value is read, so "obj" is 3 and the "slot"
// inside it is 4. A reference word holds the index above a low byte of 0xFF: 0x2FF is symbol 2.
// The vector word 0x40E is type 14 with the tag bit 0x400, which makes a tag string follow the
// (here empty) data. Attributes likewise come after the data of the list they belong to.
TEST(RDataReaderTest, ReadsEveryItemKindWithAttributesTagsAndReferences) {
  // Symbols in order: flags 1, empty 2, obj 3, slot 4, names 5.
  const std::string bytes =
      FileHeader() +
      Cell("flags", Word(10) + Word(3) + Word(1) + Word(0) +
                        Word(0x80000000)) +  // c(TRUE, FALSE, NA)
      Cell("empty", IntVector({})) +
      Cell("obj", Word(0x00010319) +
                      Cell("slot", Word(14) + Word(2) + Real(0.25) + Real(-3)) +
                      Word(kEnd)) +
      Word(0x402) + Word(0x2FF) +  // reference to "empty"
      Word(0x313) + Word(2) + Str("s") + Word(16) + Word(1) + Str("w") +
      Cell("names", Word(16) + Word(2) + Str("s") + Str("w")) + Word(kEnd) +
      Word(0x402) + Word(0x4FF) +  // reference to "slot"
      Word(0x40E) + Word(0) + Str("own") + Word(kEnd);

  const ParseResult result = Parse(bytes);

  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.tree,
            "{flags=lgl[T,F,T],empty=int[],"
            "obj=obj:S4<{slot=dbl[0.25,-3]}>,"
            "empty=obj:list[\"s\",chr[\"w\"]]@{names=chr[\"s\",\"w\"]},"
            "slot=dbl[]#\"own\"}");
  // The object has seven named cells but the pool five entries, because the two references reuse
  // existing symbols instead of adding new ones.
  ASSERT_EQ(result.tags.size(), 5u);
  const char* const kNames[] = {"flags", "empty", "obj", "slot", "names"};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(*result.tags[i], kNames[i]);
}

// Equal text would not prove sharing, so this compares addresses. It parses directly rather than
// through Parse because the cells must still be alive for that.
TEST(RDataReaderTest, ReferencedCellsShareThePoolString) {
  RDataTree tree;
  const RDataTagPool& tags = tree.tags;
  const std::string bytes = FileHeader() + Cell("a", IntVector({1})) +
                            Word(0x402) + Word(0x1FF) + IntVector({2}) +
                            Word(kEnd);
  const std::vector<char> data(bytes.begin(), bytes.end());
  ASSERT_TRUE(ParseRDataFile("in.RData", data.data(),
                             static_cast<int64_t>(data.size()), &tree));
  const auto& cells = *tree.root.obj_->pair_list_;
  ASSERT_EQ(cells.size(), 2u);
  ASSERT_EQ(tags.size(), 1u);
  // Both the cell that introduced the symbol and the one that refers to it must point at the very
  // string in the pool.
  EXPECT_EQ(cells[0]->tag_.get(), tags[0].get());
  EXPECT_EQ(cells[1]->tag_.get(), tags[0].get());
}

// Each case breaks one rule of the format and expects the exact message, including the byte
// position. Positions follow from the layout: the header ends at 19, and a cell's word, symbol
// word and one-letter name take 17 more bytes, so the value of a first cell begins at 36. Its
// length word is then at 40 and its first element at 44.
TEST(RDataReaderTest, MalformedItemsPrintTheirMessage) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;
  };
  const std::string a7 = Cell("a", IntVector({7}));  // offsets 19 to 48
  const std::string b8 = Cell("b", IntVector({8}));  // 48 to 77 after a7
  // Shared by the cases in which a word, a run of numbers or the bytes of a string would need more
  // data than there is.
  const std::string kEndOfData =
      "ERROR in parsing .RData file: end of file reached unexpectedly (not "
      "closing 'END' block. Aborting.\n";
  // Some messages print a word as its four bytes in decimal without separators, so 0x402 shows as
  // '0042' and 0x1FF, whose last byte is read as signed, as '001-1'. The run that ends exactly at
  // the end of the data is refused as well, since a workspace still needs its end word after it.
  // In the huge string vector the end word is taken for the first element, at 44, so the type
  // check fails before the data runs out.
  const Case kCases[] = {
      {"22 bytes", FileHeader() + Word(0x402).substr(0, 3),
       "ERROR in Parsing RData input file 'in.RData': (uncompressed) file has "
       "only 22 bytes. Aborting.\n"},
      {"30 bytes",
       FileHeader() + Word(0x402) + Word(1) + Word(0x40009).substr(0, 3),
       "ERROR in Parsing RData input file 'in.RData': (uncompressed) file has "
       "only 30 bytes, fewer than the 31 of the header and the first "
       "object's name. Aborting.\n"},
      {"magic", "RDX2\nB\n" + MinimalFile().substr(7),
       "ERROR in Parsing RData Header: expected file to start with "
       "'RDX2\\nX\\n', but instead found 'RDX2\nB\n'. Aborting.\n"},
      {"top level without tag",
       FileHeader() + Word(2) + Word(1) + Str("a") + IntVector({7}) +
           Word(kEnd),
       "ERROR in Parsing Header: Expected highest-level structure to be a "
       "Pair-List with a Tag (encoding: '0042'), but found: '0002'. "
       "Aborting.\n"},
      {"top level reference",
       FileHeader() + Word(0x402) + Word(0x1FF) + Str("a") + Word(kEnd),
       "ERROR in Parsing Header: Expected type of highest level object to be "
       "SEXPTYPE ('0001'), but instead found '001-1'. Aborting.\n"},
      {"top level name not a string",
       FileHeader() + Word(0x402) + Word(1) + IntVector({7}) + Word(kEnd),
       "ERROR in Parsing Header: Expected String ('***9') descriptor for tag "
       "of highest level object, but found: '00013'. Aborting.\n"},
      {"reference to symbol 3 of 2",
       FileHeader() + a7 + b8 + Word(0x402) + Word(0x3FF) + IntVector({9}) +
           Word(kEnd),
       "ERROR in parsing RData SxpInfoBlock at character: 81. Cannot copy tag "
       "of the sxptype 3 because this sxptype index is not available. "
       "Aborting.\n"},
      {"cell tag neither symbol nor reference",
       FileHeader() + a7 + Word(0x402) + Word(16) + Word(kEnd),
       "ERROR in parsing RData SxpInfoBlock: Uknown Pair-List sxptype: 16 at "
       "character: 52. Aborting.\n"},
      {"UTF-8 string element",
       FileHeader() +
           Cell("a", Word(16) + Word(1) + Word(0x8009) + Word(1) + "z") +
           Word(kEnd),
       "ERROR in parsing RData StringBlock: Unexpected String type: 3 ( from "
       "level 8) at character position: 48. Aborting.\n"},
      {"UTF-8 symbol name",
       FileHeader() + a7 + Word(0x402) + Word(1) + Word(0x8009) + Word(1) +
           "b" + IntVector({8}) + Word(kEnd),
       "ERROR in parsing RData StringBlock: Unexpected String type: 3 ( from "
       "level 8) at character position: 60. Aborting.\n"},
      {"string without encoding bits (R's NA)",
       FileHeader() +
           Cell("a", Word(16) + Word(1) + Word(9) + Word(0xFFFFFFFF)) +
           Word(kEnd),
       "ERROR in parsing RData StringBlock: Unexpected String type: 0 ( from "
       "level 0) at character position: 48. Aborting.\n"},
      {"NULL list element",
       FileHeader() + Cell("a", Word(19) + Word(1) + Word(kEnd)) + Word(kEnd),
       "ERROR in parsing RData PseudoBlock at character 48: Handling of "
       "blocks of sxptype 'Pseudo' not yet implemented. Aborting.\n"},
      {"environment", FileHeader() + Cell("a", Word(4) + Word(0)) + Word(kEnd),
       "ERROR in parsing RData ItemBlock: Unexpected input parameters (should "
       "never see this error) at character position: 40; info.type_: "
       "Environment. Aborting\n"},
      {"type code without a name",
       FileHeader() + Cell("a", Word(30) + Word(0)) + Word(kEnd),
       "ERROR in parsing RData ItemBlock: Unexpected input parameters (should "
       "never see this error) at character position: 40; info.type_: ERROR: "
       "Invalid Sexptype value: 30. Aborting\n"},
      {"list after the first cell", FileHeader() + a7 + Word(0x13) + Word(0),
       "ERROR in parsing RData PairListBlock: On iteration 1 of Pair-List "
       "loop, expected next block to be END block or another (sibling) "
       "Pair-List, but found instead block type: List; at position 48\n"},
      {"reference word after the second cell",
       FileHeader() + a7 + b8 + Word(0x1FF) + Word(kEnd),
       "ERROR in parsing RData PairListBlock: On iteration 2 of Pair-List "
       "loop, expected next block to be END block or another (sibling) "
       "Pair-List, but found instead block type: Pseudo; at position 77\n"},
      {"no end word", FileHeader() + a7 + Word(kEnd).substr(0, 3),
       "ERROR in parsing RData PairListBlock: Reach end of file before "
       "finding the End of Pair List marker '000254'. Current position: 48. "
       "Aborting.\n"},
      {"attributes not a pair list",
       FileHeader() + Cell("a", Word(0x20D) + Word(0) + Word(16) + Word(0)) +
           Word(kEnd),
       "ERROR in Parsing RData Attribute at character 44. Expected Attribute "
       "to be a Pair-List, instead found sxptype: String Vector. Aborting.\n"},
      {"attribute pair list without tag bit",
       FileHeader() + Cell("a", Word(0x20D) + Word(0) + Word(2)) + Word(kEnd),
       "ERROR in parsing RData PairListBlock: Unexpected SexptypeInfo at "
       "character position 48. Aborting.\n"},
      {"vector tag not a string",
       FileHeader() + Cell("a", Word(0x40D) + Word(0) + IntVector({})) +
           Word(kEnd),
       "ERROR in parsing RDatavTag at character: 44. Expected sxptype STRING "
       "for Tag, instead found: Integer Vector. Aborting.\n"},
      {"string vector element not a string",
       FileHeader() + Cell("a", Word(16) + Word(1) + IntVector({})) +
           Word(kEnd),
       "ERROR in parsing RData VectorStringBlock at character position 44: "
       "Expected String Type (String) Pack_Flag block, but found type: "
       "Integer Vector. Aborting.\n"},
      {"integer run past the end",
       FileHeader() + Cell("a", Word(13) + Word(3) + Word(1)) + Word(kEnd),
       kEndOfData},
      {"real run reaching the end",
       FileHeader() + Cell("a", Word(14) + Word(1) + Real(1)), kEndOfData},
      {"string bytes past the end",
       FileHeader() +
           Cell("a", Word(16) + Word(1) + Word(0x40009) + Word(100) + "abc"),
       kEndOfData},
      {"header word cut short", FileHeader() + Cell("a", Word(13).substr(0, 2)),
       kEndOfData},
      {"negative integer vector length",
       FileHeader() + Cell("a", Word(13) + Word(0xFFFFFFFF)) + Word(kEnd),
       "ERROR in parsing RData VectorIntBlock: Negative length -1 at "
       "character position: 40. Aborting.\n"},
      {"negative list length",
       FileHeader() + Cell("a", Word(19) + Word(0xFFFFFFFB)) + Word(kEnd),
       "ERROR in parsing RData ListBlock: Negative length -5 at character "
       "position: 40. Aborting.\n"},
      {"negative ASCII string length",
       FileHeader() +
           Cell("a", Word(16) + Word(1) + Word(0x40009) + Word(0xFFFFFFFE)) +
           Word(kEnd),
       "ERROR in parsing RData StringBlock: Negative length -2 at character "
       "position: 48. Aborting.\n"},
      // Lengths that no data could hold fail on the data, not on memory.
      {"huge real vector",
       FileHeader() + Cell("a", Word(14) + Word(0x7FFFFFFF)) + Word(kEnd),
       kEndOfData},
      {"huge string vector",
       FileHeader() + Cell("a", Word(16) + Word(0x7FFFFFFF)) + Word(kEnd),
       "ERROR in parsing RData VectorStringBlock at character position 44: "
       "Expected String Type (String) Pack_Flag block, but found type: "
       "Pseudo. Aborting.\n"},
      {"huge list", FileHeader() + Cell("a", Word(19) + Word(0x7FFFFFFF)),
       kEndOfData},
  };
  for (const Case& c : kCases) {
    const ParseResult result = Parse(c.bytes);
    // The label is the only thing that tells the cases apart in a failure report, as all of them
    // are parsed under the same file name.
    EXPECT_FALSE(result.ok) << c.what;
    // Whole-output equality also shows that the parse stops at the first error: a second message
    // from an outer level would fail the case.
    EXPECT_EQ(result.output, c.message) << c.what;
  }
}

// Nested lists around an empty integer vector, as the value of one object.
std::string NestedListsFile(int num_lists) {
  // The lists are written as headers only. A list of length 1 takes the next item as its sole
  // element, so stringing headers together nests them, and no closing word is needed for any list.
  std::string value;
  for (int i = 0; i < num_lists; ++i) value += Word(19) + Word(1);
  return FileHeader() + Cell("a", value + IntVector({})) + Word(kEnd);
}

TEST(RDataReaderTest, RefusesNestingBeyondTheLimit) {
  // The object's value is at depth 1, so 999 lists put the vector at the
  // deepest accepted level and 1000 lists put it one level deeper.
  const ParseResult deepest = Parse(NestedListsFile(kMaxRDataNestingDepth - 1));
  EXPECT_TRUE(deepest.ok);
  EXPECT_EQ(deepest.output, "");

  // The value starts at offset 36 and each list header takes 8 bytes, so with 1000 lists the
  // vector starts at 36 + 8000 = 8036, the position in the message. The refusal comes at the
  // vector, whose depth would be 1001.
  const ParseResult too_deep = Parse(NestedListsFile(kMaxRDataNestingDepth));
  EXPECT_FALSE(too_deep.ok);
  EXPECT_EQ(too_deep.output,
            "ERROR in parsing RData ItemBlock at character position: 8036: "
            "items are nested more than 1000 levels deep. Aborting.\n");
}

// These failures depend on how the bytes reach the parser: from a file as it is or through
// decompression. The size in the message is that of the uncompressed data, which is why short,
// ASCII and zlib-wrapped files are reported with 0 bytes and not with their size on disk.
TEST(RDataReaderTest, FileLevelFailuresPrintTheirMessage) {
  ScratchDir dir;
  struct Case {
    const char* name;
    std::string contents;  // written as is, unless gzip
    bool gzip;
    std::string message;  // {FILE} stands for the path
  };
  const std::string kTooShort =
      "ERROR in Parsing RData input file '{FILE}': (uncompressed) file has "
      "only 0 bytes. Aborting.\n";
  std::string zlib_stream(64, '\0');
  // Holds the capacity of the buffer on entry to compress and the length of the stream afterwards.
  // If 64 bytes were too few, compress would return Z_BUF_ERROR and the assertion would stop the
  // test.
  uLongf zlib_length = zlib_stream.size();
  const std::string plain = MinimalFile();
  ASSERT_EQ(
      compress(reinterpret_cast<Bytef*>(&zlib_stream[0]), &zlib_length,
               reinterpret_cast<const Bytef*>(plain.data()), plain.size()),
      Z_OK);
  // Cuts off the unused zero bytes so that the file holds just the stream. A zlib stream has the
  // same deflate data as a gzip file but a different wrapper, and the case expects it not to be
  // accepted as gzip.
  zlib_stream.resize(zlib_length);
  // In the last case the encoding length follows the 7 bytes of magic and three words, hence
  // position 19. Its 64 name bytes are really present, so the range check fails and not the end of
  // the data.
  const Case kCases[] = {
      {"empty.RData", "", false,
       "ERROR in decompressing zipped file: Empty file '{FILE}'. Aborting.\n"},
      {"one.RData", "R", false, kTooShort},
      {"four.RData", "RDX2", false, kTooShort},
      {"ascii.RData", "RDA2\nA\n2\n196865\n131840\n1026\n", false, kTooShort},
      {"zlib.RData", zlib_stream, false, kTooShort},
      {"version4.RData", "RDX4\nX\n" + MinimalFile().substr(7), true,
       "ERROR in Parsing RData Header: expected file to start with "
       "'RDX2\\nX\\n', but instead found 'RDX4\nX\n'. Aborting.\n"},
      {"long_encoding.RData",
       "RDX3\nX\n" + Word(3) + Word(0x40202) + Word(0x30500) + Word(64) +
           std::string(64, 'x') + MinimalFile().substr(19),
       false,
       "ERROR in Parsing RData Header: native encoding name of 64 bytes at "
       "character position 19 (expected 0 to 63). Aborting.\n"},
  };
  for (const Case& c : kCases) {
    const std::string path = dir.File(c.name);
    if (c.gzip) {
      WriteGzipFile(path, c.contents);
    } else {
      WriteFile(path, c.contents);
    }
    RDataTree tree;
    CaptureStdout capture;
    EXPECT_FALSE(ReadRDataFile(path, &tree)) << c.name;
    // The scratch path is known only at run time, so it is put into the expected text here.
    // Messages without the placeholder pass through unchanged.
    EXPECT_EQ(capture.Text(), Replace(c.message, "{FILE}", path)) << c.name;
  }
}

TEST(RDataReaderTest, MissingFileOrDirectoryCannotBeOpened) {
  ScratchDir dir;
  // The directory is the less obvious case: on POSIX systems opening one for reading can succeed,
  // with only the later read failing, yet it must give the same message as a missing file.
  for (const std::string& path : {dir.File("missing.RData"), dir.path()}) {
    RDataTree tree;
    CaptureStdout capture;
    EXPECT_FALSE(ReadRDataFile(path, &tree));
    EXPECT_EQ(capture.Text(),
              "ERROR: Unable to open file: " + path + ". Aborting.\n");
  }
}

// Both forms must end in one tree and print nothing, so callers need not know how a file was
// saved.
TEST(RDataReaderTest, GzipAndPlainFilesGiveTheSameTree) {
  ScratchDir dir;
  const std::string bytes =
      FileHeader() + Cell("x", Word(14) + Word(1) + Real(1.5)) +
      Cell("y", Word(16) + Word(1) + Str("t")) + Word(kEnd);
  WriteFile(dir.File("plain.RData"), bytes);
  WriteGzipFile(dir.File("packed.RData"), bytes);
  // Bytes after the gzip member are not looked at.
  WriteFile(dir.File("packed.RData"),
            corvane_testing::ReadFile(dir.File("packed.RData")) + "junk");
  for (const char* name : {"plain.RData", "packed.RData"}) {
    RDataTree tree;
    CaptureStdout capture;
    EXPECT_TRUE(ReadRDataFile(dir.File(name), &tree)) << name;
    EXPECT_EQ(capture.Text(), "") << name;
    EXPECT_EQ(TreeText(tree.root), "{x=dbl[1.5],y=chr[\"t\"]}") << name;
  }
}

// A vector item of `n` integers (type 13) or reals (type 14, each k + 0.5)
// counting up from `first`, and its tree text.
std::string VectorItem(int type, int first, int n) {
  std::string bytes = Word(type) + Word(n);
  for (int k = first; k < first + n; ++k) {
    bytes += type == 13 ? Word(k) : Real(k + 0.5);
  }
  return bytes;
}
// Real elements are written as the integer followed by ".5", which matches k + 0.5 only for k of 0
// or more, so `first` must not be negative. Halves are exact in binary, so no rounding shows up in
// the text.
std::string VectorText(int type, int first, int n) {
  std::string text = type == 13 ? "int[" : "dbl[";
  for (int k = first; k < first + n; ++k) {
    text += (k > first ? "," : "") +
            (type == 13 ? std::to_string(k) : std::to_string(k) + ".5");
  }
  return text + "]";
}
// An S4 item whose slots are `cells`.
std::string S4Item(const std::string& cells) {
  // 0x119 is type 25 with the object bit 0x100 but without the attribute bit 0x200. The slots
  // follow as a pair list all the same, and the end word closes that list, not the one the object
  // is in.
  return Word(0x119) + cells + Word(kEnd);
}

// With a file to set them aside in, the integer and real vectors of 256
// elements or more that are slots of an S4 object, nested ones included,
// go to the file; shorter slots, longer vectors elsewhere and values within
// a slot's list stay in the tree. Each comes back as it was.
TEST(RDataReaderTest, SetsAsideLargeVectorsOfSlotsOnly) {
  ScratchDir dir;
  // The slots "i" and "p" sit on either side of the limit with 256 and 255 elements. "v" is long
  // enough but no slot, "y" is a slot whose long vector lies inside a list, and "w" is a slot of
  // an object that is itself a slot.
  const std::string bytes =
      FileHeader() +
      Cell("m", S4Item(Cell("i", VectorItem(13, 0, 256)) +
                       Cell("p", VectorItem(13, 0, 255)) +
                       Cell("x", VectorItem(14, 1, 256)))) +
      Cell("v", VectorItem(13, 0, 300)) +
      Cell("n", S4Item(Cell("y", Word(19) + Word(1) + VectorItem(14, 0, 300)) +
                       Cell("z", S4Item(Cell("w", VectorItem(14, 7, 260)))))) +
      Word(kEnd);
  WriteFile(dir.File("slots.RData"), bytes);
  RDataTree tree;
  // Has to be in place before the read, since the tree's having this file is what turns setting
  // aside on. The other tests leave it unset and get their vectors in the tree.
  tree.set_aside = std::make_unique<SpillFile>();
  CaptureStdout capture;
  ASSERT_TRUE(ReadRDataFile(dir.File("slots.RData"), &tree));
  EXPECT_EQ("", capture.Text());
  // A vector set aside shows as its type, then its start and length in elements. All share one run
  // of the file in reading order, whatever their type: "i" starts at 0, "x" at 256 and "w" at 256
  // + 256 = 512.
  EXPECT_EQ("{m=obj:S4<{i=aside13[0+256],p=" + VectorText(13, 0, 255) +
                ",x=aside14[256+256]}>,v=" + VectorText(13, 0, 300) +
                ",n=obj:S4<{y=list[" + VectorText(14, 0, 300) +
                "],z=obj:S4<{w=aside14[512+260]}>}>}",
            TreeText(tree.root));

  // Walks from a top-level cell through its S4 value to the slot's record of what was set aside.
  // Nothing is checked on the way, so the indexes must name a slot that really went to the file:
  // (0, 0) and (0, 2) do, while (0, 1) is the 255-element vector kept in the tree. The reference
  // is good only while the tree lives.
  const auto slot = [&](int object, int index) -> const RDataSetAside& {
    const RDataNode& value = *(*tree.root.obj_->pair_list_)[object]->value_;
    return *(*value.obj_->class_node_->obj_->pair_list_)[index]
                ->value_->obj_->set_aside_;
  };
  std::vector<int> ints;
  std::vector<double> reals;
  std::string error;
  ASSERT_TRUE(LoadSetAside(slot(0, 0), 0, 256, &ints, &error)) << error;
  // Encoding the loaded values again and comparing bytes checks the length and all 256 elements at
  // once.
  EXPECT_EQ(IntVector(std::vector<uint32_t>(ints.begin(), ints.end())),
            VectorItem(13, 0, 256));
  ASSERT_TRUE(LoadSetAside(slot(0, 2), 0, 256, &reals, &error)) << error;
  ASSERT_EQ(256u, reals.size());
  // The vector counts from 1, each element k + 0.5, so its ends are 1.5 and 256.5.
  EXPECT_EQ(1.5, reals.front());
  EXPECT_EQ(256.5, reals.back());
  // Asking for integers from a vector of reals must be refused with a message, not answered with
  // converted or reinterpreted values.
  EXPECT_FALSE(LoadSetAside(slot(0, 2), 0, 256, &ints, &error));
  EXPECT_EQ("The vector set aside is of another type.", error);
  // The length of a vector set aside can still be asked of its node, without loading the elements.
  EXPECT_EQ(256, IntVectorLength(
                     (*(*tree.root.obj_->pair_list_)[0]
                           ->value_->obj_->class_node_->obj_->pair_list_)[0]
                         ->value_.get()));
}

// A file to set vectors aside in that cannot be made fails the read.
TEST(RDataReaderTest, SetAsideFileThatCannotBeMadeFailsTheRead) {
  ScratchDir dir;
  // The slot has just the 256 elements that send it to the file. With a shorter one the read would
  // have no need of the file.
  WriteFile(dir.File("slots.RData"),
            FileHeader() +
                Cell("m", S4Item(Cell("i", VectorItem(13, 0, 256)))) +
                Word(kEnd));
  const char* old = std::getenv("TMPDIR");
  // Copied because a later setenv may invalidate what getenv returned. After that `old` serves
  // only to tell whether the variable was set.
  const std::string saved = old != nullptr ? old : "";
  setenv("TMPDIR", "/nonexistent-dir", 1);
  RDataTree tree;
  // Must be made while TMPDIR points at the missing directory. The variable is put back before the
  // read, yet the message names that directory, so the choice of place belongs to this step and
  // the error surfaces in the read.
  tree.set_aside = std::make_unique<SpillFile>();
  // An unset variable and an empty one are different states, so an unset one is removed again, not
  // set to "". This keeps later tests in the process unaffected.
  if (old != nullptr) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  CaptureStdout capture;
  EXPECT_FALSE(ReadRDataFile(dir.File("slots.RData"), &tree));
  EXPECT_EQ("ERROR in reading RData file '" + dir.File("slots.RData") +
                "': Unable to create a temporary file in /nonexistent-dir: "
                "No such file or directory. Aborting.\n",
            capture.Text());
}

// The value k of vector v of the data below: never 0, which a page given
// back too soon reads as.
double GivenBackTestValue(int v, int k) {
  // The first element identifies the vector, so vectors swapped or read twice are noticed: for v =
  // 2199 it is 2200. The others run from 1 to 1000 and repeat, for example k = 4098 gives 98 + 1 =
  // 99.
  return k == 0 ? v + 1.0 : k % 1000 + 1.0;
}

// The pages a read has passed go back to the system as it goes; what is
// read from beyond them is whole, from a mapped file and from inflated data
// alike. The data is larger than a few steps of that giving back.
TEST(RDataReaderTest, GivingBackPassedPagesKeepsEveryValue) {
  constexpr int kVectors = 2200;
  // A vector takes 8 + 4099 * 8 = 32800 bytes. With pages of 4096 bytes that is 8 pages and 32
  // bytes, so each vector starts 32 bytes further into a page than the one before and page borders
  // fall at changing places within the data. All 2200 together come to about 72 MB.
  constexpr int kLength = 4099;  // not a whole number of pages
  const std::string header = Word(14) + Word(kLength);
  std::string list = Word(19) + Word(kVectors);
  // The full size is reserved up front so that the string is not moved and copied again and again
  // while it grows.
  list.reserve(list.size() + kVectors * (header.size() + kLength * 8));
  for (int v = 0; v < kVectors; ++v) {
    list += header;
    for (int k = 0; k < kLength; ++k) {
      uint64_t bits;
      const double value = GivenBackTestValue(v, k);
      std::memcpy(&bits, &value, sizeof(bits));
      // The format stores numbers with the high byte first. Shifting the bits gives that order on
      // any host.
      for (int b = 7; b >= 0; --b) list += static_cast<char>(bits >> (8 * b));
    }
  }
  const std::string bytes = FileHeader() + Cell("big", list) + Word(kEnd);
  ScratchDir dir;
  WriteFile(dir.File("plain.RData"), bytes);
  WriteGzipFile(dir.File("packed.RData"), bytes);
  for (const char* name : {"plain.RData", "packed.RData"}) {
    RDataTree tree;
    CaptureStdout capture;
    ASSERT_TRUE(ReadRDataFile(dir.File(name), &tree)) << capture.Text();
    const auto& vectors =
        *(*tree.root.obj_->pair_list_)[0]->value_->obj_->list_;
    ASSERT_EQ(static_cast<size_t>(kVectors), vectors.size());
    // Mismatches are counted and checked once per file; a separate expectation for each of the
    // nine million values could flood the log.
    int wrong = 0;
    for (int v = 0; v < kVectors; ++v) {
      const std::vector<double>& values = *vectors[v]->obj_->real_vec_;
      for (int k = 0; k < kLength; ++k) {
        if (values[k] != GivenBackTestValue(v, k)) ++wrong;
      }
    }
    EXPECT_EQ(0, wrong) << name;
  }
}

// A version 3 header has the three words of version 2 plus the length and text of the native
// encoding. A single-object file begins with "X\n" alone and has neither a name nor an end word,
// so its tree is one cell with an empty tag, written as "{=...}".
TEST(RDataReaderTest, ReadsVersion3AndSingleObjectFiles) {
  const std::string kVersion3 =
      Word(3) + Word(0x40202) + Word(0x30500) + Word(5) + "UTF-8";
  const std::string kVersion2 = Word(2) + Word(0x30101) + Word(0x20300);
  // 24 bytes: type, length and two reals. Without its last byte the second real is incomplete,
  // which is what the truncated parse at the end relies on.
  const std::string kObject = Word(14) + Word(2) + Real(1.5) + Real(-2);
  const struct {
    const char* name;
    std::string bytes;
    const char* tree;
  } kCases[] = {
      {"workspace, version 3",
       "RDX3\nX\n" + kVersion3 + Cell("x", kObject) + Word(kEnd),
       "{x=dbl[1.5,-2]}"},
      {"saveRDS, version 3", "X\n" + kVersion3 + kObject, "{=dbl[1.5,-2]}"},
      {"saveRDS, version 2", "X\n" + kVersion2 + kObject, "{=dbl[1.5,-2]}"},
      {"saveRDS, string last",
       "X\n" + kVersion2 + Word(16) + Word(1) + Str("ab"), "{=chr[\"ab\"]}"},
  };
  for (const auto& c : kCases) {
    const ParseResult result = Parse(c.bytes);
    EXPECT_TRUE(result.ok) << c.name << ": " << result.output;
    EXPECT_EQ(result.tree, c.tree) << c.name;
  }
  // The object's last run may end with the data, but not after it.
  const ParseResult cut =
      Parse("X\n" + kVersion2 + kObject.substr(0, kObject.size() - 1));
  EXPECT_FALSE(cut.ok);
  EXPECT_EQ(cut.output,
            "ERROR in parsing .RData file: end of file reached unexpectedly "
            "(not closing 'END' block. Aborting.\n");
}

TEST(RDataReaderTest, HighlyCompressedDataInflatesCompletely) {
  // A million zero elements compress about a thousandfold, so the output
  // buffer must grow many times past its initial size.
  const int kCount = 1000000;
  std::string bytes =
      FileHeader() + Word(0x402) + Word(1) + Str("z") + Word(13) + Word(kCount);
  // Four zero bytes per element are the integer 0 in any byte order, so one fill makes the whole
  // vector.
  bytes += std::string(4 * kCount, '\0');
  bytes += Word(kEnd);
  ScratchDir dir;
  WriteGzipFile(dir.File("zeros.RData"), bytes);
  RDataTree tree;
  CaptureStdout capture;
  ASSERT_TRUE(ReadRDataFile(dir.File("zeros.RData"), &tree));
  const auto& values = *(*tree.root.obj_->pair_list_)[0]->value_->obj_->int_vec_;
  EXPECT_EQ(values.size(), static_cast<size_t>(kCount));
  // The last element and the size together show that the data arrived up to its end, not just its
  // first buffers.
  EXPECT_EQ(values.back(), 0);
}

// The compressed data itself is left whole and only the 8 bytes after it are missing, so every
// byte can still be inflated. The call is expected to succeed quietly and leave judging the
// contents to the parser.
TEST(RDataReaderTest, DecompressionOfACorruptStreamKeepsWhatWasInflated) {
  const std::string plain = MinimalFile();
  ScratchDir dir;
  WriteGzipFile(dir.File("f.gz"), plain);
  std::string packed = corvane_testing::ReadFile(dir.File("f.gz"));
  packed.resize(packed.size() - 8);  // drop the checksum and length trailer
  MappedBytes inflated;
  CaptureStdout capture;
  EXPECT_TRUE(DecompressZippedBinaryFile(
      "f.gz", packed.data(), static_cast<int64_t>(packed.size()), &inflated));
  EXPECT_EQ(std::string(inflated.data(), inflated.size()), plain);
  EXPECT_EQ(capture.Text(), "");
}

// The low byte is the type, 0x100, 0x200 and 0x400 are the object, attribute and tag bits, and the
// levels start at bit 12. For strings the levels are masked: 0x000A8009 has 0xA8 there, of which 8
// remains, while 64 passes in the first case. Other types keep them whole, so 0x00010319 gives 16.
TEST(RDataReaderTest, PackFlagDecodesTypeBitsAndLevels) {
  struct Case {
    uint32_t word;
    int type;
    bool is_obj;
    bool has_attr;
    bool has_tag;
    int levels;
  };
  const Case kCases[] = {
      {0x00040009, 9, false, false, false, 64},   // ASCII string
      {0x000A8009, 9, false, false, false, 8},    // only encoding bits kept
      {0x00010319, 25, true, true, false, 16},    // S4 object
      {0x00000402, 2, false, false, true, 0},     // tagged pair-list cell
      {0xFFFFF00D, 13, false, false, false, -1},  // levels shift keeps sign
  };
  for (const Case& c : kCases) {
    // The table uses unsigned words so that high-bit patterns can be written in hex; the cast
    // keeps the bits, making 0xFFFFF00D negative and its levels -1.
    const SexptypeInfo info = ParseRDataPackFlag(static_cast<int32_t>(c.word));
    EXPECT_EQ(info.type_, c.type) << std::hex << c.word;
    EXPECT_EQ(info.is_obj_, c.is_obj) << std::hex << c.word;
    EXPECT_EQ(info.has_attr_, c.has_attr) << std::hex << c.word;
    EXPECT_EQ(info.has_tag_, c.has_tag) << std::hex << c.word;
    EXPECT_EQ(info.levels_, c.levels) << std::hex << c.word;
  }
}

// R itself is the reference for real files: it saves a list in both
// encodings of a version 2 workspace, and both read into the same tree.
TEST(RDataReaderTest, ReadsListSavedByR) {
  if (!RscriptAvailable()) {
    // Where the CI variable is set, a missing R is a failure, so this coverage cannot vanish
    // unnoticed; elsewhere the test is skipped.
    if (std::getenv("CI") != nullptr) FAIL() << "Rscript is not installed";
    GTEST_SKIP() << "Rscript is not installed";
  }
  ScratchDir dir;
  // The script names its files without a directory, so they land in the scratch directory it runs
  // in. The log is added to the message if the script fails.
  ASSERT_EQ(RunRscript(dir.path(),
                       "x <- list(ints = c(1L, -2L), reals = c(0.5, 2), "
                       "flags = c(TRUE, FALSE, NA), words = c(\"a\", \"bc\"), "
                       "empty = integer(0), inner = list(z = 3))\n"
                       "save(x, file = \"plain.RData\", version = 2, "
                       "compress = FALSE)\n"
                       "save(x, file = \"packed.RData\", version = 2, "
                       "compress = TRUE)\n"),
            0)
      << corvane_testing::ReadFile(dir.File("r.log"));
  // This check and the next confirm that R wrote one plain and one gzip file (0x1F 0x8B is the
  // gzip magic). Otherwise both rounds of the loop could take the same path through the reader.
  EXPECT_EQ(corvane_testing::ReadFile(dir.File("plain.RData")).substr(0, 5),
            "RDX2\n");
  EXPECT_EQ(corvane_testing::ReadFile(dir.File("packed.RData")).substr(0, 2),
            "\x1f\x8b");
  for (const char* name : {"plain.RData", "packed.RData"}) {
    RDataTree tree;
    CaptureStdout capture;
    EXPECT_TRUE(ReadRDataFile(dir.File(name), &tree)) << name;
    EXPECT_EQ(capture.Text(), "") << name;
    EXPECT_EQ(TreeText(tree.root),
              "{x=list[int[1,-2],dbl[0.5,2],lgl[T,F,T],chr[\"a\",\"bc\"],"
              "int[],list[dbl[3]]@{names=chr[\"z\"]}]"
              "@{names=chr[\"ints\",\"reals\",\"flags\",\"words\",\"empty\","
              "\"inner\"]}}")
        << name;
    // Both the inner and the outer list have a "names" attribute, but the second to be read is a
    // reference, so the pool holds just two symbols.
    ASSERT_EQ(tree.tags.size(), 2u) << name;
    EXPECT_EQ(*tree.tags[0], "x");
    EXPECT_EQ(*tree.tags[1], "names");
  }
}

// A sparse symmetric matrix of R's Matrix package, as seqMeta stores
// covariances: an S4 object whose slots follow as its attribute pair list.
TEST(RDataReaderTest, ReadsSparseMatrixSavedByR) {
  if (!RscriptAvailable()) {
    if (std::getenv("CI") != nullptr) FAIL() << "Rscript is not installed";
    GTEST_SKIP() << "Rscript is not installed";
  }
  ScratchDir dir;
  // A separate trial run tells a missing package, which skips the test, from an error in the real
  // script below, which fails it.
  if (RunRscript(dir.path(), "library(Matrix)\n") != 0) {
    GTEST_SKIP() << "R package Matrix is not installed";
  }
  ASSERT_EQ(RunRscript(dir.path(),
                       "library(Matrix)\n"
                       "m <- forceSymmetric(Matrix(c(2, 1, 1, 3), 2, 2, "
                       "sparse = TRUE, dimnames = list(c(\"p\", \"q\"), "
                       "c(\"p\", \"q\"))))\n"
                       "g <- list(gene1 = list(cov = m, n = 10L))\n"
                       "save(g, file = \"g.RData\", version = 2)\n"),
            0)
      << corvane_testing::ReadFile(dir.File("r.log"));
  RDataTree tree;
  CaptureStdout capture;
  EXPECT_TRUE(ReadRDataFile(dir.File("g.RData"), &tree));
  EXPECT_EQ(capture.Text(), "");
  // Only the upper triangle is stored, so three values stand for four entries. The column starts p
  // = [0,1,3] give column 0 one value (row 0: 2) and column 1 two (row 0: 1, row 1: 3). The class
  // name comes last in the same pair list as the slots and carries an attribute of its own.
  EXPECT_EQ(TreeText(tree.root),
            "{g=list[list[obj:S4<{i=int[0,0,1],p=int[0,1,3],Dim=int[2,2],"
            "Dimnames=list[chr[\"p\",\"q\"],chr[\"p\",\"q\"]],"
            "x=dbl[2,1,3],uplo=chr[\"U\"],factors=list[],"
            "class=chr[\"dsCMatrix\"]@{package=chr[\"Matrix\"]}}>,int[10]]"
            "@{names=chr[\"cov\",\"n\"]}]@{names=chr[\"gene1\"]}}");
}

}  // namespace
}  // namespace corvane
