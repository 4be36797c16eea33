/*
 * Serves equal-sized blocks, first from a list of freed ones, then by advancing next_ through the
 * current chunk.
 */
#include "core/node_arena.h"

namespace corvane {

void* NodeArena::Allocate(size_t size, size_t alignment) {
  if (alignment > alignof(std::max_align_t)) return nullptr;
  if (block_size_ == 0) {
    // Every block must be able to hold the free-list link and keep the next
    // block aligned.
    const size_t unit = alignof(std::max_align_t);
    // With 8-byte pointers, a 12-byte request aligned to 4 gets a stride of 16, so the link stored
    // in a freed block stays aligned.
    size_t rounded = size < sizeof(FreeBlock) ? sizeof(FreeBlock) : size;
    rounded = (rounded + alignment - 1) / alignment * alignment;
    if (rounded % alignof(FreeBlock) != 0) {
      rounded = (rounded + unit - 1) / unit * unit;
    }
    if (rounded > kChunkBytes) return nullptr;
    block_size_ = size;
    stride_ = rounded;
  }
  if (size != block_size_) return nullptr;
  if (free_list_ != nullptr) {
    FreeBlock* block = free_list_;
    free_list_ = block->next;
    return block;
  }
  if (next_ == end_) {
    next_ = NewChunk();
    // A whole number of strides, so next_ meets end_ exactly: 72-byte blocks fit 58,254 times,
    // leaving 16 bytes unused.
    end_ = next_ + kChunkBytes / stride_ * stride_;
  }
  void* block = next_;
  next_ += stride_;
  return block;
}

unsigned char* NodeArena::NewChunk() {
  chunks_.emplace_back(new unsigned char[kChunkBytes]);
  return chunks_.back().get();
}

void NodeArena::Free(void* block) {
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = free_list_;
  free_list_ = freed;
}

}  // namespace corvane
