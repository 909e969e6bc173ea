// The OpenDocument reader from memory, as the flat entry reads it: the package's content,
// styles, settings and meta data. Every paragraph read must pass the model's check of encoded
// text, every style's based-on chain must end inside the style list, and every section's
// header/footer entry must be a field of the document. Font registrations and tab tables a
// read adds are dropped after each input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/model/Document.h"
#include "formats/word/OdtReader.h"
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
  if (!qv::LoadOdtFromMemory(doc, bytes)) return 0;
  AbortOnBadParagraphText(doc, false);
  if (doc.Styles) {
    const qv::TStyleList& styles = *doc.Styles;
    const int32_t n = styles.Count();
    for (int32_t s = 0; s < n; ++s) {
      int32_t steps = 0;
      for (int32_t c = styles[s].BasedOn; c >= 0; c = styles[c].BasedOn) {
        if (c >= n || ++steps > n) {
          std::fprintf(stderr, "style %d: based-on chain leaves the list or loops\n", s);
          std::abort();
        }
      }
    }
  }
  for (int32_t i = 0; i < doc.SectionCount(); ++i)
    for (uint32_t handle : doc.SectionAt(i)->HeaderFooters)
      if (handle != 0 && !qv::HandleTo<qv::TField>(handle)) {
        std::fprintf(stderr, "section %d: header/footer entry is no field\n", i);
        std::abort();
      }
  return 0;
}
