// TPNGImage: a bitmap that reads and writes PNG files.
//
// A PNG file is the 8-byte signature 137 80 78 71 13 10 26 10 and a run of chunks, each a
// 32-bit big-endian data length, a 4-byte type, the data and a CRC-32 of type and data. IHDR
// (13 bytes: width, height, bit depth, colour type, compression, filter and interlace method)
// comes first; the pixels are one zlib stream split over any number of IDAT chunks, each row
// a filter byte and the filtered samples; PLTE holds the palette, tRNS palette alpha, gAMA the
// file's gamma; IEND ends the file.
//
// Reading gives a 1-, 4-, 8- or 24-bit bitmap (PngChunks.h tells which): 2-bit samples become
// the 4-bit values 0, 5, 10, 15 over a 16-entry palette that repeats its first four entries,
// 16-bit samples keep their high byte, colour samples are gamma-mapped when the file has a gAMA
// chunk (display gamma 2.2), and alpha (RGBA pixels, tRNS of palette images) is blended over
// white; grey alpha is dropped. Writing gives IHDR, PLTE (1-, 4- and 8-bit bitmaps: colour type
// 3), one IDAT and IEND; every other pixel format is written as 8-bit RGB after the bitmap
// itself is made 24-bit.
//
// Limits, each a refusal (EPictureAbort, PictureFormats.h, with a TPngError code): a chunk
// length above 2^31 - 1 or running past the end of the data (reading never moves backwards);
// IHDR other than 13 bytes, a zero width or height, a side above 65536, more pixels than
// MaxPicturePixels(), a colour type and depth that PNG forbids, an interlace method other than
// 0 and 1; a PLTE length that is no multiple of 3, or no PLTE for colour type 3; a filter type
// above 4; a zlib data error; a gAMA value of 0 (a gAMA chunk that is not 4 bytes long is
// ignored). A PLTE of more than 256 entries keeps its first 256, and the palette handed to the
// bitmap always has 2^depth entries (missing ones black), so no pixel indexes past it. CRCs are
// not checked; unknown chunks are skipped. Image data that ends early leaves the remaining
// rows zero and the picture loads. When decoding fails midway the bitmap keeps its size,
// pixel format and the rows reached.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/Bitmap.h"

namespace qv {

enum class TPngError : int32_t {
  Signature = 1,        // not the PNG signature
  ChunkHeader = 2,      // the data ends inside a chunk's length or type
  ChunkLength = 3,      // a length above 2^31 - 1
  ChunkPastEnd = 4,     // a chunk's data or CRC runs past the end
  NoHeader = 5,         // no chunks, or the first is not IHDR
  NoImageData = 6,      // no IDAT chunk
  HeaderLength = 7,     // IHDR is not 13 bytes
  EmptySize = 8,        // zero width or height
  TooLarge = 9,         // a side above 65536 or more than MaxPicturePixels()
  ColorType = 10,       // a colour type other than 0, 2, 3, 4, 6
  BitDepth = 11,        // a depth the colour type does not allow
  Interlace = 12,       // an interlace method other than 0 and 1
  PaletteLength = 13,   // a PLTE length that is no multiple of 3
  NoPalette = 14,       // colour type 3 without PLTE
  FilterType = 15,      // a row filter above 4
  ZlibData = 16,        // the zlib stream is damaged
  ZeroGamma = 17,       // a gAMA value of 0
  NoPicture = 18,       // writing an empty bitmap
  BitmapMemory = 19,    // the bitmap could not be made
};

class TPNGImage : public TBitmap {
  QV_GRAPHIC(TPNGImage)
 public:
  TPNGImage();
  ~TPNGImage() override;

  // One PNG file from the stream's position.
  void LoadFromStream(TStream& stream) override;
  // The bitmap as one PNG file at the stream's position.
  void SaveToStream(TStream& stream) override;

  // Flat entry for outside bytes: the PNG file in the buffer.
  void LoadFromBytes(const uint8_t* data, size_t size);
};

// The zlib level the writer uses: a 4000 x 3000 photograph takes about 0.75 s at level 2 and
// 2.7 s at zlib's default of 6, for a file some 15 % smaller.
inline constexpr int kPngCompressionLevel = 2;

}  // namespace qv
