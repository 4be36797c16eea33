#include "core/file_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace corvane {

namespace {

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads exactly `size` bytes into `out`; false when the file ends first or
// a read fails.
bool ReadFully(int fd, size_t size, char* out) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = read(fd, out + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

FileBytes::~FileBytes() { Clear(); }

void FileBytes::Clear() {
  if (mapping_ != nullptr) munmap(mapping_, size_);
  mapping_ = nullptr;
  buffer_.reset();
  data_ = nullptr;
  size_ = 0;
}

bool FileBytes::Load(const std::string& path, size_t size) {
  Clear();
  const Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  struct stat status;
  if (fstat(fd.get(), &status) != 0) return false;
  if (size == 0) return true;
  // Only a regular file that still holds every byte asked for is mapped, so
  // no page of the mapping lies past its end.
  if (S_ISREG(status.st_mode) &&
      static_cast<uint64_t>(status.st_size) >= size) {
    // Pages come in as they are first read, ahead of the reader, so that a
    // reader giving back the pages it has passed never holds the whole file.
    void* mapping = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (mapping != MAP_FAILED) {
      madvise(mapping, size, MADV_SEQUENTIAL);
      mapping_ = mapping;
      data_ = static_cast<const char*>(mapping);
      size_ = size;
      return true;
    }
  }
  buffer_.reset(new char[size]);
  if (!ReadFully(fd.get(), size, buffer_.get())) {
    buffer_.reset();
    return false;
  }
  data_ = buffer_.get();
  size_ = size;
  return true;
}

MappedBytes::~MappedBytes() { Clear(); }

void MappedBytes::Clear() {
  if (data_ != nullptr) munmap(data_, mapped_);
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
}

bool MappedBytes::Resize(size_t size) {
  if (size <= mapped_) {
    size_ = size;
    return true;
  }
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  if (size > SIZE_MAX - page) return false;
  const size_t wanted = (size + page - 1) / page * page;
  void* mapping = data_ == nullptr
                      ? mmap(nullptr, wanted, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                      : mremap(data_, mapped_, wanted, MREMAP_MAYMOVE);
  if (mapping == MAP_FAILED) return false;
  data_ = static_cast<char*>(mapping);
  mapped_ = wanted;
  size_ = size;
  return true;
}

void GiveBackPages(const char* begin, const char* end) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first =
      (reinterpret_cast<uintptr_t>(begin) + page - 1) / page * page;
  const uintptr_t last = reinterpret_cast<uintptr_t>(end) / page * page;
  if (last > first) {
    madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
  }
}

}  // namespace corvane
