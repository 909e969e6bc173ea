// Reads arbitrary bytes as a TIFF picture. No crash, no hang, memory bounded by the pixel cap.
// A picture that loads is written as TIFF (24 bits) and read back: size and pixels must survive.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "formats/pictures/Tiff.h"
#include "foundation/Exceptions.h"
#include "foundation/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::SetMaxPicturePixels(int64_t{1} << 20);
  qv::TTiffImage picture;
  try {
    picture.LoadFromBytes(data, size);
  } catch (const qv::Exception&) {
    return 0;
  }
  if (picture.IsEmpty()) return 0;
  qv::TMemoryStream out;
  picture.SaveToStream(out);  // the picture becomes 24 bits first
  qv::TTiffImage again;
  again.LoadFromBytes(static_cast<const uint8_t*>(out.Memory()), static_cast<size_t>(out.Size()));
  if (again.WidthValue() != picture.WidthValue() || again.HeightValue() != picture.HeightValue() ||
      again.PixelFormatValue() != qv::pf24bit || picture.PixelFormatValue() != qv::pf24bit)
    __builtin_trap();
  const size_t rowBytes = static_cast<size_t>(picture.WidthValue()) * 3;
  for (int32_t y = 0; y < picture.HeightValue(); ++y)
    if (std::memcmp(picture.ScanLine(y), again.ScanLine(y), rowBytes) != 0) __builtin_trap();
  return 0;
}
