// The RTF reader from memory, as the clipboard and the flat entry use it. The first byte sets
// the document's situation (bit 0: the text ends with a paragraph mark; bit 1: the document
// takes no tables; bit 2: a paste into a note or header/footer; bit 3: a paste into a
// table); the rest is the RTF. Every paragraph read must pass the model's check of encoded
// text, and the tables read the check of table structure (each row end closes its cells, as
// many as its row format holds). The field index that the load's first read builds from the
// reader's notes of its field marks must hold the marks a read of the whole text finds. The
// process-wide font registrations and tab tables that a read adds are dropped
// after each input (a fresh font manager over the fake font system, the tab manager freed).
// No two bookmarks the reader made may share a name, and no reader field is left marked open
// once the load is over (the reader's table of bookmarks and its open-field places).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "document/model/Document.h"
#include "document/model/FontManager.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Tables.h"
#include "formats/rtf/Loader.h"
#include "formats/rtf/RtfReader.h"
#include "foundation/MessageBoxes.h"
#include "platform/fonts/FakeFonts.h"
#include "support/DocChecks.h"
#include "support/DocFonts.h"

namespace {

qv::TDoc* gRtfFuzzDoc = nullptr;

// The field index after the load's first read.
void RtfFuzzCheckFirstIndexRead(const char* step) { AbortUnlessFirstIndexReadIsWhole(gRtfFuzzDoc, step); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 22)) return 0;
  qv::TSuppressMessageBoxes quiet;
  TFuzzDocFonts docFonts(true);
  {
    qv::TDoc doc(true);
    doc.SetFlag(qv::dfFinalParMark, (data[0] & 1) != 0);
    doc.SetFlag(qv::dfNoTables, (data[0] & 2) != 0);
    doc.SetFlag(qv::dfPasteOutsideMain, (data[0] & 4) != 0);
    doc.SetFlag(qv::dfPasteIntoTable, (data[0] & 8) != 0);
    const std::string rtf(reinterpret_cast<const char*>(data + 1), size - 1);
    gRtfFuzzDoc = &doc;
    const qv::TLoadStepProbe previousProbe = qv::SetLoadStepProbe(&RtfFuzzCheckFirstIndexRead);
    const bool read = qv::LoadRtfFromMemory(doc, rtf);
    qv::SetLoadStepProbe(previousProbe);
    gRtfFuzzDoc = nullptr;
    if (read) {
      for (int32_t p = 0; p < doc.ParCount(); ++p)
        if (doc.Par(p)->Index != p) std::abort();
      AbortOnBadParagraphText(doc, true);
      std::unordered_set<std::u16string> names;
      for (int32_t i = 0; i < doc.Fields.Count(); ++i) {
        const auto* field = doc.Fields.GetAs<qv::TField>(i);
        if (!field || field->EntryType != qv::etBookmark) continue;
        if (!names.insert(field->Instruction).second) {
          std::fprintf(stderr, "two bookmarks named alike (%zu chars)\n", field->Instruction.size());
          std::abort();
        }
      }
      int32_t at = -1;
      if (const char* error = qv::TableStructureError(doc, at)) {
        std::fprintf(stderr, "paragraph %d of %d: %s\n", at, doc.ParCount(), error);
        std::abort();
      }
    }
  }
  return 0;
}
