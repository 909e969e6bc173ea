// The codecs behind TGIFImage: GIF's variable-length LZW (decoding into palette bitmap rows,
// encoding from them) and the histogram quantiser that takes a 24-bit picture to at most 256
// colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Bitmap.h"

namespace qv {

// Where decoded pixels go: rows of a palette bitmap of Bits (1, 4 or 8) per pixel, Top the
// first image row, Step the distance to the next one down.
struct TLzwTarget {
  uint8_t* Top = nullptr;
  int64_t Step = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  int Bits = 8;
  bool Interlaced = false;
};

// Decodes the LZW data (minimum code size byte, sub-blocks, terminator) into the target; each
// pixel is the code's value and-ed with 2^bitsPerPixel - 1. Rows of interlaced data come in
// GIF's order (every 8th from 0, every 8th from 4, every 4th from 2, every 2nd from 1). Stops
// at the end code, when every row is written, when the data runs out, or at bad data (a code
// above the next free code, a chain longer than 4097, a minimum code size outside 2 to 9
// after the first pixel). Pixels not reached keep their value. Result: the pixels written.
int64_t DecodeLzw(const uint8_t* data, size_t size, int bitsPerPixel, const TLzwTarget& target);

// The LZW data of a palette bitmap's rows (top row first): minimum code size = bits (2 for
// 1-bit data), a clear code first, codes packed into 255-byte sub-blocks, the terminator.
std::vector<uint8_t> EncodeLzw(const uint8_t* top, int64_t step, int32_t width, int32_t height,
                               int bits);

// The 24-bit bitmap reduced to an 8-bit one of at most 256 colours: the most frequent colours
// (components masked down while more than 2049 distinct ones turn up) form the palette in
// order of their counts, every other colour takes the nearest of them, free entries are grey.
// usedColors receives the number of palette entries chosen.
std::unique_ptr<TBitmap> QuantizeColors(TBitmap& bitmap, int32_t& usedColors);

}  // namespace qv

namespace qv {

// A new zero-filled bitmap of 1, 4, 8 or 24 bits with the colour table (nullptr when the
// bitmap cannot be made).
std::unique_ptr<TBitmap> NewDibBitmap(int32_t width, int32_t height, int bits,
                                      const std::vector<gdi::RGBQUAD>& colors);

}  // namespace qv
