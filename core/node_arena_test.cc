/*
 * Checks the arena directly for alignment, reuse and growth past one chunk, then through a
 * std::map whose nodes come from it. The map test carries its contents through copy, move and swap
 * in turn, so each step relies on the state the previous one left.
 */
#include "core/node_arena.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "gtest/gtest.h"

namespace corvane {
namespace {

using ArenaMap =
    std::map<int, std::string, std::less<int>,
             NodeArenaAllocator<std::pair<const int, std::string>>>;

TEST(NodeArenaTest, BlocksAreAlignedDistinctAndReusedAfterFree) {
  NodeArena arena;
  void* first = arena.Allocate(24, 8);
  void* second = arena.Allocate(24, 8);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 8, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(second) % 8, 0u);
  // Another size is not served, so the caller falls back to the heap.
  EXPECT_EQ(arena.Allocate(40, 8), nullptr);
  arena.Free(first);
  // The free list is last in, first out, so the block just freed comes back.
  EXPECT_EQ(arena.Allocate(24, 8), first);
}

TEST(NodeArenaTest, ServesMoreThanOneChunk) {
  NodeArena arena;
  // 4 MiB chunks of 72-byte blocks: 200,000 blocks need four chunks.
  for (int i = 0; i < 200000; ++i) {
    auto* block = static_cast<unsigned char*>(arena.Allocate(72, 8));
    ASSERT_NE(block, nullptr);
    // Writing the first and last bytes touches each block's full extent.
    block[0] = static_cast<unsigned char>(i);
    block[71] = static_cast<unsigned char>(i);
  }
}

TEST(NodeArenaAllocatorTest, MapCopiesMovesSwapsAndErasesLikeAnyMap) {
  ArenaMap original;
  for (int i = 0; i < 1000; ++i) original.emplace(i, std::to_string(i));
  for (int i = 0; i < 1000; i += 2) original.erase(i);
  // These 500 nodes can take the blocks of the 500 even keys just erased.
  for (int i = 1000; i < 1500; ++i) original.emplace(i, std::to_string(i));
  ASSERT_EQ(original.size(), 1000u);

  ArenaMap copy = original;
  copy[1] = "changed";
  EXPECT_EQ(original.at(1), "1");
  EXPECT_NE(copy.get_allocator(), original.get_allocator());

  ArenaMap moved = std::move(original);
  EXPECT_EQ(moved.size(), 1000u);
  EXPECT_EQ(moved.at(1499), "1499");

  ArenaMap other;
  other.emplace(-1, "minus one");
  // The allocators swap along with the nodes, so each node is still freed to the arena it came
  // from.
  std::swap(other, moved);
  EXPECT_EQ(moved.size(), 1u);
  EXPECT_EQ(other.size(), 1000u);
  EXPECT_EQ(other.count(0), 0u);
  EXPECT_EQ(other.at(3), "3");

  moved = std::move(copy);
  EXPECT_EQ(moved.at(1), "changed");
  // Clearing returns the nodes to the arena's free list, which serves the next insertion.
  moved.clear();
  moved.emplace(7, "seven");
  EXPECT_EQ(moved.size(), 1u);
}

}  // namespace
}  // namespace corvane
