// Reads arbitrary bytes as a metafile picture (EMF, or WMF with or without its placeable header),
// then as stored form data; what was read is drawn into a small bitmap, converted to a bitmap of
// its own size and saved in both forms. No crash, no hang, memory bounded by the pixel cap.
#include <cstddef>
#include <cstdint>

#include "foundation/Bitmap.h"
#include "foundation/Exceptions.h"
#include "foundation/Metafile.h"
#include "foundation/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  qv::SetMaxPicturePixels(int64_t{1} << 20);
  qv::TMetafile metafile;
  try {
    metafile.LoadFromBytes(data, size);
  } catch (const qv::Exception&) {
    return 0;
  }
  qv::TBitmap target;
  target.ApplySize(40, 30);
  target.Canvas().StretchGraphic(qv::TRect{2, 2, 38, 28}, &metafile);
  try {
    qv::TBitmap natural;
    qv::MetafileToBitmap(metafile.HandleValue(), natural, 0, 0);
  } catch (const qv::Exception&) {
  }
  // Both save forms; the enhanced one gives back the bytes it holds, so it must read back.
  for (bool enhanced : {false, true}) {
    metafile.Enhanced = enhanced;
    qv::TMemoryStream out;
    const int32_t placeholder = 0;
    out.WriteExact(&placeholder, 4);
    metafile.SaveToStream(out);
    const int32_t length = out.Size();
    out.Seek(0, qv::soFromBeginning);
    out.WriteExact(&length, 4);
    out.Seek(0, qv::soFromBeginning);
    qv::TMetafile again;
    try {
      again.ReadStoredData(out);
    } catch (const qv::Exception&) {
      if (enhanced) __builtin_trap();
    }
  }
  return 0;
}
