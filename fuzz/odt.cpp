// The OpenDocument reader from memory, as the flat entry reads it: the package's content,
// styles, settings and meta data. Every paragraph read must pass the model's check of encoded
// text, every style's based-on chain must end inside the style list, and every section's
// header/footer entry must be a field of the document. Font registrations and tab tables a
// read adds are dropped after each input.
#include <cstdint>

#include "formats/word/OdtReader.h"
#include "support/ReaderTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return RunReaderTarget(
      data, size, [](qv::TDoc& doc, const std::string& bytes) { return qv::LoadOdtFromMemory(doc, bytes); },
      [](const qv::TDoc& doc) {
        for (int32_t i = 0; i < doc.SectionCount(); ++i)
          for (uint32_t handle : doc.SectionAt(i)->HeaderFooters)
            if (handle != 0 && !qv::HandleTo<qv::TField>(handle)) {
              std::fprintf(stderr, "section %d: header/footer entry is no field\n", i);
              std::abort();
            }
      });
}
