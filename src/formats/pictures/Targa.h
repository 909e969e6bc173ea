// TTargaImage: a bitmap read from a TGA file (read only; saving writes BMP).
//
// A TGA file is an 18-byte header (ID length, colour map type, image type, colour map first
// index, length and entry size, X and Y origin, width, height, pixel depth, descriptor), the
// image ID, the colour map and the pixels. Image types 1, 2 and 3 are uncompressed, 9, 10 and
// 11 run-length coded: packets of a header byte whose low 7 bits + 1 give the count, then one
// pixel repeated (bit 7 set) or count pixels. Rows go bottom-up unless descriptor bit 5 is set;
// bit 4 mirrors each row of an 8- or 24-bit bitmap.
//
// Depth 1 gives a 1-bit bitmap (black and white), depth 8 an 8-bit bitmap with the colour map
// (or a grey ramp without one; full white is 252, as the palette is kept in 6-bit units times
// 4), any other depth a 24-bit bitmap carrying a fixed 8×8×4 display palette. 16-bit pixels
// are 5-5-5 (×8), 24- and 32-bit pixels blue, green, red (alpha dropped), 4-bit pixels two to
// a byte, high nibble first, through the colour map. Colour-map entries of 16 and 24 bits are
// read; other sizes are skipped; entries past index 255 are dropped.
//
// Refusals (EPictureAbort with a TTgaError code): a header shorter than 18 bytes, an image type
// or pixel depth outside those above, more pixels than MaxPicturePixels(). Pixel data ending
// early leaves the remaining pixels 0; no packet writes past its row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/Bitmap.h"

namespace qv {

enum class TTgaError : int32_t {
  Truncated = 1,     // fewer than 18 header bytes
  ImageType = 2,     // an image type other than 1, 2, 3, 9, 10, 11
  PixelDepth = 3,    // a pixel depth other than 1, 4, 8, 16, 24, 32
  TooLarge = 4,      // more than MaxPicturePixels() pixels
  BitmapMemory = 5,  // the bitmap could not be made
};

class TTargaImage : public TBitmap {
  QV_GRAPHIC(TTargaImage)
 public:
  // The TGA file from the stream's position to its end.
  void LoadFromStream(TStream& stream) override;
  // Flat entry for outside bytes: the TGA file in the buffer.
  void LoadFromBytes(const uint8_t* data, size_t size);
};

}  // namespace qv
