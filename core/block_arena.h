// A bump allocator over large blocks, for structures of millions of small
// parts that are released together: pieces are carved in order and all go
// back at once with the arena, instead of one by one. Releasing a study's
// covariances or an .RData tree piece by piece took a tenth of a second or
// more at exome scale. Memory given up by a piece is not reused.
// Not safe for concurrent use.

#ifndef CORVANE_CORE_BLOCK_ARENA_H_
#define CORVANE_CORE_BLOCK_ARENA_H_

#include <cstddef>
#include <memory>
#include <vector>

namespace corvane {

class PrefaultedBlocks;

class BlockArena {
 public:
  BlockArena() = default;
  BlockArena(const BlockArena&) = delete;
  BlockArena& operator=(const BlockArena&) = delete;

  // New blocks of the supply's block size are taken from `supply` when it
  // has one ready, while it is set; null stops that. The supply must
  // outlive the setting, not the arena.
  void set_supply(PrefaultedBlocks* supply) { supply_ = supply; }

  // `bytes` of memory aligned for any fundamental type, valid until the
  // arena goes. Throws std::bad_alloc when the memory cannot be had.
  void* Allocate(size_t bytes);

  // Gives back the memory of the blocks made after the block holding
  // `first` and before the block holding `last`, both pieces of this arena
  // made before `last`. The caller knows that no piece in those blocks is
  // used any more: when every piece is smaller than a sixteenth of the
  // first block, blocks hold pieces in the order they were made, so they
  // are the pieces made after `first`'s block filled and before `last`'s
  // began.
  void ReleaseBlocksBetween(const void* first, const void* last);

  // The number of blocks that hold memory.
  size_t blocks_held() const;

  // The size blocks grow to.
  static constexpr size_t kMaxBlockSize = size_t{1} << 22;

 private:
  // A new block of `size` bytes, owned by the arena.
  char* NewBlock(size_t size);
  // The index of the block holding `piece`, or blocks_.size().
  size_t BlockOf(const void* piece) const;

  struct Block {
    std::unique_ptr<char[]> memory;  // null once released
    size_t size = 0;
  };
  std::vector<Block> blocks_;
  char* next_ = nullptr;
  size_t left_ = 0;
  size_t block_size_ = size_t{1} << 16;
  PrefaultedBlocks* supply_ = nullptr;
};

}  // namespace corvane

#endif  // CORVANE_CORE_BLOCK_ARENA_H_
