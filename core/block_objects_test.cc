#include "core/block_objects.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace corvane {
namespace {

std::vector<std::string>* released = nullptr;

struct Tracked {
  std::string name;
  ~Tracked() {
    if (released != nullptr && !name.empty()) released->push_back(name);
  }
};

TEST(BlockObjectsTest, ObjectsLiveUntilTheNextReleaseThenGoNewestFirst) {
  std::vector<std::string> order;
  released = &order;
  ReleaseBlockObjects();  // whatever an earlier test left

  Tracked& first = MakeBlockObject<Tracked>();
  first.name = "study";
  Tracked& second = MakeBlockObject<Tracked>();
  second.name = "tree";
  std::vector<int>& values = MakeBlockObject<std::vector<int>>();
  EXPECT_TRUE(values.empty());  // value-initialized
  values.assign(1000, 7);
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(first.name, "study");  // still alive and unchanged
  EXPECT_EQ(values[999], 7);

  ReleaseBlockObjects();
  EXPECT_EQ(order, (std::vector<std::string>{"tree", "study"}));

  // A second block starts from nothing held.
  MakeBlockObject<Tracked>().name = "next";
  ReleaseBlockObjects();
  EXPECT_EQ(order, (std::vector<std::string>{"tree", "study", "next"}));
  ReleaseBlockObjects();  // nothing held: no effect
  EXPECT_EQ(order.size(), 3u);
  released = nullptr;
}

}  // namespace
}  // namespace corvane
