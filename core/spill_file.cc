/*
 * Buffers appended doubles and writes them in native byte order to a temporary file, from which
 * ranges are read back by index. Values must be flushed before they are read. The first failure to
 * create or write is kept and stops later writes, so a caller can append freely and check once, at
 * Flush.
 */
#include "core/spill_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace corvane {

namespace {

// Where temporary files go: $TMPDIR when set, else /tmp.
std::string TemporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && dir[0] != '\0' ? dir : "/tmp";
}

}  // namespace

SpillFile::SpillFile() {
  std::string path = TemporaryDirectory() + "/corvane_spill_XXXXXX";
  // mkstemp replaces the X's in place, so it needs the string's own writable characters.
  fd_ = ::mkstemp(&path[0]);
  if (fd_ < 0) {
    error_ = "Unable to create a temporary file in " + TemporaryDirectory() +
             ": " + std::strerror(errno) + ".";
    return;
  }
  // The file has no name from now on: it goes when it is closed.
  ::unlink(path.c_str());
  buffer_.reserve(kBufferValues);
}

SpillFile::~SpillFile() {
  if (fd_ >= 0) ::close(fd_);
}

void SpillFile::WriteBuffer() {
  const char* bytes = reinterpret_cast<const char*>(buffer_.data());
  size_t left = buffer_.size() * sizeof(double);
  // A write may take only part of the bytes, so the loop goes on from where it stopped. An earlier
  // error, including a file never created, skips it.
  while (error_.empty() && left > 0) {
    const ssize_t done = ::write(fd_, bytes, left);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      error_ = std::string("Unable to write a temporary file: ") +
               (done < 0 ? std::strerror(errno) : "nothing written") + ".";
      break;
    }
    bytes += done;
    left -= static_cast<size_t>(done);
  }
  // Counted even after a failure, so size() keeps matching the values appended.
  written_ += buffer_.size();
  buffer_.clear();
}

bool SpillFile::Flush() {
  if (!buffer_.empty()) WriteBuffer();
  return error_.empty();
}

bool SpillFile::Read(uint64_t first, uint64_t count,
                     std::vector<double>* values, std::string* error) const {
  values->resize(count);
  return Read(first, count, values->data(), error);
}

bool SpillFile::Read(uint64_t first, uint64_t count, double* values,
                     std::string* error) const {
  char* bytes = reinterpret_cast<char*>(values);
  const size_t total = count * sizeof(double);
  size_t done = 0;
  while (done < total) {
    // pread takes its own offset and leaves the file's position alone, so threads can read at
    // once. With first 10 and 16 bytes done, it reads from byte 96.
    const ssize_t got =
        ::pread(fd_, bytes + done, total - done,
                static_cast<off_t>(first * sizeof(double) + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      *error = std::string("Unable to read a temporary file: ") +
               (got < 0 ? std::strerror(errno) : "it ends too soon") + ".";
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace corvane
