// TPCXImage: a bitmap read from a PCX file (read only; saving writes BMP).
//
// A PCX file is a 128-byte header (manufacturer 10, version, encoding, bits per pixel per
// plane, the window Xmin, Ymin, Xmax, Ymax as 16-bit little-endian values at bytes 4-11, a
// 16-entry palette of red, green, blue at byte 16, the plane count at byte 65 and the bytes
// of one plane's line at byte 66), then run-length data: a byte below 192 is itself, a byte of
// 192 or more repeats the next byte (its low 6 bits) times. Each row holds every plane's line
// in turn. A 256-colour file ends with its palette (the last 768 bytes of the file).
//
// Bits per pixel × planes decide the bitmap: 1 or 4 give 4 bits with the header palette, 8
// gives 8 bits with the trailing palette, anything else 24 bits (planes 0, 1 and 2 are red,
// green and blue). A pixel is composed from the planes: plane j's value shifted left by j
// times its bit count (4 or 8 bits; any other depth is read as 1 bit a pixel).
//
// Refusals (EPictureAbort with a TPcxError code): a header shorter than 128 bytes; a
// manufacturer other than 10, a version other than 0, 2 or 5, a plane count other than 1, 3
// or 4; Xmax below Xmin or Ymax below Ymin; more pixels than MaxPicturePixels(); a line
// length of 0 or shorter than the pixels of a row need; a 24-bit picture of planes narrower
// than 8 bits; a 256-colour file with fewer than 768 bytes after the header. Data ending early
// leaves the remaining pixels 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/Bitmap.h"

namespace qv {

enum class TPcxError : int32_t {
  Truncated = 1,     // fewer than 128 header bytes
  Header = 2,        // manufacturer, version or plane count refused
  Window = 3,        // Xmax < Xmin or Ymax < Ymin
  TooLarge = 4,      // more than MaxPicturePixels() pixels
  LineLength = 5,    // bytes per line 0 or too short for the row
  PlaneDepth = 6,    // 3 or 4 planes of fewer than 8 bits
  NoPalette = 7,     // a 256-colour file without its 768-byte palette
  BitmapMemory = 8,  // the bitmap could not be made
};

class TPCXImage : public TBitmap {
  QV_GRAPHIC(TPCXImage)
 public:
  // The PCX file from the stream's position to its end.
  void LoadFromStream(TStream& stream) override;
  // Flat entry for outside bytes: the PCX file in the buffer.
  void LoadFromBytes(const uint8_t* data, size_t size);
};

}  // namespace qv
