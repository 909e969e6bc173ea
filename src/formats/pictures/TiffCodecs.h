// The row decoders of the TIFF reader: each turns the compressed bytes of one strip or tile
// into rows of a fixed byte length, one row per call, and never reads outside the bytes it was
// given nor writes past the row.
//
// - none: the bytes as they are (rows are handed out in place when the data holds them whole);
// - PackBits: a control byte n of 0 to 127 copies the next n + 1 bytes, -1 to -127 repeats the
//   next byte 1 - n times, -128 is skipped; a run that would pass the row's end is cut there
//   (its bytes are still consumed);
// - LZW: codes most significant bit first, 256 clear, 257 end, 9 bits widening to 10, 11 and
//   12 once the table holds 511, 1023 and 2047 entries; the first code after a clear must be a
//   byte, only the next free code may stand for "previous string plus its first byte", and
//   the table may not grow past 4096 entries: any of these makes the row fail;
// - CCITT modified Huffman (byte-aligned rows), T.4 (one-dimensional, or two-dimensional with a
//   mode bit after each end-of-line code) and T.6, including uncompressed mode. Rows hold one
//   bit a pixel, most significant first, 1 for white. An invalid code ends the data.
//
// A row that the data ends within is completed with zeros; once the data is used up (or a
// CCITT code was invalid) no further rows come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qv::tiff_codecs {

enum class TRowStatus { Row, NoMore, Failed };

struct TRowResult {
  TRowStatus Status = TRowStatus::NoMore;
  const uint8_t* Bytes = nullptr;  // the row (Status Row)
  uint8_t* Writable = nullptr;     // the same row when the decoder owns it (never for uncompressed data)
};

struct TCodecSetup {
  uint32_t Compression = 1;
  uint32_t T4Options = 0;
  bool LsbFirst = false;  // FillOrder 2: the CCITT bits of each byte come least significant first
  int32_t Pixels = 0;     // pixels in a row (the CCITT decoders' row width)
  size_t RowBytes = 0;    // bytes in a decoded row
};

// True for compressions 2, 3 and 4.
inline bool IsCcittCompression(uint32_t compression) { return compression >= 2 && compression <= 4; }

class TRowDecoder {
 public:
  virtual ~TRowDecoder() = default;
  virtual TRowResult Next() = 0;
};

// The decoder of one strip or tile; for compressions it cannot decode, one that gives no rows.
std::unique_ptr<TRowDecoder> MakeRowDecoder(const TCodecSetup& setup, const uint8_t* data, size_t size);

// LZW-decodes a whole strip (for tests): the bytes up to the end code or the data's end; false
// when a row would fail.
bool DecodeTiffLzwAll(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

}  // namespace qv::tiff_codecs
