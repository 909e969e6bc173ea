// Counts heap allocations for the benchmarks that report allocations per operation: include it
// in exactly one file of the benchmark program (it replaces the global allocation functions),
// then set bench::gCounting around the measured work and read bench::gAllocations.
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

void* operator new(std::size_t n) {
  return bench::CountedAllocate(n);
}
void* operator new[](std::size_t n) {
  return bench::CountedAllocate(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return bench::CountedAllocateNoThrow(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return bench::CountedAllocateNoThrow(n);
}
void operator delete(void* p) noexcept {
  bench::CountedFree(p);
}
void operator delete[](void* p) noexcept {
  bench::CountedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
  bench::CountedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  bench::CountedFree(p);
}
