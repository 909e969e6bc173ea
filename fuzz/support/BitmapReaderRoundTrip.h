// What the fuzz targets of the bitmap readers share: arbitrary bytes read as a picture of one
// class (no crash, no hang, memory bounded by the pixel cap); a picture that loads is written
// as BMP and read back, and its size, pixel format and every pixel row must survive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/Bitmap.h"
#include "foundation/Exceptions.h"
#include "foundation/Streams.h"

namespace fuzz_support {

template <class TPicture>
int FuzzBitmapReader(const uint8_t* data, size_t size) {
  qv::SetMaxPicturePixels(int64_t{1} << 20);
  TPicture picture;
  try {
    picture.LoadFromBytes(data, size);
  } catch (const qv::Exception&) {
    return 0;
  }
  if (picture.IsEmpty()) return 0;
  qv::TMemoryStream out;
  picture.SaveToStream(out);
  qv::TBitmap again;
  again.LoadFromBytes(static_cast<const uint8_t*>(out.Memory()), static_cast<size_t>(out.Size()));
  if (again.WidthValue() != picture.WidthValue() || again.HeightValue() != picture.HeightValue() ||
      again.PixelFormatValue() != picture.PixelFormatValue())
    __builtin_trap();
  const qv::TPixelFormat format = again.PixelFormatValue();
  const int32_t bits = format == qv::pf1bit   ? 1
                       : format == qv::pf4bit ? 4
                       : format == qv::pf8bit ? 8
                                              : 24;
  const size_t rowBytes = static_cast<size_t>(qv::BytesPerScanLine(picture.WidthValue(), bits, 8));
  for (int32_t y = 0; y < picture.HeightValue(); ++y)
    if (std::memcmp(picture.ScanLine(y), again.ScanLine(y), rowBytes) != 0) __builtin_trap();
  return 0;
}

}  // namespace fuzz_support
