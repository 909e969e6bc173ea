/*
 * Compresses data on its way to another stream and decompresses it on the way back with zlib, and
 * computes CRC-32 checksums. Both stream classes keep a zlib state and one 64 KB buffer on the
 * side of the other stream, while the caller's memory is handed to zlib directly. Compressed
 * output reaches the destination when the buffer fills, and the remainder only on finishing, so
 * the destination must outlive the compressing stream.
 */
#include "foundation/ZStreams.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "foundation/Exceptions.h"

namespace qv {

// ---- TZCompressionStream ----

struct TZCompressionStream::State {
  z_stream z{};
  std::vector<uint8_t> out = std::vector<uint8_t>(kZBufferSize);
  bool open = false;
  int64_t totalIn = 0;
};

TZCompressionStream::TZCompressionStream(TStream& dest, int level)
    : dest_(dest), state_(std::make_unique<State>()) {
  // A level outside zlib's range becomes the default, so deflateInit does not refuse it.
  if (level < -1 || level > 9) level = -1;
  if (deflateInit(&state_->z, level) != Z_OK) RaiseOutOfMemory();
  state_->open = true;
  state_->z.next_out = state_->out.data();
  state_->z.avail_out = kZBufferSize;
}

TZCompressionStream::~TZCompressionStream() {
  try {
    // Does nothing after an explicit Finish; calling that first is the way to learn of a failed
    // last write.
    Finish();
  } catch (...) {
    // A destination that fails here has nobody left to tell.
  }
}

int32_t TZCompressionStream::Read(void*, int32_t) {
  return 0;
}

int32_t TZCompressionStream::Write(const void* buffer, int32_t count) {
  State& s = *state_;
  if (!s.open || count <= 0) return 0;
  s.z.next_in = static_cast<Bytef*>(const_cast<void*>(buffer));
  s.z.avail_in = static_cast<uInt>(count);
  while (s.z.avail_in > 0) {
    if (deflate(&s.z, Z_NO_FLUSH) == Z_STREAM_ERROR) AbortOperation();
    // deflate needs output room to go on, so a full buffer is emptied before the next round. A
    // part-filled one waits for a later Write or for Finish.
    if (s.z.avail_out == 0) {
      dest_.WriteExact(s.out.data(), kZBufferSize);
      s.z.next_out = s.out.data();
      s.z.avail_out = kZBufferSize;
    }
  }
  s.totalIn += count;
  return count;
}

void TZCompressionStream::Finish() {
  State& s = *state_;
  if (!s.open) return;
  s.open = false;  // finished once, whatever happens below
  s.z.next_in = nullptr;
  s.z.avail_in = 0;
  try {
    for (;;) {
      const int rc = deflate(&s.z, Z_FINISH);
      const int32_t n = kZBufferSize - static_cast<int32_t>(s.z.avail_out);
      // Z_FINISH is repeated until zlib reports the end. With an empty buffer and 100000 bytes to
      // come out, the first round writes 65536 and the second 34464.
      if (n > 0 && (rc == Z_STREAM_END || s.z.avail_out == 0)) {
        dest_.WriteExact(s.out.data(), n);
        s.z.next_out = s.out.data();
        s.z.avail_out = kZBufferSize;
      }
      if (rc == Z_STREAM_END || rc == Z_STREAM_ERROR) break;
    }
  } catch (...) {
    // The stream is already marked closed, so no later Finish would free zlib's memory if this did
    // not.
    deflateEnd(&s.z);
    throw;
  }
  deflateEnd(&s.z);
}

int32_t TZCompressionStream::Seek(int32_t offset, int32_t origin) {
  if (offset == 0 && origin == soFromCurrent)
    return static_cast<int32_t>(std::min<int64_t>(state_->totalIn, INT32_MAX));
  return -1;
}

// ---- TZDecompressionStream ----

struct TZDecompressionStream::State {
  z_stream z{};
  std::vector<uint8_t> in = std::vector<uint8_t>(kZBufferSize);
  bool open = false;
  bool ended = false;
  bool failed = false;
  bool sourceDry = false;
  int64_t compressedLeft = -1;  // -1: no limit
  int64_t totalOut = 0;
};

TZDecompressionStream::TZDecompressionStream(TStream& source, int32_t maxCompressed)
    : source_(source), state_(std::make_unique<State>()) {
  state_->compressedLeft = maxCompressed < 0 ? -1 : maxCompressed;
  if (inflateInit(&state_->z) != Z_OK) RaiseOutOfMemory();
  state_->open = true;
}

TZDecompressionStream::~TZDecompressionStream() {
  if (state_->open) inflateEnd(&state_->z);
}

int32_t TZDecompressionStream::Read(void* buffer, int32_t count) {
  State& s = *state_;
  if (s.failed) return -1;
  if (s.ended || count <= 0) return 0;
  s.z.next_out = static_cast<Bytef*>(buffer);
  s.z.avail_out = static_cast<uInt>(count);
  while (s.z.avail_out > 0) {
    if (s.z.avail_in == 0) {
      if (s.sourceDry) break;
      int32_t want = kZBufferSize;
      // With a limit of 70000 and a source that fills each request, the first refill takes 65536
      // bytes and the second asks for 4464; at 0 the source is no longer read.
      if (s.compressedLeft >= 0)
        want = static_cast<int32_t>(std::min<int64_t>(want, s.compressedLeft));
      const int32_t got = want > 0 ? source_.Read(s.in.data(), want) : 0;
      if (got <= 0) {
        s.sourceDry = true;
        break;
      }
      if (s.compressedLeft >= 0) s.compressedLeft -= got;
      s.z.next_in = s.in.data();
      s.z.avail_in = static_cast<uInt>(got);
    }
    const int rc = inflate(&s.z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      s.ended = true;
      // Give back the bytes read past the end of the compressed data.
      if (s.z.avail_in > 0) source_.Seek(-static_cast<int32_t>(s.z.avail_in), soFromCurrent);
      s.z.avail_in = 0;
      break;
    }
    if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_STREAM_ERROR || rc == Z_MEM_ERROR) {
      s.failed = true;
      return -1;
    }
    // Z_BUF_ERROR with the input used up is no failure: the loop goes round and refills.
    if (rc == Z_BUF_ERROR && s.z.avail_in > 0) {
      s.failed = true;  // no progress possible with input and output room: damaged
      return -1;
    }
  }
  // When the source runs dry early, the bytes inflated so far are still returned, and the next
  // Read gives 0.
  const int32_t produced = count - static_cast<int32_t>(s.z.avail_out);
  s.totalOut += produced;
  // The caller's buffer may be gone by the next call, so zlib keeps no pointer to it.
  s.z.next_out = nullptr;
  s.z.avail_out = 0;
  return produced;
}

int32_t TZDecompressionStream::Write(const void*, int32_t) {
  return 0;
}

int32_t TZDecompressionStream::Seek(int32_t offset, int32_t origin) {
  if (offset == 0 && origin == soFromCurrent)
    return static_cast<int32_t>(std::min<int64_t>(state_->totalOut, INT32_MAX));
  return -1;
}

// ---- CRC-32 ----

const std::array<uint32_t, 256>& Crc32Table() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      // Works through the byte from its lowest bit. For n = 128, seven plain shifts bring c to 1,
      // and the eighth folds in the polynomial, so the entry is 0xEDB88320.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

uint32_t UpdateCrc32(uint32_t crc, const void* data, size_t count) {
  const auto& table = Crc32Table();
  const auto* p = static_cast<const uint8_t*>(data);
  // The running value is kept inverted between calls. Undoing that here and redoing it on return
  // lets a block be summed in pieces with the same result as in one call.
  crc = ~crc;
  for (size_t i = 0; i < count; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace qv
