// Reads arbitrary bytes as a PNG picture. No crash, no hang, memory bounded by the pixel cap
// (lowered here so each run stays quick). A picture that loads is written and read back and
// must give the same pixels: the writer takes every bitmap the reader makes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/Bitmap.h"
#include "foundation/Exceptions.h"
#include "foundation/Streams.h"
#include "formats/pictures/PNG.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::SetMaxPicturePixels(int64_t{1} << 22);
  qv::TPNGImage png;
  try {
    png.LoadFromBytes(data, size);
  } catch (const qv::Exception&) {
    return 0;
  }
  if (png.WidthValue() > 512 || png.HeightValue() > 512) return 0;
  qv::TMemoryStream out;
  png.SaveToStream(out);
  qv::TPNGImage again;
  again.LoadFromBytes(out.Memory(), static_cast<size_t>(out.Size()));
  if (again.WidthValue() != png.WidthValue() || again.HeightValue() != png.HeightValue() ||
      again.PixelFormatValue() != png.PixelFormatValue())
    __builtin_trap();
  const int bits[] = {0, 1, 4, 8, 16, 16, 24, 32};
  const size_t bytes = (static_cast<size_t>(png.WidthValue()) * bits[png.PixelFormatValue()]) / 8;
  for (int32_t y = 0; y < png.HeightValue(); ++y)
    if (std::memcmp(png.ScanLine(y), again.ScanLine(y), bytes) != 0) __builtin_trap();
  return 0;
}
