// Memory blocks made ready ahead of use by a helper thread, which also takes
// the first touch of every page. A thread that fills hundreds of megabytes
// on its own (reading an .RData study is one) otherwise stops for the
// system at every new page: about a microsecond and a half each on this
// kind of machine, a tenth of a second or more at exome scale, while the
// second core is idle.

#ifndef CORVANE_CORE_PREFAULTED_BLOCKS_H_
#define CORVANE_CORE_PREFAULTED_BLOCKS_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace corvane {

class PrefaultedBlocks {
 public:
  // Keeps up to `ahead` blocks of `block_size` bytes ready.
  PrefaultedBlocks(size_t block_size, size_t ahead);
  // Stops the helper and frees the blocks not taken.
  ~PrefaultedBlocks();
  PrefaultedBlocks(const PrefaultedBlocks&) = delete;
  PrefaultedBlocks& operator=(const PrefaultedBlocks&) = delete;

  size_t block_size() const { return block_size_; }

  // A ready block of block_size() bytes, now the caller's, or null when
  // none is ready yet; never waits for the helper. Safe to call from
  // several threads.
  std::unique_ptr<char[]> Take();
  // How many blocks Take has handed over.
  size_t taken();

 private:
  void Run();

  const size_t block_size_;
  const size_t ahead_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<char[]>> ready_;
  size_t taken_ = 0;
  bool stopping_ = false;
  std::thread thread_;  // last, so that it starts after the rest is ready
};

}  // namespace corvane

#endif  // CORVANE_CORE_PREFAULTED_BLOCKS_H_
