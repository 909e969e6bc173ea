// Movable global memory blocks, as the window system's memory calls hand them out: a block
// is named by a handle (never 0, never reused), its bytes are reached between GlobalLock and
// GlobalUnlock, and GlobalFree gives it back. The blocks live in one process-wide table
// guarded by a lock, so any thread may use them. A stale or unknown handle is refused
// (nullptr, 0 or false), never followed.
//
// Also the machine's installed physical memory, which the memory helpers report.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::win {

enum class HGLOBAL : uint64_t {};
inline constexpr HGLOBAL HGLOBAL_NONE = HGLOBAL(0);

inline constexpr uint32_t GMEM_FIXED = 0x0, GMEM_MOVEABLE = 0x2, GMEM_ZEROINIT = 0x40,
                          GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// The largest block handed out (1 GiB); a larger request fails.
inline constexpr size_t kGlobalMemoryLimit = size_t(1) << 30;

// A new block of bytes (zero-filled with GMEM_ZEROINIT; a block of 0 bytes is allowed);
// HGLOBAL_NONE when it cannot be had.
HGLOBAL GlobalAlloc(uint32_t flags, size_t bytes);
// The block's first byte (the lock count grows); nullptr for a stale handle. A block of 0
// bytes gives a valid pointer to nothing.
void* GlobalLock(HGLOBAL block);
// Lowers the lock count; true while the block stays locked.
bool GlobalUnlock(HGLOBAL block);
// The block's size in bytes; 0 for a stale handle.
size_t GlobalSize(HGLOBAL block);
// Frees the block: HGLOBAL_NONE on success, the handle itself when it names no block.
HGLOBAL GlobalFree(HGLOBAL block);
// How many blocks are allocated now.
size_t GlobalBlockCount();

// The installed physical memory in bytes (0 when the system does not tell).
uint64_t TotalPhysicalMemoryBytes();

}  // namespace qv::win
