// An allocator for node-based containers that hold millions of small nodes,
// such as a study's covariances: nodes are carved from large blocks instead
// of one heap allocation each, so they cost no per-allocation header, sit
// next to each other in the order they were made, and are all returned at
// once when the container goes away.

#ifndef CORVANE_CORE_NODE_ARENA_H_
#define CORVANE_CORE_NODE_ARENA_H_

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace corvane {

// Hands out blocks of one fixed size (set by the first request) from large
// chunks. Freed blocks are kept on a list and handed out again; the chunks
// themselves are released when the arena is destroyed.
class NodeArena {
 public:
  NodeArena() = default;
  NodeArena(const NodeArena&) = delete;
  NodeArena& operator=(const NodeArena&) = delete;

  // Null when `size` differs from the arena's block size; the caller then
  // allocates elsewhere.
  void* Allocate(size_t size, size_t alignment);
  // `block` must come from Allocate with the same size.
  void Free(void* block);
  size_t block_size() const { return block_size_; }

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  static constexpr size_t kChunkBytes = size_t{4} << 20;

  unsigned char* NewChunk();

  size_t block_size_ = 0;  // as requested
  size_t stride_ = 0;      // as laid out, rounded up for alignment
  std::vector<std::unique_ptr<unsigned char[]>> chunks_;
  unsigned char* next_ = nullptr;
  unsigned char* end_ = nullptr;
  FreeBlock* free_list_ = nullptr;
};

// A standard allocator over a NodeArena. Containers using it allocate one
// node at a time, which the arena serves; anything else goes to the heap.
// A default-made allocator creates its arena on first use; copies share it,
// and a copied container gets an arena of its own.
template <typename T>
class NodeArenaAllocator {
 public:
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using propagate_on_container_copy_assignment = std::false_type;

  NodeArenaAllocator() = default;
  template <typename U>
  NodeArenaAllocator(const NodeArenaAllocator<U>& other)  // NOLINT
      : arena_(other.arena_) {}

  NodeArenaAllocator select_on_container_copy_construction() const {
    return NodeArenaAllocator();
  }

  T* allocate(size_t n) {
    if (n == 1) {
      if (!arena_) arena_ = std::make_shared<NodeArena>();
      void* block = arena_->Allocate(sizeof(T), alignof(T));
      if (block != nullptr) return static_cast<T*>(block);
    }
    return std::allocator<T>().allocate(n);
  }

  void deallocate(T* p, size_t n) {
    if (n == 1 && arena_ && arena_->block_size() == sizeof(T) &&
        alignof(T) <= alignof(std::max_align_t)) {
      arena_->Free(p);
      return;
    }
    std::allocator<T>().deallocate(p, n);
  }

  template <typename U>
  bool operator==(const NodeArenaAllocator<U>& other) const {
    return arena_ == other.arena_;
  }
  template <typename U>
  bool operator!=(const NodeArenaAllocator<U>& other) const {
    return arena_ != other.arena_;
  }

 private:
  template <typename U>
  friend class NodeArenaAllocator;

  std::shared_ptr<NodeArena> arena_;
};

}  // namespace corvane

#endif  // CORVANE_CORE_NODE_ARENA_H_
