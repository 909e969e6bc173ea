// zlib streams over other streams, and the shared CRC-32 table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/Streams.h"

namespace qv {

// Size of the buffers between a zlib stream and the stream below it.
inline constexpr int32_t kZBufferSize = 65536;

// Deflates what is written to it into zlib-wrapped data on the destination stream.
// Finish (or the destructor) ends the zlib stream and writes out the rest; a failure to
// write raises the silent abort from Write and Finish (the destructor swallows it).
class TZCompressionStream : public TStream {
 public:
  // level: 0 to 9, or -1 for zlib's default.
  explicit TZCompressionStream(TStream& dest, int level = -1);
  ~TZCompressionStream() override;
  TZCompressionStream(const TZCompressionStream&) = delete;
  TZCompressionStream& operator=(const TZCompressionStream&) = delete;

  int32_t Read(void* buffer, int32_t count) override;  // not readable: 0
  int32_t Write(const void* buffer, int32_t count) override;
  // Only the position can be asked (Seek(0, soFromCurrent)): the bytes written so far;
  // anything else gives -1.
  int32_t Seek(int32_t offset, int32_t origin) override;
  void Finish();

 private:
  struct State;
  TStream& dest_;
  std::unique_ptr<State> state_;
};

// Inflates zlib-wrapped data read from the source stream, taking at most maxCompressed
// bytes from it (-1: up to the source's end). Read gives the bytes inflated (fewer at the
// end of the data, 0 after it) and -1 on a data error, which is final. Output never
// exceeds what the caller asks for. When the data ends, the source is moved back to just
// after its last compressed byte.
class TZDecompressionStream : public TStream {
 public:
  explicit TZDecompressionStream(TStream& source, int32_t maxCompressed = -1);
  ~TZDecompressionStream() override;
  TZDecompressionStream(const TZDecompressionStream&) = delete;
  TZDecompressionStream& operator=(const TZDecompressionStream&) = delete;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;  // not writable: 0
  // Only the position can be asked (Seek(0, soFromCurrent)): the bytes inflated so far;
  // anything else gives -1.
  int32_t Seek(int32_t offset, int32_t origin) override;

 private:
  struct State;
  TStream& source_;
  std::unique_ptr<State> state_;
};

// The CRC-32 table (polynomial 0xEDB88320), built on first use and shared.
const std::array<uint32_t, 256>& Crc32Table();
// The CRC-32 continued over the bytes (start with 0), as zip entries and PNG chunks use it.
uint32_t UpdateCrc32(uint32_t crc, const void* data, size_t count);

}  // namespace qv
