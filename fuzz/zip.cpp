// Lists arbitrary bytes as a zip archive and extracts every listed entry to memory: no
// crash, no hang, memory bounded by the reader's limits.
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/word/Zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::TUnpackedZip zip =
      qv::TUnpackedZip::FromBytes(std::string(reinterpret_cast<const char*>(data), size));
  zip.SetExtractLimit(uint64_t{64} << 20);  // keeps each run quick; the limit itself is tested
  std::string out;
  for (int32_t i = 0; i < zip.Count(); ++i) zip.ExtractToMemory(i, out);
  return 0;
}
