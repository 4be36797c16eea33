#include "core/prefaulted_blocks.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "core/block_arena.h"
#include "gtest/gtest.h"

namespace corvane {
namespace {

// The next ready block, waiting for the helper up to ten seconds.
std::unique_ptr<char[]> TakeWhenReady(PrefaultedBlocks* supply) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::unique_ptr<char[]> block = supply->Take();
    if (block != nullptr) return block;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return nullptr;
}

TEST(PrefaultedBlocksTest, HandsOverWholeBlocksAndFreesTheRest) {
  constexpr size_t kSize = size_t{1} << 16;
  std::vector<std::unique_ptr<char[]>> taken;
  {
    PrefaultedBlocks supply(kSize, 2);
    EXPECT_EQ(kSize, supply.block_size());
    // More blocks than are kept ahead: the helper makes more as they go.
    for (int k = 0; k < 5; ++k) {
      std::unique_ptr<char[]> block = TakeWhenReady(&supply);
      ASSERT_NE(nullptr, block) << k;
      std::memset(block.get(), k, kSize);
      taken.push_back(std::move(block));
    }
    EXPECT_EQ(5u, supply.taken());
    // The supply goes with blocks still ready; they are freed with it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Taken blocks are the taker's, and outlive the supply.
  for (size_t k = 0; k < taken.size(); ++k) {
    EXPECT_EQ(static_cast<char>(k), taken[k][0]);
    EXPECT_EQ(static_cast<char>(k), taken[k][kSize - 1]);
  }
}

TEST(PrefaultedBlocksTest, ArenaTakesItsLargestBlocksFromTheSupply) {
  // Pieces of 4 KB grow the arena's blocks to the largest size and then
  // fill several of those, some from the supply while it is set and the
  // rest made by the arena after the supply is gone. Every piece keeps its
  // own bytes, and every block is freed once with the arena.
  constexpr size_t kPiece = 4096;
  constexpr size_t kPiecesPerBlock = BlockArena::kMaxBlockSize / kPiece;
  BlockArena arena;
  std::vector<char*> pieces;
  {
    PrefaultedBlocks supply(BlockArena::kMaxBlockSize, 2);
    arena.set_supply(&supply);
    for (size_t k = 0; k < 4 * kPiecesPerBlock; ++k) {
      if (k % kPiecesPerBlock == 0) {
        // Let the helper get a block ready before the arena needs one.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      pieces.push_back(static_cast<char*>(arena.Allocate(kPiece)));
    }
    arena.set_supply(nullptr);
    EXPECT_GE(supply.taken(), 1u);
  }
  for (size_t k = 0; k < 2 * kPiecesPerBlock; ++k) {
    pieces.push_back(static_cast<char*>(arena.Allocate(kPiece)));
  }
  for (size_t k = 0; k < pieces.size(); ++k) {
    std::memset(pieces[k], static_cast<int>(k % 251), kPiece);
  }
  for (size_t k = 0; k < pieces.size(); ++k) {
    ASSERT_EQ(static_cast<char>(k % 251), pieces[k][0]) << k;
    ASSERT_EQ(static_cast<char>(k % 251), pieces[k][kPiece - 1]) << k;
  }
}

}  // namespace
}  // namespace corvane
