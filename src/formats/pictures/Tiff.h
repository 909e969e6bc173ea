// TTiffImage: the TIFF picture, a bitmap that writes TIFF files.
//
// Writing always gives the same layout, whatever the bitmap was: the bitmap is first turned
// into 24 bits per pixel (the picture itself changes), then written little-endian ("II", 42)
// with one image file directory whose entries are sorted by tag and whose next offset is 0,
// and one strip of 8-bit red, green, blue samples with horizontal differencing (predictor 2),
// LZW-compressed (codes most significant bit first, 9 to 12 bits, widening once the next free
// code reaches 511, 1023 and 2047, a clear code once it has passed 4093). The resolution is the
// screen's pixels per inch over 1 (96 when unknown), the position 0/10000. A zero byte before
// the directory keeps its offset even. Offsets are counted from where the file starts in the
// stream. Write failures pass on as the stream's exceptions.
//
// Reading TIFF files is not supported yet: LoadFromStream and LoadFromBytes refuse every input
// (EPictureAbort with TTiffError::NotReadable), so that picture loaders show their "cannot open"
// message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/Bitmap.h"

namespace qv {

enum class TTiffError : int32_t {
  NotReadable = 1,  // TIFF files cannot be read yet
};

class TTiffImage : public TBitmap {
  QV_GRAPHIC(TTiffImage)
 public:
  // Refuses: see the header comment.
  void LoadFromStream(TStream& stream) override;
  void LoadFromBytes(const uint8_t* data, size_t size);
  // Turns the bitmap into 24 bits and writes it as a TIFF file at the stream's position.
  void SaveToStream(TStream& stream) override;
};

// LZW-compresses the bytes as one TIFF strip: a clear code, the codes, the end code, the last
// byte padded with zero bits. Appends to out.
void EncodeTiffLzw(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

}  // namespace qv
