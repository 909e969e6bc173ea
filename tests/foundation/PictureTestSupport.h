// Helpers of the picture tests: BMP files built field by field, 24-bit bitmaps from a pixel
// function, and pixels read back as colour values (red in the low byte).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/Streams.h"

namespace qv::gfx_test {

struct TBmpBytes {
  std::vector<uint8_t> Bytes;
  void U8(uint32_t v) { Bytes.push_back(static_cast<uint8_t>(v)); }
  void U16(uint32_t v) {
    U8(v);
    U8(v >> 8);
  }
  void U32(uint32_t v) {
    U16(v);
    U16(v >> 16);
  }
  void Raw(const std::vector<uint8_t>& b) { Bytes.insert(Bytes.end(), b.begin(), b.end()); }
};

// "BM", the total size, reserved, the pixel offset, then a 40-byte info header.
inline TBmpBytes BmpHeader(int32_t width, int32_t height, int bits, uint32_t compression = 0,
                           uint32_t colorsUsed = 0, uint32_t imageSize = 0,
                           uint32_t headerSize = 40) {
  TBmpBytes b;
  b.U8('B');
  b.U8('M');
  b.U32(0);
  b.U32(0);
  b.U32(0);
  b.U32(headerSize);
  b.U32(static_cast<uint32_t>(width));
  b.U32(static_cast<uint32_t>(height));
  b.U16(1);
  b.U16(static_cast<uint32_t>(bits));
  b.U32(compression);
  b.U32(imageSize);
  b.U32(2835);
  b.U32(2835);
  b.U32(colorsUsed);
  b.U32(0);
  for (uint32_t i = 40; i < headerSize; ++i) b.U8(0);
  return b;
}

inline TColorRef PixelOf(TBitmap& bitmap, int32_t x, int32_t y) {
  return bitmap.Canvas().PixelAt(x, y) & 0x00FFFFFF;
}

// A 24-bit bitmap of the pixels f(x, y) gives.
inline std::unique_ptr<TBitmap> MakeBitmap24(int32_t width, int32_t height,
                                             const std::function<TColorRef(int32_t, int32_t)>& f) {
  auto b = std::make_unique<TBitmap>();
  b->ApplyPixelFormat(pf24bit);
  b->ApplySize(width, height);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = b->ScanLine(y);
    for (int32_t x = 0; x < width; ++x) {
      const TColorRef c = f(x, y);
      row[3 * x] = static_cast<uint8_t>(c >> 16);
      row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(c);
    }
  }
  b->Changed();
  return b;
}

inline std::vector<uint8_t> SaveBytes(TBitmap& bitmap) {
  TMemoryStream s;
  bitmap.SaveToStream(s);
  return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
}

inline void LoadBytes(TGraphic& graphic, const std::vector<uint8_t>& bytes) {
  TResourceStream s(bytes.data(), static_cast<int32_t>(bytes.size()));
  graphic.LoadFromStream(s);
}

}  // namespace qv::gfx_test
