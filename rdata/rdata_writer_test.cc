/*
 * Checks the R data writer by exact bytes of small trees, by reading files back with
 * ReadRDataFile, and by loading one in R. Trees are built by hand from NewNode up, and Written
 * serializes one in memory with a fresh symbol list, so reference words in the expected bytes
 * count from that tree's own first symbol. The file tests go through PrintToSeqMeta into a
 * ScratchDir. The R test is skipped without Rscript, but fails when CI is set in the environment.
 */
#include "rdata/rdata_writer.h"

#include <zlib.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "rdata/rdata_reader.h"
#include "rdata/rdata_test_support.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_rdata_testing::kEnd;
using corvane_rdata_testing::Real;
using corvane_rdata_testing::RscriptAvailable;
using corvane_rdata_testing::RunRscript;
using corvane_rdata_testing::Str;
using corvane_rdata_testing::TreeText;
using corvane_rdata_testing::Word;
using corvane_testing::CaptureStdout;
using corvane_testing::ReadFile;
using corvane_testing::ScratchDir;

// A node whose value object exists but holds nothing yet. Which pointer of obj_ is then filled
// decides the type in the header word: int_vec_ gives 13, real_vec_ 14, string_vec_ 16.
std::unique_ptr<RDataNode> NewNode() {
  auto node = std::make_unique<RDataNode>();
  node->obj_ = std::make_unique<RDataObject>();
  return node;
}

std::unique_ptr<RDataNode> IntNode(const std::vector<int>& values) {
  auto node = NewNode();
  node->obj_->int_vec_ = std::make_unique<std::vector<int>>(values);
  return node;
}

std::unique_ptr<RDataNode> RealNode(const std::vector<double>& values) {
  auto node = NewNode();
  node->obj_->real_vec_ = std::make_unique<std::vector<double>>(values);
  return node;
}

std::unique_ptr<RDataNode> StringsNode(const std::vector<std::string>& values) {
  auto node = NewNode();
  node->obj_->string_vec_ = std::make_unique<std::vector<std::string>>(values);
  return node;
}

std::unique_ptr<RDataNode> PairListNode() {
  auto node = NewNode();
  // The empty vector is made here because AddCell pushes straight into it.
  node->obj_->pair_list_ =
      std::make_unique<std::vector<std::unique_ptr<RDataPairList>>>();
  return node;
}

// Appends a cell named `name` holding `value` to a pair-list node.
void AddCell(const std::string& name, std::unique_ptr<RDataNode> value,
             RDataNode* pair_list) {
  auto cell = std::make_unique<RDataPairList>();
  cell->tag_ = std::make_shared<std::string>(name);
  cell->value_ = std::move(value);
  pair_list->obj_->pair_list_->push_back(std::move(cell));
}

// Replaces the node's attributes by a pair list of one cell. An empty `names` still makes an
// attribute, a string vector of length 0.
void AddNames(const std::vector<std::string>& names, RDataNode* node) {
  node->attr_ = PairListNode();
  AddCell("names", StringsNode(names), node->attr_.get());
}

std::string Written(const RDataNode& node) {
  RDataSymbolList symbols;
  std::ostringstream out;
  WriteRDataTree(&symbols, node, &out);
  return out.str();
}

TEST(RDataWriterTest, WritesCellsWithSymbolsThenReferences) {
  auto root = PairListNode();
  AddCell("ab", IntNode({7}), root.get());
  AddCell("ab", IntNode({8}), root.get());
  // 0x402 is type 2 with the tag bit 1024. The first "ab" has symbol index 0, so the second cell
  // names it by (0 + 1) * 256 + 255 = 511, or 0x1FF, without repeating the text.
  EXPECT_EQ(Written(*root), Word(0x402) + Word(1) + Word(0x00040009) + Word(2) +
                                "ab" + Word(13) + Word(1) + Word(7) +
                                Word(0x402) + Word(0x1FF) + Word(13) + Word(1) +
                                Word(8) + Word(kEnd));
}

