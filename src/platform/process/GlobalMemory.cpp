// The global memory blocks: one table of byte vectors with their lock counts.
#include "platform/process/GlobalMemory.h"

#include <unistd.h>

#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace qv::win {

namespace {

struct TGlobalBlock {
  std::vector<uint8_t> Bytes;
  uint32_t Locks = 0;
};

struct TGlobalTable {
  std::mutex Lock;
  // Rehashing an unordered_map moves no elements, and a block's Bytes are never resized, so
  // pointers from GlobalLock stay good while other blocks come and go.
  std::unordered_map<uint64_t, TGlobalBlock> Blocks;
  uint64_t NextHandle = 1;
};

TGlobalTable& GlobalTable() {
  static TGlobalTable* table = new TGlobalTable;  // outlives every static user
  return *table;
}

}  // namespace

HGLOBAL GlobalAlloc(uint32_t flags, size_t bytes) {
  (void)flags;  // every block is movable and zero-filled: the flags ask no less
  if (bytes > kGlobalMemoryLimit) return HGLOBAL_NONE;
  TGlobalTable& table = GlobalTable();
  TGlobalBlock block;
  try {
    // Allocated and zeroed before the table's lock is taken, so filling a block of up to 1 GiB
    // holds up no other thread.
    block.Bytes.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    return HGLOBAL_NONE;
  }
  std::lock_guard<std::mutex> guard(table.Lock);
  const uint64_t handle = table.NextHandle++;
  table.Blocks.emplace(handle, std::move(block));
  return HGLOBAL(handle);
}

void* GlobalLock(HGLOBAL block) {
  TGlobalTable& table = GlobalTable();
  std::lock_guard<std::mutex> guard(table.Lock);
  auto it = table.Blocks.find(static_cast<uint64_t>(block));
  if (it == table.Blocks.end()) return nullptr;
  ++it->second.Locks;
  // An empty vector's data() may be null, which callers would read as a stale handle; blocks of 0
  // bytes share this one address instead.
  static uint8_t empty;
  return it->second.Bytes.empty() ? &empty : it->second.Bytes.data();
}

// After two locks the first call returns true (one left) and the second false (none left). False
// also answers an unknown handle or a block that was not locked.
bool GlobalUnlock(HGLOBAL block) {
  TGlobalTable& table = GlobalTable();
  std::lock_guard<std::mutex> guard(table.Lock);
  auto it = table.Blocks.find(static_cast<uint64_t>(block));
  if (it == table.Blocks.end() || it->second.Locks == 0) return false;
  return --it->second.Locks > 0;
}

size_t GlobalSize(HGLOBAL block) {
  TGlobalTable& table = GlobalTable();
  std::lock_guard<std::mutex> guard(table.Lock);
  auto it = table.Blocks.find(static_cast<uint64_t>(block));
  return it == table.Blocks.end() ? 0 : it->second.Bytes.size();
}

HGLOBAL GlobalFree(HGLOBAL block) {
  TGlobalTable& table = GlobalTable();
  std::lock_guard<std::mutex> guard(table.Lock);
  return table.Blocks.erase(static_cast<uint64_t>(block)) ? HGLOBAL_NONE : block;
}

size_t GlobalBlockCount() {
  TGlobalTable& table = GlobalTable();
  std::lock_guard<std::mutex> guard(table.Lock);
  return table.Blocks.size();
}

uint64_t TotalPhysicalMemoryBytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGE_SIZE);
  // sysconf gives -1 for a figure it lacks, which the unsigned casts would turn into a huge
  // number. Example: 4194304 pages of 4096 bytes make 16 GiB.
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

}  // namespace qv::win
