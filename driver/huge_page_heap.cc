/*
 * Replaces the running process with a new start of the same program that has a malloc setting in
 * its environment. An empty result from TunablesWithHugePages means no restart, which keeps the
 * restarted program from starting itself again.
 */
#include "driver/huge_page_heap.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace corvane {

std::string TunablesWithHugePages(const char* current) {
  if (current == nullptr || *current == '\0') return kHugePageTunable;
  if (std::strstr(current, "glibc.malloc.hugetlb") != nullptr) return "";
  return std::string(current) + ":" + kHugePageTunable;
}

void StartAgainWithHugePageHeap(char* argv[]) {
  const char* preload = std::getenv("LD_PRELOAD");
  if (preload != nullptr && std::strstr(preload, "vgpreload") != nullptr) {
    return;
  }
  const char* current = std::getenv("GLIBC_TUNABLES");
  const std::string tunables = TunablesWithHugePages(current);
  if (tunables.empty()) return;
  // Copied before setenv, which may invalidate the pointer getenv returned.
  const std::string saved = current == nullptr ? "" : current;
  if (setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0) return;
  // A successful execv does not return.
  execv("/proc/self/exe", argv);
  // Not started again (no /proc, say): go on as the program is, with the
  // environment it was given.
  if (current == nullptr) {
    unsetenv("GLIBC_TUNABLES");
  } else {
    setenv("GLIBC_TUNABLES", saved.c_str(), 1);
  }
}

}  // namespace corvane
