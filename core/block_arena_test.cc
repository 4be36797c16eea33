#include "core/block_arena.h"

#include <cstring>
#include <vector>

#include "gtest/gtest.h"

namespace corvane {
namespace {

// Pieces of 64 bytes fill the blocks of 64, 128, 256, 512 KB and 1 MB in
// turn. Releasing the blocks between a piece of the first and the first
// piece of the fifth gives back the three in between, and leaves every
// piece of the others usable (the address sanitizer checks each write).
TEST(BlockArenaTest, ReleasesOnlyTheBlocksBetweenTwoPieces) {
  constexpr size_t kPiece = 64;
  constexpr size_t kFirstOfFifth = 1024 + 2048 + 4096 + 8192;
  BlockArena arena;
  std::vector<char*> pieces;
  for (size_t k = 0; k < kFirstOfFifth + 16384 + 1; ++k) {
    pieces.push_back(static_cast<char*>(arena.Allocate(kPiece)));
  }
  EXPECT_EQ(6u, arena.blocks_held());
  arena.ReleaseBlocksBetween(pieces[5], pieces[kFirstOfFifth]);
  EXPECT_EQ(3u, arena.blocks_held());
  for (size_t k = 0; k < pieces.size(); ++k) {
    if (k >= 1024 && k < kFirstOfFifth) continue;
    std::memset(pieces[k], 1, kPiece);
  }
  // Pieces in the wrong order, or not of the arena, release nothing.
  arena.ReleaseBlocksBetween(pieces[kFirstOfFifth], pieces[0]);
  int outside = 0;
  arena.ReleaseBlocksBetween(&outside, pieces.back());
  EXPECT_EQ(3u, arena.blocks_held());
}

}  // namespace
}  // namespace corvane
