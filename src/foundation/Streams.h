// Byte streams: the abstract stream, file streams with share modes, growable memory
// streams and read-only streams over embedded resource bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files/FileShare.h"

namespace qv {

class TComponent;

// Seek origins.
inline constexpr int32_t soFromBeginning = 0;
inline constexpr int32_t soFromCurrent = 1;
inline constexpr int32_t soFromEnd = 2;

// File stream modes: the low two bits give the access, bits 4 to 7 what others may do.
inline constexpr uint16_t fmCreate = 0xFFFF;  // read and write, share nothing, replace
inline constexpr uint16_t fmOpenRead = 0x0000;
inline constexpr uint16_t fmOpenWrite = 0x0001;
inline constexpr uint16_t fmOpenReadWrite = 0x0002;
inline constexpr uint16_t fmShareCompat = 0x0000;     // others may do nothing
inline constexpr uint16_t fmShareExclusive = 0x0010;  // others may do nothing
inline constexpr uint16_t fmShareDenyWrite = 0x0020;  // others may read
inline constexpr uint16_t fmShareDenyRead = 0x0030;   // others may write
inline constexpr uint16_t fmShareDenyNone = 0x0040;   // others may read and write

// Size of the blocks CopyFrom moves.
inline constexpr int32_t kCopyBlockSize = 61440;

// Sizes, offsets and positions are signed 32-bit.
class TStream {
 public:
  virtual ~TStream() = default;

  virtual void SetSize(int32_t newSize);
  // Result: the bytes read or written (0 when nothing moved).
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  // origin: soFromBeginning, soFromCurrent or soFromEnd. Result: the new position.
  virtual int32_t Seek(int32_t offset, int32_t origin) = 0;

  int32_t CurrentPosition() { return Seek(0, soFromCurrent); }
  int32_t MoveToPosition(int32_t position) { return Seek(position, soFromBeginning); }
  // The size, leaving the position where it was.
  int32_t TotalSize();
  // Read or Write, raising the silent abort when fewer than count bytes moved.
  void ReadExact(void* buffer, int32_t count);
  void WriteExact(const void* buffer, int32_t count);
  // Copies count bytes from source (0: the whole source from its start) in blocks of at
  // most kCopyBlockSize bytes. Result: the count copied.
  int32_t CopyFrom(TStream& source, int32_t count);
  // Reads one form description from the position into root, or into a new component of
  // the class it names when root is nullptr (FormReader.h). Result: the root.
  TComponent* ReadComponent(TComponent* root);
};

// A stream over an operating-system file.
class TFileStream : public TStream {
 public:
  // Opens or creates the file (see the fm* modes); the silent abort when that fails.
  TFileStream(const std::string& fileName, uint16_t mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  TFileHandle Handle() const { return handle_; }

  void SetSize(int32_t newSize) override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int32_t Seek(int32_t offset, int32_t origin) override;

 private:
  TFileHandle handle_ = kInvalidFileHandle;
  bool canRead_ = false;
  bool canWrite_ = false;
};

// A stream over a block of memory.
class TCustomMemoryStream : public TStream {
 public:
  uint8_t* Memory() const { return memory_; }
  int32_t Size() const { return size_; }
  int32_t Position() const { return position_; }

  int32_t Read(void* buffer, int32_t count) override;
  // The position is not clamped: outside 0 .. Size, Read returns 0.
  int32_t Seek(int32_t offset, int32_t origin) override;

 protected:
  void SetPointer(uint8_t* memory, int32_t size) {
    memory_ = memory;
    size_ = size;
  }

  uint8_t* memory_ = nullptr;
  int32_t size_ = 0;
  int32_t position_ = 0;
};

// Capacity steps of a memory stream.
inline constexpr int32_t kMemoryStreamDelta = 8192;

// A memory stream that owns its block and grows it in steps of kMemoryStreamDelta bytes.
// Writing past the end leaves the gap filled with zeros.
class TMemoryStream : public TCustomMemoryStream {
 public:
  TMemoryStream() = default;
  ~TMemoryStream() override;
  TMemoryStream(const TMemoryStream&) = delete;
  TMemoryStream& operator=(const TMemoryStream&) = delete;

  int32_t Capacity() const { return capacity_; }

  void SetSize(int32_t newSize) override;
  int32_t Write(const void* buffer, int32_t count) override;
  void SetCapacity(int32_t newCapacity);
  void Clear();

 protected:
  // Gives a block of the requested capacity, rounded up to the step (given back rounded);
  // nullptr for 0. Raises EOutOfMemory when the block cannot be had.
  virtual uint8_t* Realloc(int32_t& newCapacity);

 private:
  int32_t capacity_ = 0;
};

// A read-only stream over resource bytes that it does not own (they live as long as the
// program). An absent resource is an empty stream.
class TResourceStream : public TCustomMemoryStream {
 public:
  TResourceStream(const void* data, int32_t size);
  // The program's resource of that name and type (Resources.h); empty when absent.
  TResourceStream(std::string_view name, std::string_view type);
  // Changes nothing; result 0.
  int32_t Write(const void* buffer, int32_t count) override;
};

}  // namespace qv