TEST(RDataWriterTest, LaterNamesAttributesReferToTheFirstNamesSymbol) {
  // Symbols in write order: a 1, names 2, b 3.
  auto root = PairListNode();
  auto a = RealNode({1});
  AddNames({"x"}, a.get());
  AddCell("a", std::move(a), root.get());
  auto b = RealNode({2});
  AddNames({"y"}, b.get());
  AddCell("b", std::move(b), root.get());
  // Attributes share the symbol list of the cells around them: "names", met inside the value of
  // "a", has index 1, so under "b" it becomes (1 + 1) * 256 + 255 = 767, or 0x2FF.
  EXPECT_EQ(Written(*root),
            Word(0x402) + Word(1) + Str("a") + Word(0x20E) + Word(1) + Real(1) +
                Word(0x402) + Word(1) + Str("names") + Word(16) + Word(1) +
                Str("x") + Word(kEnd) +  //
                Word(0x402) + Word(1) + Str("b") + Word(0x20E) + Word(1) +
                Real(2) + Word(0x402) + Word(0x2FF) + Word(16) + Word(1) +
                Str("y") + Word(kEnd) +  //
                Word(kEnd));
}

TEST(RDataWriterTest, HeaderWordsFollowTheNode) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<RDataNode>()> make;
    std::string bytes;
  };
  const Case kCases[] = {
      {"empty integer vector", [] { return IntNode({}); }, Word(13) + Word(0)},
      {"logical vector",
       [] {
         auto node = NewNode();
         node->obj_->bool_vec_ = std::make_unique<std::vector<bool>>(
             std::vector<bool>{true, false});
         return node;
       },
       Word(10) + Word(2) + Word(1) + Word(0)},
      {"string vector",
       [] {
         // The empty element keeps its place as a string item of length 0; left out, it would make
         // the count wrong.
         return StringsNode({"q", ""});
       },
       Word(16) + Word(2) + Str("q") + Str("")},
      {"single string",
       [] {
         auto node = NewNode();
         node->obj_->string_ = std::make_unique<std::string>("s");
         return node;
       },
       Str("s")},
      {"object list with attributes",
       [] {
         // 0x313 is type 19 plus the object bit 256 and the attribute bit 512. Elements come
         // before attributes, so the integer vector stands ahead of the names cell.
         auto node = NewNode();
         node->is_object_ = true;
         node->obj_->list_ =
             std::make_unique<std::vector<std::unique_ptr<RDataNode>>>();
         node->obj_->list_->push_back(IntNode({1}));
         AddNames({"k"}, node.get());
         return node;
       },
       Word(0x313) + Word(1) + Word(13) + Word(1) + Word(1) + Word(0x402) +
           Word(1) + Str("names") + Word(16) + Word(1) + Str("k") + Word(kEnd)},
      {"real vector with names",
       [] {
         auto node = RealNode({0.5});
         AddNames({"v"}, node.get());
         return node;
       },
       Word(0x20E) + Word(1) + Real(0.5) + Word(0x402) + Word(1) +
           Str("names") + Word(16) + Word(1) + Str("v") + Word(kEnd)},
      {"own tag after the attributes",
       [] {
         // 0x60D is type 13 with the attribute bit 512 and the tag bit 1024. The own tag is a
         // plain string item without a symbol word, so it takes no symbol index.
         auto node = IntNode({});
         AddNames({}, node.get());
         node->tag_ = std::make_unique<std::string>("own");
         return node;
       },
       Word(0x60D) + Word(0) + Word(0x402) + Word(1) + Str("names") + Word(16) +
           Word(0) + Word(kEnd) + Str("own")},
      {"empty own tag is not written",
       [] {
         // The header word stays 13: a tag bit without a tag would make a reader take the next
         // bytes for one.
         auto node = IntNode({});
         node->tag_ = std::make_unique<std::string>("");
         return node;
       },
       Word(13) + Word(0)},
      {"S4 object",
       [] {
         // 0x10319 is type 25 with the object and attribute bits and levels 16 (16 * 4096 =
         // 0x10000). is_object_ is not set here; the object bit comes with class_node_, whose
         // cells stand where attributes would.
         auto node = NewNode();
         node->obj_->class_node_ = PairListNode();
         AddCell("slot", IntNode({}), node->obj_->class_node_.get());
         return node;
       },
       Word(0x00010319) + Word(0x402) + Word(1) + Str("slot") + Word(13) +
           Word(0) + Word(kEnd)},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Written(*c.make()), c.bytes) << c.what;
  }
}

