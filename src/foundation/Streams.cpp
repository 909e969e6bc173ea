/*
 * Moves bytes between callers and files, growable memory blocks or fixed resource bytes through
 * one set of read, write and seek calls. The base class builds its size query, exact transfers and
 * block copy on the virtual Read, Write and Seek, so they work for each kind of stream. A file's
 * position lives in its descriptor; memory streams keep block, size and position in shared fields,
 * and since Seek may leave the position outside the block, Read and Write test it first. A short
 * transfer comes back as a smaller count, which the exact forms turn into the silent abort.
 */
#include "foundation/Streams.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/Exceptions.h"

namespace qv {

// ---- TStream ----

void TStream::SetSize(int32_t) {}

// Measures by seeking to the end and back, so the stream must support seeking, and for that moment
// the position is not the caller's.
int32_t TStream::TotalSize() {
  const int32_t position = Seek(0, soFromCurrent);
  const int32_t size = Seek(0, soFromEnd);
  Seek(position, soFromBeginning);
  return size;
}

// A negative count aborts before Read sees it. When the data runs short, the bytes that did arrive
// are already in the buffer and the position has moved past them.
void TStream::ReadExact(void* buffer, int32_t count) {
  if (count == 0) return;
  if (count < 0 || Read(buffer, count) != count) AbortOperation();
}

void TStream::WriteExact(const void* buffer, int32_t count) {
  if (count == 0) return;
  if (count < 0 || Write(buffer, count) != count) AbortOperation();
}

int32_t TStream::CopyFrom(TStream& source, int32_t count) {
  // Zero means the whole source, so the source is rewound first; a positive count copies from
  // wherever the source stands. Negative counts copy nothing.
  if (count == 0) {
    source.MoveToPosition(0);
    count = source.TotalSize();
  }
  if (count <= 0) return count < 0 ? 0 : count;
  // The buffer is no larger than the copy needs: 100 bytes take a 100-byte buffer, while 100000
  // bytes go as blocks of 61440 and 38560.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min(count, kCopyBlockSize)));
  int32_t left = count;
  while (left > 0) {
    const int32_t n = std::min(left, kCopyBlockSize);
    source.ReadExact(buffer.data(), n);
    WriteExact(buffer.data(), n);
    left -= n;
  }
  return count;
}

// ---- TFileStream ----

TFileStream::TFileStream(const std::string& fileName, uint16_t mode) {
  uint32_t access = 0;
  uint32_t share = 0;
  uint32_t disposition = OPEN_EXISTING;
  // fmCreate has all bits set and must be tested before the bits are decoded, or its low two bits
  // (3) would land in the aborting case below.
  if (mode == fmCreate) {
    access = GENERIC_READ | GENERIC_WRITE;
    disposition = CREATE_ALWAYS;
  } else {
    switch (mode & 3) {
      case 0:
        access = GENERIC_READ;
        break;
      case 1:
        access = GENERIC_WRITE;
        break;
      case 2:
        access = GENERIC_READ | GENERIC_WRITE;
        break;
      default:
        AbortOperation();
    }
    // For example, fmOpenRead | fmShareDenyNone is 0x0040: the low bits 0 give read access, and
    // the nibble 4 lets others read and write.
    switch ((mode >> 4) & 0xF) {
      case 2:
        share = FILE_SHARE_READ;
        break;
      case 3:
        share = FILE_SHARE_WRITE;
        break;
      case 4:
        share = FILE_SHARE_READ | FILE_SHARE_WRITE;
        break;
      default:
        share = 0;
        break;
    }
  }
  handle_ = CreateFileShared(fileName, access, share, disposition);
  if (handle_ == kInvalidFileHandle) AbortOperation();
  canRead_ = (access & GENERIC_READ) != 0;
  canWrite_ = (access & GENERIC_WRITE) != 0;
}

TFileStream::~TFileStream() {
  CloseFileShared(handle_);
}

int32_t TFileStream::Read(void* buffer, int32_t count) {
  if (!canRead_ || count <= 0) return 0;
  int32_t done = 0;
  // One system call may move fewer bytes than asked, so the loop goes on until the count is met,
  // the file ends or an error stops it. An interrupted call is simply repeated.
  while (done < count) {
    const ssize_t n =
        ::read(handle_, static_cast<uint8_t*>(buffer) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t TFileStream::Write(const void* buffer, int32_t count) {
  if (!canWrite_ || count <= 0) return 0;
  int32_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(handle_, static_cast<const uint8_t*>(buffer) + done,
                              static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t TFileStream::Seek(int32_t offset, int32_t origin) {
  int whence;
  switch (origin) {
    case soFromBeginning:
      whence = SEEK_SET;
      break;
    case soFromCurrent:
      whence = SEEK_CUR;
      break;
    case soFromEnd:
      whence = SEEK_END;
      break;
    default:
      return -1;
  }
  const off_t pos = ::lseek(handle_, offset, whence);
  // Positions are 32-bit here, so an offset past INT32_MAX is reported as -1, like a failed seek.
  if (pos < 0 || pos > INT32_MAX) return -1;
  return static_cast<int32_t>(pos);
}

// Leaves the position at the new end, whether the file grew or shrank.
void TFileStream::SetSize(int32_t newSize) {
  if (newSize < 0) return;
  Seek(newSize, soFromBeginning);
  if (::ftruncate(handle_, newSize) != 0) {
    // Reported the Win32 way: nothing raised, the size stays.
  }
}

// ---- TCustomMemoryStream ----

int32_t TCustomMemoryStream::Read(void* buffer, int32_t count) {
  if (position_ < 0 || count < 0 || position_ >= size_) return 0;
  const int32_t n = std::min(count, size_ - position_);
  if (n > 0) std::memcpy(buffer, memory_ + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int32_t TCustomMemoryStream::Seek(int32_t offset, int32_t origin) {
  // Summed in 64 bits so that position plus offset cannot overflow before it is clamped to the
  // 32-bit range.
  int64_t p;
  switch (origin) {
    case soFromBeginning:
      p = offset;
      break;
    case soFromCurrent:
      p = static_cast<int64_t>(position_) + offset;
      break;
    case soFromEnd:
      p = static_cast<int64_t>(size_) + offset;
      break;
    default:
      return position_;
  }
  position_ = static_cast<int32_t>(std::clamp<int64_t>(p, INT32_MIN, INT32_MAX));
  return position_;
}

// ---- TMemoryStream ----

TMemoryStream::~TMemoryStream() {
  std::free(memory_);
}

uint8_t* TMemoryStream::Realloc(int32_t& newCapacity) {
  if (newCapacity > 0) {
    // Rounds up to a multiple of the step, which the mask requires to be a power of two: 1 gives
    // 8192, 8192 stays, 8193 gives 16384. The sum is 64-bit because a request near INT32_MAX
    // rounds to a value beyond it.
    const int64_t rounded = (static_cast<int64_t>(newCapacity) + kMemoryStreamDelta - 1) &
                            ~int64_t{kMemoryStreamDelta - 1};
    if (rounded > INT32_MAX) RaiseOutOfMemory();
    newCapacity = static_cast<int32_t>(rounded);
  } else {
    newCapacity = 0;
  }
  // Requests within the present step keep the block, so a run of small writes seldom allocates.
  if (newCapacity == capacity_) return memory_;
  if (newCapacity == 0) {
    std::free(memory_);
    return nullptr;
  }
  void* block = capacity_ == 0 ? std::malloc(static_cast<size_t>(newCapacity))
                               : std::realloc(memory_, static_cast<size_t>(newCapacity));
  if (block == nullptr) RaiseOutOfMemory();
  return static_cast<uint8_t*>(block);
}

void TMemoryStream::SetCapacity(int32_t newCapacity) {
  // The fields change after Realloc has returned. If it raises, the old block, size and capacity
  // still belong together, since a failed realloc leaves its block alone.
  uint8_t* block = Realloc(newCapacity);
  SetPointer(block, size_);
  capacity_ = newCapacity;
}

void TMemoryStream::SetSize(int32_t newSize) {
  if (newSize < 0) return;
  const int32_t oldSize = size_;
  SetCapacity(newSize);
  size_ = newSize;
  // The capacity step can hold bytes from an earlier, larger size, so the newly exposed part is
  // cleared.
  if (newSize > oldSize) std::memset(memory_ + oldSize, 0, static_cast<size_t>(newSize - oldSize));
  if (position_ > newSize) position_ = newSize;
}

void TMemoryStream::Clear() {
  SetCapacity(0);
  size_ = 0;
  position_ = 0;
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
  if (position_ < 0 || count < 0) return 0;
  const int64_t end = static_cast<int64_t>(position_) + count;
  if (end <= 0) return 0;
  if (end > INT32_MAX) RaiseOutOfMemory();
  if (end > size_) {
    // With size 10 and position 20, writing 5 bytes gives end 25: bytes 10 to 19 become zeros, the
    // data fills 20 to 24 and the size becomes 25.
    if (end > capacity_) SetCapacity(static_cast<int32_t>(end));
    // Bytes between the old end and the position are a gap: zeros, never stale data.
    if (position_ > size_) std::memset(memory_ + size_, 0, static_cast<size_t>(position_ - size_));
    size_ = static_cast<int32_t>(end);
  }
  if (count > 0) std::memcpy(memory_ + position_, buffer, static_cast<size_t>(count));
  position_ = static_cast<int32_t>(end);
  return count;
}

// ---- TResourceStream ----

TResourceStream::TResourceStream(const void* data, int32_t size) {
  if (data == nullptr || size < 0) size = 0;
  // The bytes are never written through this stream.
  SetPointer(static_cast<uint8_t*>(const_cast<void*>(data)), size);
}

int32_t TResourceStream::Write(const void*, int32_t) {
  return 0;
}

}  // namespace qv
