// Plays arbitrary bytes as the records of an enhanced metafile: a sound header is put in front of
// them, so that the fuzzer spends its time in the player (every record kind, object tables,
// bitmaps, text, clipping, paths, mappings). No crash, no hang, bounded memory.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiMetafile.h"
#include "support/PlaySmall.h"

using namespace qv::gdi;
using qv::TRect;

namespace {

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  std::vector<uint8_t> emf(88, 0);
  Put32(emf, 0, 1);
  Put32(emf, 4, 88);
  Put32(emf, 16, 63);   // bounds right
  Put32(emf, 20, 47);   // bounds bottom
  Put32(emf, 32, 1693);  // frame: 64 x 48 pixels of a 96-dpi screen
  Put32(emf, 36, 1270);
  Put32(emf, 40, 0x464D4520);
  Put32(emf, 44, 0x10000);
  emf[56] = 16;  // object slots
  Put32(emf, 72, 1920);
  Put32(emf, 76, 1080);
  Put32(emf, 80, 508);
  Put32(emf, 84, 286);
  emf.insert(emf.end(), data, data + size);
  emf.resize((emf.size() + 3) & ~size_t{3}, 0);
  Put32(emf, 48, static_cast<uint32_t>(emf.size()));
  const HENHMETAFILE m = SetEnhMetaFileBits(static_cast<uint32_t>(emf.size()), emf.data());
  if (!m) return 0;
  PlayIntoSmallBitmap(m, TRect{0, 0, 63, 47});
  DeleteEnhMetaFile(m);
  return 0;
}
