// Reads arbitrary bytes as a clipboard DIB: the check, the bitmap made of it and the DIB made of
// that bitmap again. No crash, no hang, memory bounded by the pixel cap of the check (lowered
// here so each run stays quick).
#include <cstddef>
#include <cstdint>

#include "platform/clipboard/SystemClipboard.h"
#include "platform/gdi/Gdi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::clip::TDibLayout layout;
  if (!qv::clip::CheckDib(data, size, layout)) return 0;
  const int64_t rows = layout.Height < 0 ? -int64_t{layout.Height} : layout.Height;
  if (int64_t{layout.Width} * rows > (int64_t{1} << 20)) return 0;
  const qv::gdi::HBITMAP bitmap = qv::clip::BitmapFromDib(data, size);
  if (bitmap) {
    qv::clip::DibFromBitmap(bitmap);
    qv::gdi::DeleteObject(bitmap);
  }
  return 0;
}
