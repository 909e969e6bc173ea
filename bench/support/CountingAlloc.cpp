#include "CountingAlloc.h"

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
