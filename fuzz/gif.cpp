// Reads arbitrary bytes as a GIF picture. No crash, no hang, memory bounded by the pixel cap.
// A picture that loads is written back (its LZW data unchanged) and read again, and its first
// frame's bitmap is encoded afresh and read again: both must show the same palette indexes.
#include <cstddef>
#include <cstdint>

#include "foundation/Bitmap.h"
#include "foundation/Exceptions.h"
#include "foundation/Streams.h"
#include "formats/pictures/GIF.h"

namespace {

int GifFuzzIndexAt(qv::TBitmap& b, int32_t x, int32_t y) {
  const uint8_t* line = b.ScanLine(y);
  switch (b.PixelFormatValue()) {
    case qv::pf1bit: return (line[x / 8] >> (7 - x % 8)) & 1;
    case qv::pf4bit: return (line[x / 2] >> (x % 2 ? 0 : 4)) & 15;
    default: return line[x];
  }
}

void GifFuzzSameIndexes(qv::TBitmap& a, qv::TBitmap& b) {
  if (a.WidthValue() != b.WidthValue() || a.HeightValue() != b.HeightValue()) __builtin_trap();
  for (int32_t y = 0; y < a.HeightValue(); ++y)
    for (int32_t x = 0; x < a.WidthValue(); ++x)
      if (GifFuzzIndexAt(a, x, y) != GifFuzzIndexAt(b, x, y)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::SetMaxPicturePixels(int64_t{1} << 22);
  qv::TGIFImage gif;
  try {
    gif.LoadFromBytes(data, size);
  } catch (const qv::Exception&) {
    return 0;
  }
  if (gif.IsEmpty() || gif.WidthValue() > 256 || gif.HeightValue() > 256) return 0;
  qv::TBitmap& first = gif.GetCurrentBitmap();
  qv::TMemoryStream out;
  gif.SaveToStream(out);
  qv::TGIFImage again;
  again.LoadFromBytes(out.Memory(), static_cast<size_t>(out.Size()));
  GifFuzzSameIndexes(first, again.GetCurrentBitmap());

  qv::TGIFImage fresh;
  fresh.Assign(&first);
  qv::TMemoryStream encoded;
  fresh.SaveToStream(encoded);
  qv::TGIFImage decoded;
  decoded.LoadFromBytes(encoded.Memory(), static_cast<size_t>(encoded.Size()));
  GifFuzzSameIndexes(first, decoded.GetCurrentBitmap());
  return 0;
}
