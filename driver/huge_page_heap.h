// Heap memory in transparent huge pages (2 MB), asked of glibc's malloc.
//
// The readers build maps of hundreds of thousands of small records, and the
// writers fill large buffers once. On 4 KB pages a conversion spends much of
// its time on page faults and address-translation misses; in 2 MB pages
// most of that goes. glibc takes its malloc settings from the GLIBC_TUNABLES
// environment variable only as a program starts, so the program starts
// itself again, once, with the setting added.

#ifndef CORVANE_DRIVER_HUGE_PAGE_HEAP_H_
#define CORVANE_DRIVER_HUGE_PAGE_HEAP_H_

#include <string>

namespace corvane {

// The setting that asks malloc for huge pages where the kernel gives them
// on request (transparent huge pages in "madvise" mode); where it gives
// them always or never, malloc leaves its memory as it is.
inline constexpr char kHugePageTunable[] = "glibc.malloc.hugetlb=1";

// The GLIBC_TUNABLES value to start again with, given the current one
// (nullptr when unset): the current settings and kHugePageTunable. Empty
// when the current value already chooses malloc's pages, whether by an
// earlier start or by the user, whose choice stands.
std::string TunablesWithHugePages(const char* current);

// Starts this program again with argv and the setting added, when
// TunablesWithHugePages says so and the program does not run under
// valgrind (whose children run outside it). Returns only when it does not
// start again: the run then goes on as it is.
void StartAgainWithHugePageHeap(char* argv[]);

}  // namespace corvane

#endif  // CORVANE_DRIVER_HUGE_PAGE_HEAP_H_
