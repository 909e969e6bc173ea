// The Word binary reader from memory, as its flat entry gives it. The first byte sets the
// document's situation (bit 0: read only for the properties preview; bit 1: the document
// takes no tables); the rest is the compound file. The text of every story is read: every
// paragraph must pass the model's check of encoded text, the story counts must add up to the
// paragraphs, and every style's based-on link must name a style of the list. The
// process-wide font registrations and tab tables that a read adds are dropped after each
// input (a fresh font manager over the fake font system, the tab manager freed).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/model/Document.h"
#include "formats/word/WordReader.h"
#include "foundation/MessageBoxes.h"
#include "support/DocChecks.h"
#include "support/DocFonts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 22)) return 0;
  qv::TSuppressMessageBoxes quiet;
  TFuzzDocFonts docFonts(true);
  {
    qv::TDoc doc(true);
    doc.SetFlag(qv::dfPropertyPreview, (data[0] & 1) != 0);
    doc.SetFlag(qv::dfNoTables, (data[0] & 2) != 0);
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (qv::LoadWordDocFromMemory(doc, bytes)) {
      for (int32_t p = 0; p < doc.ParCount(); ++p)
        if (doc.Par(p)->Index != p) std::abort();
      AbortOnBadParagraphText(doc, true);
      int32_t stories = 0;
      for (const int32_t n : doc.StoryCounts) stories += n;
      if (stories != doc.ParCount()) {
        std::fprintf(stderr, "story counts add up to %d of %d paragraphs\n", stories, doc.ParCount());
        std::abort();
      }
      for (int32_t i = 0; doc.Styles && i < doc.Styles->Count(); ++i) {
        const int32_t base = (*doc.Styles)[i].BasedOn;
        if (base < -1 || base >= doc.Styles->Count()) {
          std::fprintf(stderr, "style %d based on %d of %d\n", i, base, doc.Styles->Count());
          std::abort();
        }
      }
    }
  }
  return 0;
}
