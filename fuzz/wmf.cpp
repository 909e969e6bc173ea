// Reads arbitrary bytes as a Windows metafile (after any 22-byte placeable header): converted to
// an enhanced metafile, which is played into a small bitmap. No crash, no hang, bounded memory.
#include <cstdint>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiMetafile.h"
#include "support/PlaySmall.h"

using namespace qv::gdi;
using qv::TRect;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  if (size >= 22 && data[0] == 0xD7 && data[1] == 0xCD && data[2] == 0xC6 && data[3] == 0x9A) {
    data += 22;
    size -= 22;
  }
  METAFILEPICT picture;
  picture.xExt = 2000;
  picture.yExt = 1500;
  const HENHMETAFILE m = SetWinMetaFileBits(static_cast<uint32_t>(size), data, HDC(), &picture);
  if (!m) return 0;
  PlayIntoSmallBitmap(m, TRect{0, 0, 63, 47});
  DeleteEnhMetaFile(m);
  return 0;
}
