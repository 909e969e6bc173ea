// Lists arbitrary bytes as a zip archive and extracts every listed entry to memory: no
// crash, no hang, memory bounded by the reader's limits. Each entry is read a second time
// through a stream inflated ahead on a thread of its own (large entries), which must give the
// same bytes, or fail where the read in place failed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/word/Zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::TUnpackedZip zip =
      qv::TUnpackedZip::FromBytes(std::string(reinterpret_cast<const char*>(data), size));
  zip.SetExtractLimit(uint64_t{64} << 20);  // keeps each run quick; the limit itself is tested
  std::string out;
  for (int32_t i = 0; i < zip.Count(); ++i) {
    const qv::TZipError inPlace = zip.ExtractToMemory(i, out);
    qv::TZipEntryStream stream(zip, i);
    stream.ReadAhead();
    std::string ahead;
    while (stream.ReadInto(ahead, size_t{1} << 16) > 0) {
    }
    const qv::TZipError error = stream.Error();
    // Only a limit the first read used up, or memory, may tell the two reads apart.
    const auto either = [&](qv::TZipError e) { return inPlace == e || error == e; };
    if (either(qv::TZipError::ExtractLimit) || either(qv::TZipError::OutOfMemory)) continue;
    if (error != inPlace || (error == qv::TZipError::None && ahead != out)) std::abort();
  }
  return 0;
}
