// A text file written on a thread of its own: the caller hands over
// finished pieces of text and goes on formatting the next ones while the
// system copies the earlier ones into the file. Writers of large outputs
// spend a good part of their time in that copy.

#ifndef CORVANE_CORE_BACKGROUND_WRITER_H_
#define CORVANE_CORE_BACKGROUND_WRITER_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane {

// Writes `size` bytes at `data` to *out in pieces of 256 KB, stopping at the
// first failure. Measured on ext4: one write of 2 MB or more costs the
// kernel ten to twenty times as much per byte as writes of 256 KB (2 to 4 s
// instead of 0.2 s of system time for 600 MB).
void WriteInPieces(const char* data, size_t size, std::ostream* out);

class BackgroundWriter {
 public:
  // Opens `path` at once (see is_open); the thread starts with the first
  // piece of text.
  BackgroundWriter(const std::string& path, std::ios::openmode mode);
  // Writes whatever is still queued and closes the file.
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  bool is_open() const { return open_; }

  // Queues `text` to be written after everything queued before it. Waits
  // while a lot of text is still waiting to be written, so that a fast
  // caller does not pile the whole output up in memory.
  void Write(std::string&& text);
  void Write(const std::string& text) { Write(std::string(text)); }
  // An empty string, with the room of a piece already written when there is
  // one, for the caller to fill and hand back to Write.
  std::string TakeBuffer();

  // Whether a write has failed so far; a failure of text still queued shows
  // later.
  bool failed();
  // Writes everything queued, closes the file and says whether every write
  // and the close succeeded.
  bool Close();

 private:
  static constexpr size_t kMaxQueuedBytes = size_t{32} << 20;

  void Run();

  std::ofstream out_;
  bool open_ = false;
  bool closed_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  size_t queued_bytes_ = 0;
  bool stopping_ = false;
  bool failed_ = false;
  std::vector<std::string> spare_;  // written pieces, kept for their room
  size_t spare_bytes_ = 0;          // the room they hold
  std::thread thread_;
};

}  // namespace corvane

#endif  // CORVANE_CORE_BACKGROUND_WRITER_H_
