// Reads arbitrary bytes as the metafiles another program puts on the clipboard: the first byte
// chooses a CF_METAFILEPICT block (mapping, extents, Windows metafile) or enhanced metafile bits
// (the handle a backend makes of them). No crash, no hang, bounded memory.
#include <cstddef>
#include <cstdint>

#include "platform/clipboard/SystemClipboard.h"
#include "platform/gdi/GdiMetafile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  qv::gdi::HENHMETAFILE metafile;
  if (data[0] & 1)
    metafile = qv::clip::MetafileFromMetafilePict(data + 1, size - 1);
  else
    metafile = qv::gdi::SetEnhMetaFileBits(static_cast<uint32_t>(size - 1), data + 1);
  if (metafile) qv::gdi::DeleteEnhMetaFile(metafile);
  return 0;
}
