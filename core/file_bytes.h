// The bytes of a whole file in memory, and a buffer for bytes made from
// them (inflated data). A regular file is mapped read-only rather than
// copied, and its pages come in as they are read. Both can give back to the
// system the pages a reader has passed, so that a large file read from
// front to back is never in memory whole.

#ifndef CORVANE_CORE_FILE_BYTES_H_
#define CORVANE_CORE_FILE_BYTES_H_

#include <cstddef>
#include <memory>
#include <string>

namespace corvane {

class FileBytes {
 public:
  FileBytes() = default;
  ~FileBytes();
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  // Loads the first `size` bytes of the file at `path`. False when it
  // cannot be opened or holds fewer bytes.
  bool Load(const std::string& path, size_t size);

  const char* data() const { return data_; }
  size_t size() const { return size_; }

  // Gives the bytes back; data() is then null.
  void Clear();

 private:

  const char* data_ = nullptr;
  size_t size_ = 0;
  void* mapping_ = nullptr;  // set when the bytes are mapped
  std::unique_ptr<char[]> buffer_;  // set when they were read
};

// A buffer of bytes in memory of its own (an anonymous mapping): new bytes
// read as zeros and take memory only once written, and growing moves no
// byte, however large the buffer.
class MappedBytes {
 public:
  MappedBytes() = default;
  ~MappedBytes();
  MappedBytes(const MappedBytes&) = delete;
  MappedBytes& operator=(const MappedBytes&) = delete;

  // Makes the buffer `size` bytes long, keeping its first bytes; data() may
  // change. False, with the buffer unchanged, when the memory cannot be
  // had.
  bool Resize(size_t size);
  // Gives all the memory back; size() is then 0.
  void Clear();

  char* data() { return data_; }
  const char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t mapped_ = 0;  // bytes mapped, whole pages
};

// Gives back to the system the whole pages within [begin, end), which the
// caller will not read again (reading them would give the file's bytes
// again for a file mapping, zeros for memory of its own). Advice only: a
// failure leaves the pages as they are.
void GiveBackPages(const char* begin, const char* end);

}  // namespace corvane

#endif  // CORVANE_CORE_FILE_BYTES_H_
