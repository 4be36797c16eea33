#include "core/block_arena.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>

#include "core/prefaulted_blocks.h"

namespace corvane {

void* BlockArena::Allocate(size_t bytes) {
  // Requests are rounded up to the strictest fundamental alignment, so
  // every piece starts aligned.
  constexpr size_t kAlign = alignof(std::max_align_t);
  // No request this large can be met; refusing it here also keeps the
  // rounding below from wrapping around.
  if (bytes > std::numeric_limits<size_t>::max() / 2) throw std::bad_alloc();
  bytes = (bytes + kAlign - 1) / kAlign * kAlign;
  if (bytes > left_) {
    // A request larger than a sixteenth of a block gets a block of its own,
    // so that at most that much of a block is left unused.
    if (bytes > block_size_ / 16) return NewBlock(bytes);
    next_ = NewBlock(block_size_);
    left_ = block_size_;
    block_size_ = std::min(block_size_ * 2, kMaxBlockSize);
  }
  void* const memory = next_;
  next_ += bytes;
  left_ -= bytes;
  return memory;
}

char* BlockArena::NewBlock(size_t size) {
  std::unique_ptr<char[]> block;
  if (supply_ != nullptr && size == supply_->block_size()) {
    block = supply_->Take();
  }
  if (block == nullptr) block.reset(new char[size]);
  blocks_.push_back({std::move(block), size});
  return blocks_.back().memory.get();
}

size_t BlockArena::BlockOf(const void* piece) const {
  const uintptr_t address = reinterpret_cast<uintptr_t>(piece);
  for (size_t k = 0; k < blocks_.size(); ++k) {
    const uintptr_t begin =
        reinterpret_cast<uintptr_t>(blocks_[k].memory.get());
    if (begin != 0 && address >= begin && address - begin < blocks_[k].size) {
      return k;
    }
  }
  return blocks_.size();
}

size_t BlockArena::blocks_held() const {
  return static_cast<size_t>(
      std::count_if(blocks_.begin(), blocks_.end(),
                    [](const Block& block) { return block.memory != nullptr; }));
}

void BlockArena::ReleaseBlocksBetween(const void* first, const void* last) {
  const size_t from = BlockOf(first);
  const size_t to = BlockOf(last);
  if (from >= to || to == blocks_.size()) return;
  for (size_t k = from + 1; k < to; ++k) blocks_[k].memory.reset();
}

}  // namespace corvane
