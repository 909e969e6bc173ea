#include "CountingAlloc.h"

#include "platform/process/HeapPages.h"

// Benchmarks run with the heap the program has: on large pages (the process starts once more
// before anything else when the tunable is not set yet).
namespace {
const bool gHugeHeap = (qv::platform::UseHugePagesForHeap(), true);
}  // namespace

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
