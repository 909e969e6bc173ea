// Counts heap allocations for the benchmarks that report allocations per operation: set
// bench::gCounting around the measured work and read bench::gAllocations. Every benchmark
// program links CountingAlloc.cpp, which replaces the global allocation functions (they only
// count while gCounting is set).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>

namespace bench {

inline bool gCounting = false;
inline int64_t gAllocations = 0;

inline void* CountedAllocate(std::size_t n) {
  if (gCounting) ++gAllocations;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}

inline void* CountedAllocateNoThrow(std::size_t n) noexcept {
  try {
    return CountedAllocate(n);
  } catch (...) {
    return nullptr;
  }
}

// Kept out of line: with the release to free() inlined into a delete expression, g++ sees a
// pointer from operator new reach free() and warns of a mismatched pair, which it is not here.
[[gnu::noinline]] inline void CountedFree(void* p) noexcept {
  std::free(p);
}

}  // namespace bench
