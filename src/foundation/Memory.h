// TMemory: the growable byte buffer. One heap block owned outright (no sharing, no copy on
// write); capacity is 0 or a power of two of at least 128 bytes, except right after Adopt.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace qv {

class TMemory {
 public:
  // Largest count a buffer can hold: the capacity must stay a power of two in 32 bits.
  static constexpr int32_t kMaxCount = int32_t{1} << 30;

  TMemory() = default;
  virtual ~TMemory();
  TMemory(const TMemory&) = delete;
  TMemory& operator=(const TMemory&) = delete;

  // Content becomes a copy of the other's bytes.
  virtual void Assign(const TMemory& other);

  uint8_t* Data() { return data_; }
  const uint8_t* Data() const { return data_; }
  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }

  // Grows by doubling from 128 bytes; shrinking keeps the block, except that a count of 0
  // frees it. A count below 0 or above kMaxCount, or a failed allocation, raises
  // EOutOfMemory (the content is then unchanged).
  TMemory& SetCount(int32_t count);
  void Clear() { SetCount(0); }
  // Grows the block to hold at least capacity bytes (to the next power of two); the count
  // and content stay. Raises EOutOfMemory as SetCount.
  void Reserve(int32_t capacity);
  // Takes over a block from malloc as the content: Count = Capacity = size.
  void Adopt(void* block, int32_t size);
  // Count 0 with the block kept, for a buffer that is filled again and again.
  void Empty() { count_ = 0; }
  // Gives the block up (nullptr when there is none): the caller frees it with std::free or
  // hands it to another buffer's Adopt. The buffer is left empty.
  void* Release() noexcept {
    void* block = data_;
    data_ = nullptr;
    count_ = capacity_ = 0;
    return block;
  }
  // Exchanges the two buffers' blocks and counts.
  void Swap(TMemory& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(count_, other.count_);
    std::swap(capacity_, other.capacity_);
  }

  // No operation below checks offsets: callers keep offset + length within Count. A source
  // may lie inside this buffer's own block.
  void SetContent(const void* source, int32_t n);
  void AppendBuffer(const void* source, int32_t n) {
    if (n > 0 && n <= capacity_ - count_) {
      std::memcpy(data_ + count_, source, static_cast<size_t>(n));
      count_ += n;
    } else {
      AppendSlow(source, n);
    }
  }
  void AppendMemory(const TMemory& other) { AppendBuffer(other.data_, other.count_); }
  void AppendByte(uint8_t value) {
    if (count_ < capacity_) {
      data_[count_++] = value;
    } else {
      AppendSlow(&value, 1);
    }
  }
  // Little-endian.
  void AppendWord(uint16_t value);
  void AppendDWord(uint32_t value);
  // Opens a gap of n bytes at the offset (the tail moves up) and copies the source into it.
  void InsertBytes(const void* source, int32_t offset, int32_t n);
  void DeleteBytes(int32_t offset, int32_t n);
  void CopyOut(void* destination, int32_t offset, int32_t n) const;

  // Reads the whole file, opened for reading while others may read but not write. A file
  // that cannot be opened (a folder, a pipe) raises EAbort; one that reads short too (the
  // buffer is then empty); one above kMaxCount bytes raises EOutOfMemory.
  void LoadFromFile(const std::string& fileName);
  // Creates or truncates the file (sharing nothing while it writes) and writes Count
  // bytes; failure raises EAbort.
  void SaveToFile(const std::string& fileName) const;

 private:
  void AppendSlow(const void* source, int32_t n);
  void Grow(int32_t count);
  bool Owns(const void* p) const;

  uint8_t* data_ = nullptr;  // null exactly when capacity_ is 0
  int32_t count_ = 0;        // 0 <= count_ <= capacity_ (equal right after Adopt)
  int32_t capacity_ = 0;     // 0 or a power of two >= 128, or an adopted block's size
};

}  // namespace qv
