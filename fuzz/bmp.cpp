// Reads arbitrary bytes as a BMP file, then as stored form data, converts what was read and
// writes it back. No crash, no hang, memory bounded by the pixel cap (lowered here so each run
// stays quick; the cap itself is tested).
#include <cstddef>
#include <cstdint>

#include "foundation/Bitmap.h"
#include "foundation/Exceptions.h"
#include "foundation/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::SetMaxPicturePixels(int64_t{1} << 22);
  qv::TBitmap bitmap;
  try {
    bitmap.LoadFromBytes(data, size);
  } catch (const qv::Exception&) {
    return 0;
  }
  qv::TMemoryStream out;
  bitmap.WriteBmpStream(out, true);
  out.Seek(0, qv::soFromBeginning);
  qv::TBitmap again;
  again.ReadStoredData(out);
  if (!bitmap.IsEmpty() && bitmap.WidthValue() <= 256 && bitmap.HeightValue() <= 256) {
    again.ApplyPixelFormat(qv::pf24bit);
    again.ApplyPixelFormat(qv::pf8bit);
  }
  return 0;
}
