// The Windows Write reader from memory, as the flat entry reads it. Every paragraph read must
// pass the model's check of encoded text. Font registrations and tab tables a read adds are
// dropped after each input.
#include <cstdint>
#include <string>

#include "document/model/Document.h"
#include "formats/word/WriteReader.h"
#include "foundation/MessageBoxes.h"
#include "support/DocChecks.h"
#include "support/DocFonts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  qv::TSuppressMessageBoxes quiet;
  TFuzzDocFonts docFonts(false);
  qv::TDoc doc(true);
  doc.SetFlag(qv::dfFinalParMark, true);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (!qv::LoadWriteFromMemory(doc, bytes)) return 0;
  AbortOnBadParagraphText(doc, false);
  return 0;
}
