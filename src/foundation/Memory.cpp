/*
 * A growable byte buffer on a malloc block, with appending, inserting, deleting and whole-file
 * loading and saving. Size changes go through SetCount, which calls Grow when the block is too
 * small and frees it at zero. Growing may move the block, so the methods that take a source
 * pointer first ask Owns whether it points into this same buffer.
 */
#include "foundation/Memory.h"

#include <cstdlib>
#include <functional>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/Streams.h"

namespace qv {

namespace {

constexpr int32_t kMinCapacity = 128;

// A length that would take the count out of 0 .. kMaxCount cannot be met by any block.
int32_t CheckedCount(int64_t count) {
  if (count < 0 || count > TMemory::kMaxCount) RaiseOutOfMemory();
  return static_cast<int32_t>(count);
}

}  // namespace

TMemory::~TMemory() {
  std::free(data_);
}

// Tests against the capacity, not the count. std::less_equal is used because it orders unrelated
// pointers, which the built-in comparison does not promise.
bool TMemory::Owns(const void* p) const {
  if (!data_) return false;
  std::less_equal<const void*> le;
  return le(data_, p) && !le(data_ + capacity_, p);
}

void TMemory::Assign(const TMemory& other) {
  if (&other == this) return;
  SetContent(other.data_, other.count_);
}

// Bytes gained by growing are uninitialised, so callers fill them. Shrinking to a nonzero count
// keeps the block and its capacity; zero gives the block back, so pointers into it become invalid.
TMemory& TMemory::SetCount(int32_t count) {
  if (count == count_) return *this;
  CheckedCount(count);
  if (count == 0) {
    std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
  } else if (count > capacity_) {
    Grow(count);
  }
  count_ = count;
  return *this;
}

void TMemory::Reserve(int32_t capacity) {
  if (capacity <= capacity_) return;
  CheckedCount(capacity);
  Grow(capacity);
}

// Doubles from 128 until the request fits, so 300 bytes get a block of 512 and repeated small
// appends rarely reallocate. The fields change only after the allocation succeeded; a failed
// realloc leaves the old block valid and still owned.
void TMemory::Grow(int32_t count) {
  int32_t capacity = kMinCapacity;
  while (capacity < count) capacity *= 2;  // count <= kMaxCount keeps this in range
  void* block = capacity_ == 0 ? std::malloc(static_cast<size_t>(capacity))
                               : std::realloc(data_, static_cast<size_t>(capacity));
  if (!block) RaiseOutOfMemory();
  data_ = static_cast<uint8_t*>(block);
  capacity_ = capacity;
}

// Takes ownership of the block, which must come from malloc because it is later passed to free or
// realloc.
void TMemory::Adopt(void* block, int32_t size) {
  Clear();
  if (size <= 0) {
    // An empty block would never be freed again: an empty buffer holds no block.
    std::free(block);
    return;
  }
  data_ = static_cast<uint8_t*>(block);
  count_ = capacity_ = size;
}

void TMemory::SetContent(const void* source, int32_t n) {
  CheckedCount(n);
  // The source lies in this buffer: SetCount could move it and memcpy must not overlap, so the
  // bytes go through a copy.
  if (n > 0 && Owns(source)) {
    std::vector<uint8_t> copy(static_cast<const uint8_t*>(source),
                              static_cast<const uint8_t*>(source) + n);
    SetCount(n);
    std::memcpy(data_, copy.data(), static_cast<size_t>(n));
    return;
  }
  SetCount(n);
  if (n > 0) std::memcpy(data_, source, static_cast<size_t>(n));
}

void TMemory::AppendSlow(const void* source, int32_t n) {
  CheckedCount(n);
  if (n == 0) return;
  int32_t old = count_;
  int32_t count = CheckedCount(int64_t{old} + n);
  // Growing may move the block; appending never moves the bytes already there.
  const bool own = Owns(source);
  // Kept as an offset because SetCount may move the block and leave the source pointer dangling.
  const ptrdiff_t ownOffset = own ? static_cast<const uint8_t*>(source) - data_ : 0;
  SetCount(count);
  std::memcpy(data_ + old, own ? data_ + ownOffset : source, static_cast<size_t>(n));
}

// Low byte first whatever the machine's byte order: 0x1234 is appended as 34 12.
void TMemory::AppendWord(uint16_t value) {
  uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  AppendBuffer(bytes, 2);
}

void TMemory::AppendDWord(uint32_t value) {
  uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                      static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  AppendBuffer(bytes, 4);
}

// The offset must lie within 0 .. count. With 10 bytes, inserting 3 at offset 4 moves bytes 4 to 9
// up to 7 to 12, then fills 4 to 6. A source inside the buffer is copied first, since both the
// growth and this shift could displace it.
void TMemory::InsertBytes(const void* source, int32_t offset, int32_t n) {
  CheckedCount(n);
  if (n == 0) return;
  std::vector<uint8_t> copy;
  if (Owns(source)) {
    copy.assign(static_cast<const uint8_t*>(source), static_cast<const uint8_t*>(source) + n);
    source = copy.data();
  }
  int32_t old = count_;
  SetCount(CheckedCount(int64_t{old} + n));
  std::memmove(data_ + offset + n, data_ + offset, static_cast<size_t>(old - offset));
  std::memcpy(data_ + offset, source, static_cast<size_t>(n));
}

// The range must lie inside the content. With 10 bytes, deleting 3 at offset 2 moves bytes 5 to 9
// down to 2.
void TMemory::DeleteBytes(int32_t offset, int32_t n) {
  if (n <= 0) return;
  std::memmove(data_ + offset, data_ + offset + n, static_cast<size_t>(count_ - offset - n));
  SetCount(count_ - n);
}

void TMemory::CopyOut(void* destination, int32_t offset, int32_t n) const {
  if (n > 0) std::memcpy(destination, data_ + offset, static_cast<size_t>(n));
}

void TMemory::LoadFromFile(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  const int32_t size = file.TotalSize();
  if (size < 0) AbortOperation();
  SetCount(CheckedCount(size));
  try {
    file.ReadExact(data_, count_);
  } catch (...) {
    // A failed read would leave a buffer of full length with partly undefined bytes, so it is
    // emptied before the exception goes on.
    Clear();
    throw;
  }
}

void TMemory::SaveToFile(const std::string& fileName) const {
  TFileStream file(fileName, fmCreate);
  file.WriteExact(data_, count_);
}

}  // namespace qv
