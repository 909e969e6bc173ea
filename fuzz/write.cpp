// The Windows Write reader from memory, as the flat entry reads it. Every paragraph read must
// pass the model's check of encoded text. Font registrations and tab tables a read adds are
// dropped after each input.
#include <cstdint>

#include "formats/word/WriteReader.h"
#include "support/ReaderTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return RunReaderTarget(
      data, size, [](qv::TDoc& doc, const std::string& bytes) { return qv::LoadWriteFromMemory(doc, bytes); },
      [](const qv::TDoc&) {});
}
