// Shared by the fuzz targets: the readers take file names, so each input is
// written to a scratch file first; whatever they print is discarded.

#ifndef CORVANE_FUZZ_FUZZ_SUPPORT_H_
#define CORVANE_FUZZ_FUZZ_SUPPORT_H_

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace corvane_fuzz {

// A file under /tmp private to this process, rewritten for every input.
inline std::string ScratchFile(const std::string& suffix) {
  return "/tmp/corvane_fuzz_" + std::to_string(getpid()) + suffix;
}

inline std::string WriteInput(const uint8_t* data, size_t size,
                              const std::string& suffix) {
  const std::string path = ScratchFile(suffix);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data),
            static_cast<std::streamsize>(size));
  return path;
}

// Silences std::cout while alive.
class QuietStdout {
 public:
  QuietStdout() : old_(std::cout.rdbuf(sink_.rdbuf())) {}
  ~QuietStdout() { std::cout.rdbuf(old_); }

 private:
  std::ostringstream sink_;
  std::streambuf* old_;
};

}  // namespace corvane_fuzz

#endif  // CORVANE_FUZZ_FUZZ_SUPPORT_H_
