#include "rdata/rdata_tree.h"

#include <functional>
#include <memory>
#include <sstream>
#include <string>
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
         obj->int_vec_ = std::make_unique<std::vector<int>>();
       },
       false},
      {"empty list", SEXPTYPE_LIST,
       [](RDataObject* obj) {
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
  AppendTagIfNotPresent(std::make_shared<std::string>("names"), &pool);
  ASSERT_EQ(pool.size(), 2u);
  EXPECT_EQ(pool[0].get(), names.get());
  EXPECT_EQ(*pool[1], "x");
}

TEST(RDataTreeTest, PrintsTypeNames) {
  struct Case {
    int code;
    const char* printed;
  };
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
    cell->tag_ = pool[0];
    root->obj_->pair_list_->push_back(std::move(cell));
  }
  const std::weak_ptr<std::string> watch = pool[0];

  DeleteRDataTree(&root);
  EXPECT_EQ(root, nullptr);
  ASSERT_FALSE(watch.expired());
  EXPECT_EQ(*pool[0], "names");

  DeleteRDataTags(&pool);
  EXPECT_TRUE(pool.empty());
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace corvane
