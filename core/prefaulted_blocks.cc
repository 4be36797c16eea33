/*
 * Runs a producer thread that keeps a queue of touched blocks filled while callers take from its
 * front. One mutex guards the queue, the count and the stop flag, and one condition variable wakes
 * the producer after a take or at shutdown.
 */
#include "core/prefaulted_blocks.h"

#include <new>
#include <utility>

namespace corvane {

PrefaultedBlocks::PrefaultedBlocks(size_t block_size, size_t ahead)
    : block_size_(block_size),
      ahead_(ahead),
      thread_(&PrefaultedBlocks::Run, this) {}

PrefaultedBlocks::~PrefaultedBlocks() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

std::unique_ptr<char[]> PrefaultedBlocks::Take() {
  std::unique_ptr<char[]> block;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ready_.empty()) return nullptr;
    block = std::move(ready_.front());
    ready_.pop_front();
    ++taken_;
  }
  changed_.notify_all();
  return block;
}

size_t PrefaultedBlocks::taken() {
  std::lock_guard<std::mutex> lock(mutex_);
  return taken_;
}

void PrefaultedBlocks::Run() {
  // Pages are touched at the smallest page size the system uses.
  constexpr size_t kPage = 4096;
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return stopping_ || ready_.size() < ahead_; });
    if (stopping_) return;
    // Allocating and touching run unlocked so that Take is not held up. Only this thread adds
    // blocks, so the queue cannot pass ahead_ meanwhile.
    lock.unlock();
    std::unique_ptr<char[]> block(new (std::nothrow) char[block_size_]);
    // Without memory to spare, the takers make their own blocks.
    if (block == nullptr) return;
    // One write per page is enough to make the system supply it; the other bytes stay
    // uninitialized.
    for (size_t offset = 0; offset < block_size_; offset += kPage) {
      block[offset] = 0;
    }
    lock.lock();
    ready_.push_back(std::move(block));
  }
}

}  // namespace corvane
