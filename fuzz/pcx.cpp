// Reads arbitrary bytes as a PCX picture. No crash, no hang, memory bounded by the pixel cap.
// A picture that loads is written as BMP and read back: the pixels must survive.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/Bitmap.h"
#include "foundation/Exceptions.h"
#include "foundation/Streams.h"
#include "formats/pictures/PCX.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::SetMaxPicturePixels(int64_t{1} << 20);
  qv::TPCXImage picture;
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
  const size_t rowBytes = static_cast<size_t>(
      qv::BytesPerScanLine(picture.WidthValue(), again.PixelFormatValue() == qv::pf1bit ? 1
                                                 : again.PixelFormatValue() == qv::pf4bit ? 4
                                                 : again.PixelFormatValue() == qv::pf8bit ? 8
                                                                                          : 24,
                           8));
  for (int32_t y = 0; y < picture.HeightValue(); ++y)
    if (std::memcmp(picture.ScanLine(y), again.ScanLine(y), rowBytes) != 0) __builtin_trap();
  return 0;
}
