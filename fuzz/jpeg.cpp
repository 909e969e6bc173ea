// Decodes arbitrary bytes as a JPEG picture and writes the bytes back. No crash, no hang (the
// scan limit), no exit of the process (decoder errors unwind), memory bounded by the pixel cap.
#include <cstddef>
#include <cstdint>

#include "foundation/Bitmap.h"
#include "foundation/Exceptions.h"
#include "foundation/JpegImage.h"
#include "foundation/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::SetMaxPicturePixels(int64_t{1} << 22);
  qv::TJPEGImage jpeg;
  try {
    jpeg.LoadFromBytes(data, size);
  } catch (const qv::Exception&) {
    return 0;
  }
  qv::TMemoryStream out;
  jpeg.SaveToStream(out);
  if (static_cast<size_t>(out.Size()) != size) __builtin_trap();
  return 0;
}
