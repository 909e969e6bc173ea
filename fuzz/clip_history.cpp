// Reads arbitrary bytes as a clip-history file: the first byte chooses the item's format (bitmap,
// DIB, enhanced metafile, UTF-16 text, 8-bit text). No crash, no hang, memory bounded by the
// pixel cap (lowered here so each run stays quick).
#include <cstddef>
#include <cstdint>

#include "document/editing/Clipboard.h"
#include "foundation/Bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  qv::SetMaxPicturePixels(int64_t{1} << 20);
  const uint32_t formats[] = {qv::clip::CF_BITMAP, qv::clip::CF_DIB, qv::clip::CF_ENHMETAFILE,
                              qv::clip::CF_UNICODETEXT, qv::clip::CF_TEXT};
  qv::ParseClipHistoryData(formats[data[0] % 5], data + 1, size - 1);
  return 0;
}