// A tree with every kind of value the writer knows.
std::unique_ptr<RDataNode> EveryKindTree() {
  // Two names recur: "names" as an attribute and as a slot, "genes" as two cells of the root. The
  // file therefore holds references that cross nesting levels.
  auto root = PairListNode();
  auto list = NewNode();
  list->obj_->list_ =
      std::make_unique<std::vector<std::unique_ptr<RDataNode>>>();
  list->obj_->list_->push_back(IntNode({1, -2, 2147483647}));
  list->obj_->list_->push_back(RealNode({0.1, -1e300, 0}));
  auto flags = NewNode();
  flags->obj_->bool_vec_ =
      std::make_unique<std::vector<bool>>(std::vector<bool>{true, false});
  list->obj_->list_->push_back(std::move(flags));
  list->obj_->list_->push_back(StringsNode({"a", "bc"}));
  list->obj_->list_->push_back(IntNode({}));
  AddNames({"i", "r", "l", "s", "e"}, list.get());
  AddCell("genes", std::move(list), root.get());

  auto s4 = NewNode();
  s4->is_object_ = true;
  s4->obj_->class_node_ = PairListNode();
  AddCell("x", RealNode({1.5}), s4->obj_->class_node_.get());
  AddCell("names", StringsNode({"n"}), s4->obj_->class_node_.get());
  AddCell("cov", std::move(s4), root.get());

  auto tagged = IntNode({3});
  tagged->tag_ = std::make_unique<std::string>("own");
  AddCell("genes", std::move(tagged), root.get());
  return root;
}

TEST(RDataWriterTest, WrittenFilesReadBackIntoTheSameTree) {
  ScratchDir dir;
  auto root = EveryKindTree();
  const std::string plain = dir.File("plain.RData");
  {
    CaptureStdout capture;
    ASSERT_TRUE(PrintToSeqMeta(*root, plain));
    EXPECT_EQ(capture.Text(), "");
  }
  const std::string bytes = ReadFile(plain);
  // The length is passed because the literal holds zero bytes, and without it the string would end
  // at the first. 19 is 7 bytes of text plus three 4-byte words; version 3.1.1 is packed as 00 03
  // 01 01.
  EXPECT_EQ(bytes.substr(0, 19),
            std::string("RDX2\nX\n\0\0\0\x02\0\x03\x01\x01\0\x02\x03\0", 19));

  const std::string packed = dir.File("packed.RData");
  gzFile file = gzopen(packed.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size())),
            static_cast<int>(bytes.size()));
  ASSERT_EQ(gzclose(file), Z_OK);

  for (const std::string& path : {plain, packed}) {
    RDataTree read;
    CaptureStdout capture;
    ASSERT_TRUE(ReadRDataFile(path, &read)) << capture.Text();
    EXPECT_EQ(TreeText(read.root), TreeText(*root)) << path;
    ASSERT_EQ(read.tags.size(), 4u) << path;  // genes, names, cov, x
  }
}

