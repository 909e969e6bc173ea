// Large pages for the heap. A document's load and layout touch tens of megabytes of fresh heap;
// with 4 KiB pages each first touch costs a page fault (some 6,000 for the 500-page benchmark
// document, 20-40 % of its load and pagination on a virtual machine). The C library backs its
// heap with transparent huge pages when its tunable "glibc.malloc.hugetlb=1" is set, which it
// reads only when a process starts: so the program sets it and starts itself again once, first
// thing in main, before any other work.
#pragma once

#include <optional>
#include <string>

namespace qv::platform {

// The value GLIBC_TUNABLES should have given its current value (nullptr: unset): the current
// one with "glibc.malloc.hugetlb=1" and "glibc.malloc.top_pad=16777216" appended (each unless
// it is named already); nullopt when it already names hugetlb (so a user's own choice, also
// hugetlb=0, stands).
std::optional<std::string> HeapTunablesWithHugePages(const char* current);

// Starts the program again with the tunable set (the same executable, arguments and the rest
// of the environment) unless it is set already or QV_NO_HUGE_HEAP is set. Returns only when it
// does not restart (also when the restart fails, which costs nothing but the faster heap).
void UseHugePagesForHeap();

}  // namespace qv::platform
