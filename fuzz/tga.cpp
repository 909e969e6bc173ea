// Reads arbitrary bytes as a Targa picture. No crash, no hang, memory bounded by the pixel cap.
// A picture that loads is written as BMP and read back: the pixels must survive.
#include <cstddef>
#include <cstdint>

#include "formats/pictures/Targa.h"
#include "support/BitmapReaderRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_support::FuzzBitmapReader<qv::TTargaImage>(data, size);
}
