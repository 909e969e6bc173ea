// Reads arbitrary bytes as the binary option values (writing targets, e-book metadata,
// overused-words language data), raw and as zlib data: no crash, no hang, bounded memory.
#include <cstdint>
#include <vector>

#include "foundation/LoadSaveOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  qv::DecodeWritingData(bytes);
  qv::DecodeEbookMeta(bytes);
  std::vector<uint8_t> inflated;
  if (qv::InflateBytes(bytes, inflated, 1u << 20)) {
    qv::DecodeWritingData(inflated);
    qv::DecodeEbookMeta(inflated);
  }
  std::vector<qv::TOverusedLangData> languages;
  qv::ParseLangCustomData(bytes, languages);
  qv::ParseLangCustomData(qv::DeflateBytes(bytes), languages);
  return 0;
}
