#include "driver/huge_page_heap.h"

#include <string>

#include "gtest/gtest.h"

namespace corvane {
namespace {

TEST(HugePageHeapTest, AddsTheSettingOnceAndKeepsTheUsers) {
  const struct {
    const char* current;
    std::string expected;
  } kCases[] = {
      {nullptr, "glibc.malloc.hugetlb=1"},
      {"", "glibc.malloc.hugetlb=1"},
      {"glibc.malloc.arena_max=2",
       "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
      // Set already, by a start before or by the user: left alone, so the
      // program starts again at most once and a user's 0 stands.
      {"glibc.malloc.hugetlb=1", ""},
      {"glibc.malloc.hugetlb=0", ""},
      {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=2", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(TunablesWithHugePages(c.current), c.expected)
        << (c.current == nullptr ? "(unset)" : c.current);
  }
}

}  // namespace
}  // namespace corvane
