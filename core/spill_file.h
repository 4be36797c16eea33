// Values a reader sets aside to read back later: written once, in order, to
// an unnamed temporary file (in $TMPDIR, else /tmp) that goes when the
// object does, and read back by place from any thread.

#ifndef CORVANE_CORE_SPILL_FILE_H_
#define CORVANE_CORE_SPILL_FILE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

class SpillFile {
 public:
  SpillFile();
  ~SpillFile();
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;

  // Appends one value; it reaches the file when the buffer fills or at
  // Flush. A failure to create or write the file is kept for Flush.
  void Append(double value) {
    buffer_.push_back(value);
    if (buffer_.size() == kBufferValues) WriteBuffer();
  }
  // Values appended so far; the next one is read back at this index.
  uint64_t size() const { return written_ + buffer_.size(); }

  // Writes what is buffered. False when the file could not be made or
  // written at any point, with error() saying why.
  bool Flush();

  // Sets *values to the `count` values from index `first`, all flushed.
  // False, with *error saying why, when the file cannot give them. Safe to
  // call from several threads at once.
  bool Read(uint64_t first, uint64_t count, std::vector<double>* values,
            std::string* error) const;
  // The same into `values`, room for `count` values.
  bool Read(uint64_t first, uint64_t count, double* values,
            std::string* error) const;

  std::string error() const { return error_; }

 private:
  static constexpr size_t kBufferValues = 1 << 16;

  // Writes the buffer to the file and empties it.
  void WriteBuffer();

  int fd_ = -1;
  uint64_t written_ = 0;  // values in the file
  std::vector<double> buffer_;
  std::string error_;  // the first failure, empty when none
};

}  // namespace corvane

#endif  // CORVANE_CORE_SPILL_FILE_H_
