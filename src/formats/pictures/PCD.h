// TPCDImage: the 768 × 512 base image of a Photo CD image pack (read only; saving writes BMP).
//
// The byte at offset 72 tells the orientation: (byte and 0x3F) = 8 is landscape, 768 × 512;
// anything else portrait, 512 × 768 (the landscape picture turned counter-clockwise). The base
// image starts at offset 196608: 256 groups of two luma rows of 768 bytes, then 384 bytes of
// C1 and 384 bytes of C2 shared by the two rows and by each pair of columns. YCC becomes RGB
// as R = 1.407488 Y + 1.3230336 (C2 - 137), G = 1.407488 Y - 0.3954176 (C1 - 156)
// - 0.67392 (C2 - 137), B = 1.407488 Y + 2.0360448 (C1 - 156), rounded and clamped.
//
// Offsets are of the stream's start. At most the base image is read; groups the data does not
// hold whole stay black. A stream ending before the first group's end is refused
// (EPictureAbort, TPcdError::Truncated), so that other files are not taken for Photo CD.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/Bitmap.h"

namespace qv {

enum class TPcdError : int32_t {
  Truncated = 1,     // the stream ends before the first group of the base image
  BitmapMemory = 2,  // the bitmap could not be made
};

class TPCDImage : public TBitmap {
  QV_GRAPHIC(TPCDImage)
 public:
  // The image pack from the stream's start (the position is not used).
  void LoadFromStream(TStream& stream) override;
  // Flat entry for outside bytes: the image pack in the buffer.
  void LoadFromBytes(const uint8_t* data, size_t size);
};

}  // namespace qv
