/*
 * Passes text from a caller to one writing thread through a queue guarded by a mutex. Write adds
 * pieces and Run takes them off in order, writes them and keeps their buffers for TakeBuffer. One
 * condition variable serves both sides: it signals new text or stopping to Run, and freed room to
 * Write.
 */
#include "core/background_writer.h"

#include <algorithm>
#include <utility>

namespace corvane {

BackgroundWriter::BackgroundWriter(const std::string& path,
                                   std::ios::openmode mode) {
  out_.open(path, mode);
  open_ = out_.is_open();
}

BackgroundWriter::~BackgroundWriter() { Close(); }

void BackgroundWriter::Write(std::string&& text) {
  if (!open_ || closed_) return;
  std::unique_lock<std::mutex> lock(mutex_);
  if (!thread_.joinable()) thread_ = std::thread(&BackgroundWriter::Run, this);
  // The limit is tested before adding, so the queue may exceed it by one piece, and a piece larger
  // than the limit still gets in.
  changed_.wait(lock, [this] { return queued_bytes_ < kMaxQueuedBytes; });
  queued_bytes_ += text.size();
  queue_.push_back(std::move(text));
  changed_.notify_all();
}

std::string BackgroundWriter::TakeBuffer() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (spare_.empty()) return std::string();
  std::string buffer = std::move(spare_.back());
  spare_.pop_back();
  spare_bytes_ -= buffer.capacity();
  buffer.clear();
  return buffer;
}

bool BackgroundWriter::failed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

bool BackgroundWriter::Close() {
  if (!open_) return false;
  if (!closed_) {
    closed_ = true;
    if (thread_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
      }
      thread_.join();
    }
    // Only after the join, as Run uses the stream until it returns. Closing flushes what the
    // stream still buffers, so a late failure shows here.
    out_.close();
    if (out_.fail()) failed_ = true;
  }
  return !failed_;
}

void WriteInPieces(const char* data, size_t size, std::ostream* out) {
  constexpr size_t kPiece = size_t{1} << 18;
  // For example, 600000 bytes go out as 262144, 262144 and 75712.
  for (size_t done = 0; done < size && *out; done += kPiece) {
    const size_t piece = std::min(kPiece, size - done);
    out->write(data + done, static_cast<std::streamsize>(piece));
  }
}

void BackgroundWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and nothing left
    std::string text = std::move(queue_.front());
    queue_.pop_front();
    // Writing happens without the lock, so callers can queue more text meanwhile.
    lock.unlock();
    WriteInPieces(text.data(), text.size(), &out_);
    const bool ok = static_cast<bool>(out_);
    lock.lock();
    // Counted down even after a failed write, so that a waiting Write wakes up instead of blocking
    // for good.
    queued_bytes_ -= text.size();
    if (!ok) failed_ = true;
    // Pieces are kept for their room up to as much as the queue may hold;
    // more would only hold memory.
    if (spare_bytes_ + text.capacity() <= kMaxQueuedBytes) {
      spare_bytes_ += text.capacity();
      spare_.push_back(std::move(text));
    }
    changed_.notify_all();
  }
}

}  // namespace corvane
