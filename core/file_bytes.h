// The bytes of a whole file in memory. A regular file is mapped read-only
// rather than copied: a large workspace is then in memory at once, without
// filling a buffer of its size first.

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

}  // namespace corvane

#endif  // CORVANE_CORE_FILE_BYTES_H_