TEST(RDataWriterTest, UnnamedCellsKeepLaterReferencesInStep) {
  auto root = PairListNode();
  // The third cell refers to "a" by its place in the symbol list. If writer and reader disagreed
  // on whether the unnamed cell counts, that index would be off by one and the cell would not come
  // back as "a".
  AddCell("", IntNode({1}), root.get());
  AddCell("a", IntNode({2}), root.get());
  AddCell("a", IntNode({3}), root.get());
  ScratchDir dir;
  ASSERT_TRUE(PrintToSeqMeta(*root, dir.File("f.RData")));
  RDataTree read;
  CaptureStdout capture;
  ASSERT_TRUE(ReadRDataFile(dir.File("f.RData"), &read)) << capture.Text();
  EXPECT_EQ(TreeText(read.root), "{=int[1],a=int[2],a=int[3]}");
}

TEST(RDataWriterTest, FailedOpenOrWriteIsAnError) {
  ScratchDir dir;
  auto root = EveryKindTree();
  struct Case {
    std::string path;
    std::string message;
  };
  // The directory "missing" is not made, so opening fails. /dev/full opens but refuses writes for
  // lack of space; so small a tree may stay in the stream's buffer until it is flushed, so the
  // error can show as late as the close.
  const Case kCases[] = {
      {dir.File("missing/f.RData"),
       "ERROR in trying to write file '" + dir.File("missing/f.RData") +
           "': Unable to open file. Make sure directory exists.\n"},
      {"/dev/full",
       "ERROR in trying to write file '/dev/full': Unable to write to file. "
       "Aborting.\n"},
  };
  for (const Case& c : kCases) {
    CaptureStdout capture;
    EXPECT_FALSE(PrintToSeqMeta(*root, c.path)) << c.path;
    EXPECT_EQ(capture.Text(), c.message) << c.path;
  }
}

// R itself loads what the writer produces.
TEST(RDataWriterTest, RLoadsTheWrittenFile) {
  if (!RscriptAvailable()) {
    if (std::getenv("CI") != nullptr) FAIL() << "Rscript is not installed";
    GTEST_SKIP() << "Rscript is not installed";
  }
  auto root = PairListNode();
  auto list = NewNode();
  list->obj_->list_ =
      std::make_unique<std::vector<std::unique_ptr<RDataNode>>>();
  list->obj_->list_->push_back(IntNode({1, -2}));
  list->obj_->list_->push_back(RealNode({0.5, 2}));
  auto flags = NewNode();
  flags->obj_->bool_vec_ =
      std::make_unique<std::vector<bool>>(std::vector<bool>{true, false});
  list->obj_->list_->push_back(std::move(flags));
  list->obj_->list_->push_back(StringsNode({"a", "bc"}));
  AddNames({"i", "r", "l", "s"}, list.get());
  AddCell("x", std::move(list), root.get());
  auto y = RealNode({3});
  AddNames({"k"}, y.get());
  AddCell("y", std::move(y), root.get());
  ScratchDir dir;
  ASSERT_TRUE(PrintToSeqMeta(*root, dir.File("w.RData")));
  // A false stopifnot ends Rscript with a nonzero status. load returns the names in file order,
  // and identical compares types too, so integers that came back as doubles would fail.
  EXPECT_EQ(
      RunRscript(dir.path(),
                 "stopifnot(identical(load(\"w.RData\"), c(\"x\", \"y\")))\n"
                 "stopifnot(identical(x, list(i = c(1L, -2L), "
                 "r = c(0.5, 2), l = c(TRUE, FALSE), s = c(\"a\", \"bc\"))))\n"
                 "stopifnot(identical(y, c(k = 3)))\n"),
      0)
      << ReadFile(dir.File("r.log"));
}

TEST(RDataWriterTest, FindTagIgnoresEmptyText) {
  // Looking up the empty text gives -1 although index 0 holds one, and WriteSxptype turns -1 into
  // a new symbol word, not a reference. Of the two entries "a" the first is found, 1 and not 3.
  const RDataSymbolList symbols = {"", "a", "b", "a"};
  EXPECT_EQ(FindTag("", symbols), -1);
  EXPECT_EQ(FindTag("a", symbols), 1);
  EXPECT_EQ(FindTag("b", symbols), 2);
  EXPECT_EQ(FindTag("c", symbols), -1);
}

}  // namespace
}  // namespace corvane
