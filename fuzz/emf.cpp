// Reads arbitrary bytes as an enhanced metafile. When they are accepted: the header and the bytes
// are read back, the metafile is played into a small bitmap (scaled, as a document shows it) and
// converted to a Windows metafile. No crash, no hang, bounded memory.
#include <cstdint>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiMetafile.h"
#include "support/PlaySmall.h"

using namespace qv::gdi;
using qv::TRect;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  const HENHMETAFILE m = SetEnhMetaFileBits(static_cast<uint32_t>(size), data);
  if (!m) return 0;
  ENHMETAHEADER header;
  GetEnhMetaFileHeader(m, sizeof header, &header);
  std::vector<uint8_t> bytes(GetEnhMetaFileBits(m, 0, nullptr));
  if (GetEnhMetaFileBits(m, static_cast<uint32_t>(bytes.size()), bytes.data()) != bytes.size())
    __builtin_trap();
  PALETTEENTRY entries[256];
  GetEnhMetaFilePaletteEntries(m, 256, entries);

  PlayIntoSmallBitmap(m, TRect{2, 2, 61, 45});

  std::vector<uint8_t> wmf(GetWinMetaFileBits(m, 0, nullptr, MM_ANISOTROPIC, HDC()));
  GetWinMetaFileBits(m, static_cast<uint32_t>(wmf.size()), wmf.data(), MM_ANISOTROPIC, HDC());
  DeleteEnhMetaFile(m);
  return 0;
}
