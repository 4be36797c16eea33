/*
 * Checks the tree code on objects built by hand, without reading a file. The first tests run
 * mostly over tables of cases, where a failure prints the case's label or value. The later ones
 * are about lifetime: who keeps a tag string alive, and whether parts from the heap and from
 * several arenas can be used and released in one tree. For that, SmallTree builds trees of known
 * values and Sum reads them back after ownership has moved.
 */
#include "rdata/rdata_tree.h"

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace corvane {
namespace {

TEST(RDataTreeTest, ExpectObjectTypeWantsExactlyTheTypesMember) {
  struct Case {
    const char* what;
    int type;
    std::function<void(RDataObject*)> fill;
    bool expected;
  };
  const Case kCases[] = {
      {"real vector", SEXPTYPE_REAL_VECTOR,
       [](RDataObject* obj) {
         obj->real_vec_ = std::make_unique<std::vector<double>>(1, 0.5);
       },
       true},
      {"real vector and an empty integer vector", SEXPTYPE_REAL_VECTOR,
       [](RDataObject* obj) {
         obj->real_vec_ = std::make_unique<std::vector<double>>(1, 0.5);
         // The vector has no elements, but its pointer is set, and that alone makes it a second
         // member.
         obj->int_vec_ = std::make_unique<std::vector<int>>();
       },
       false},
      {"empty list", SEXPTYPE_LIST,
       [](RDataObject* obj) {
         // An empty list must still count as a list, or a reader could not tell it from an object
         // with nothing set.
         obj->list_ =
             std::make_unique<std::vector<std::unique_ptr<RDataNode>>>();
       },
       true},
      {"list asked for a pair list", SEXPTYPE_PAIR_LIST,
       [](RDataObject* obj) {
         obj->list_ =
             std::make_unique<std::vector<std::unique_ptr<RDataNode>>>();
       },
       false},
      {"S4 object", SEXPTYPE_CLASS,
       [](RDataObject* obj) {
         obj->class_node_ = std::make_unique<RDataNode>();
       },
       true},
      {"nothing set", SEXPTYPE_STRING, [](RDataObject*) {}, false},
      {"closure has no member", SEXPTYPE_CLOSURE, [](RDataObject*) {}, false},
      {"closure against a string", SEXPTYPE_CLOSURE,
       [](RDataObject* obj) { obj->string_ = std::make_unique<std::string>(); },
       false},
  };
  for (const Case& c : kCases) {
    // A new object for each case, so that no member set by one fill is left for the next.
    RDataObject obj;
    c.fill(&obj);
    EXPECT_EQ(ExpectObjectType(c.type, obj), c.expected) << c.what;
  }
}

TEST(RDataTreeTest, AppendTagIfNotPresentComparesText) {
  RDataTagPool pool;
  const RDataTag names = std::make_shared<std::string>("names");
  AppendTagIfNotPresent(names, &pool);
  AppendTagIfNotPresent(std::make_shared<std::string>("x"), &pool);
  // Another string with the same text: a comparison of pointers would append it and leave three
  // entries.
  AppendTagIfNotPresent(std::make_shared<std::string>("names"), &pool);
  // Stops the test on a wrong size, since pool[1] is read below.
  ASSERT_EQ(pool.size(), 2u);
  // The pool must hold the very string it was given, not a copy, because cells share it by
  // pointer.
  EXPECT_EQ(pool[0].get(), names.get());
  EXPECT_EQ(*pool[1], "x");
}

TEST(RDataTreeTest, PrintsTypeNames) {
  struct Case {
    int code;
    const char* printed;
  };
  // 26 is the last code with a name and 27 the first without one, so the two rows pin the upper
  // bound.
  const Case kCases[] = {
      {0, "Unknown Sexptype"},
      {2, "Pair-List"},
      {11, "Unused Sexptype 11"},
      {14, "Real Vector"},
      {26, "Pseudo"},
      {27, "ERROR: Invalid Sexptype value: 27"},
      {255, "ERROR: Invalid Sexptype value: 255"},
  };
  for (const Case& c : kCases) {
    std::ostringstream out;
    out << static_cast<Sexptype>(c.code);
    EXPECT_EQ(out.str(), c.printed) << c.code;
  }
}

TEST(RDataTreeTest, ParseStringTypeNeedsExactlyOneEncodingBit) {
  struct Case {
    int levels;
    RStringType kind;
  };
  // After zero and the single bits comes a pair of encoding bits, 64 + 8, which names no one kind.
  // The next two rows show that bits 5 and 16 also cancel an ASCII bit that would count alone.
  const Case kCases[] = {
      {0, R_STRING_NONE},
      {1 << 1, R_STRING_BYTES},
      {1 << 2, R_STRING_LATIN1},
      {1 << 3, R_STRING_UTF8},
      {1 << 4, R_STRING_BIT4},
      {1 << 6, R_STRING_ASCII},
      {(1 << 6) | (1 << 3), R_STRING_NONE},
      {(1 << 6) | (1 << 5), R_STRING_NONE},
      {(1 << 6) | (1 << 16), R_STRING_NONE},
      {(1 << 6) | 1, R_STRING_ASCII},  // bit 0 is not an encoding bit
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ParseStringType(c.levels), c.kind) << c.levels;
  }
}

TEST(RDataTreeTest, ReleasingTheTreeLeavesPoolStringsToThePool) {
  RDataTagPool pool;
  pool.push_back(std::make_shared<std::string>("names"));
  auto root = std::make_unique<RDataNode>();
  root->obj_ = std::make_unique<RDataObject>();
  root->obj_->pair_list_ =
      std::make_unique<std::vector<std::unique_ptr<RDataPairList>>>();
  for (int i = 0; i < 2; ++i) {
    auto cell = std::make_unique<RDataPairList>();
    // Shares the string instead of copying it, so after the loop it has three holders: the pool
    // and two cells.
    cell->tag_ = pool[0];
    root->obj_->pair_list_->push_back(std::move(cell));
  }
  // A weak pointer does not keep the string alive, so it shows when the last holder lets go.
  const std::weak_ptr<std::string> watch = pool[0];

  DeleteRDataTree(&root);
  EXPECT_EQ(root, nullptr);
  ASSERT_FALSE(watch.expired());
  EXPECT_EQ(*pool[0], "names");

  // The cells are gone by now, which makes the pool the last holder; clearing it must free the
  // string.
  DeleteRDataTags(&pool);
  EXPECT_TRUE(pool.empty());
  EXPECT_TRUE(watch.expired());
}

// A list node of `size` element nodes, each with a pair-list attribute of
// one cell holding a real vector, made from `arena` (the heap when null).
std::unique_ptr<RDataNode> SmallTree(int size, RDataArena* arena) {
  auto root = MakeRDataPart<RDataNode>(arena);
  root->obj_ = MakeRDataPart<RDataObject>(arena);
  root->obj_->list_ =
      std::make_unique<std::vector<std::unique_ptr<RDataNode>>>();
  for (int i = 0; i < size; ++i) {
    auto element = MakeRDataPart<RDataNode>(arena);
    element->obj_ = MakeRDataPart<RDataObject>(arena);
    // Three copies of i, so an element adds 3 * i to Sum; ten elements give 3 * 45 = 135.
    element->obj_->real_vec_ = std::make_unique<std::vector<double>>(3, i);
    element->attr_ = MakeRDataPart<RDataNode>(arena);
    element->attr_->obj_ = MakeRDataPart<RDataObject>(arena);
    element->attr_->obj_->pair_list_ =
        std::make_unique<std::vector<std::unique_ptr<RDataPairList>>>();
    // Brings in the pair-list cell, so that nodes, objects and cells all pass through the arena's
    // new and delete.
    element->attr_->obj_->pair_list_->push_back(
        MakeRDataPart<RDataPairList>(arena));
    root->obj_->list_->push_back(std::move(element));
  }
  return root;
}

double Sum(const RDataNode& root) {
  double sum = 0;
  // Expects the shape SmallTree builds: the list and each element's real vector are dereferenced
  // unchecked.
  for (const auto& element : *root.obj_->list_) {
    for (const double value : *element->obj_->real_vec_) sum += value;
  }
  return sum;
}

// A tree may mix parts from the heap, from its own arena and from an arena
// that another thread made them from and that the tree's arena adopted;
// parts of an adopted arena live as long as the adopting one, and the
// emptied arena serves on. Run under the address sanitizer, a part
// released to the wrong place, used after its memory went or never
// released fails this.
TEST(RDataTreeTest, PartsComeFromTheHeapOrFromArenasTheTreeOwns) {
  std::unique_ptr<RDataNode> from_heap = SmallTree(50, nullptr);
  {
    RDataTree tree;
    tree.root.obj_ = MakeRDataPart<RDataObject>(&tree.arena);
    tree.root.obj_->list_ =
        std::make_unique<std::vector<std::unique_ptr<RDataNode>>>();
    tree.root.obj_->list_->push_back(SmallTree(1000, &tree.arena));
    // Declared after the tree and so destroyed before it, while the tree still holds parts made
    // from it. Their memory must have been adopted by then.
    RDataArena other;
    std::unique_ptr<RDataNode> helper_made;
    std::thread helper([&] { helper_made = SmallTree(1000, &other); });
    // The join must come before Adopt, since the arena has no lock of its own and the helper is
    // still making parts from it until then.
    helper.join();
    tree.arena.Adopt(&other);
    tree.root.obj_->list_->push_back(std::move(helper_made));
    tree.root.obj_->list_->push_back(std::move(from_heap));
    // Uses the emptied arena again; these parts lie in its new block, which is why a second Adopt
    // follows.
    tree.root.obj_->list_->push_back(SmallTree(10, &other));
    tree.arena.Adopt(&other);
    double sum = 0;
    for (const auto& part : *tree.root.obj_->list_) sum += Sum(*part);
    // Each value occurs three times. The two large trees add 499500 each, the heap tree 1225 and
    // the last one 45, so the sum is 3 * 1000270 = 3000810, which a double holds exactly.
    EXPECT_EQ(sum, 3 * (2 * (999 * 1000 / 2) + 49 * 50 / 2 + 45));
    std::unique_ptr<RDataNode> short_lived = SmallTree(10, &tree.arena);
    // Runs the destructors while the arena lives on; the memory itself stays with the arena until
    // the block ends.
    DeleteRDataTree(&short_lived);
  }
  // Builds from the heap once more after the tree and both arenas are gone, to show that it still
  // works.
  std::unique_ptr<RDataNode> again = SmallTree(10, nullptr);
  EXPECT_EQ(Sum(*again), 3 * 45);
}

}  // namespace
}  // namespace corvane
