// An RTF document laid out and paginated: the first byte chooses the view (bit 0: draft, else
// print layout), the rest is read as the flat entry reads RTF; then every story is broken into
// lines and pages over the fake font system (Times New Roman, Arial and Symbol as outline
// faces). The reader builds the document from hostile bytes, so layout meets whatever
// structure a reader lets through: widths of zero, huge indents and spacing, empty and nested
// tables, notes, fields, frames, pictures. Anything but a clean return is a finding, and every
// paragraph's lines must cover its positions in order. The process-wide registrations a read
// adds are dropped after each input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "document/layout/Boxes.h"
#include "document/layout/DocLayout.h"
#include "document/layout/Lines.h"
#include "document/layout/Pagination.h"
#include "document/model/Document.h"
#include "document/model/FontManager.h"
#include "formats/rtf/RtfReader.h"
#include "foundation/MessageBoxes.h"
#include "platform/fonts/FakeFonts.h"
#include "platform/fonts/FontRenderer.h"
#include "support/DocFonts.h"

// A named namespace: the replays are compiled in unity batches.
namespace fuzz_layout {

// Inputs past this size take long to lay out without reaching new code.
constexpr size_t kMaxLayoutInput = 1u << 16;

void CheckLines(const qv::TDoc& doc) {
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    const qv::TPar& par = *doc.Par(p);
    int32_t next = 0;
    for (int32_t l = 0; l < par.LineCount(); ++l) {
      const qv::TLine& line = *qv::LineOf(par, l);
      if (line.FirstPos != next || line.Count < 0 || line.FirstPos + line.Count > par.Length()) {
        std::fprintf(stderr, "paragraph %d line %d: first %d count %d, expected first %d of %d\n", p,
                     l, line.FirstPos, line.Count, next, par.Length());
        std::abort();
      }
      next = line.FirstPos + line.Count;
    }
  }
}

}  // namespace fuzz_layout

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > fuzz_layout::kMaxLayoutInput) return 0;
  qv::TSuppressMessageBoxes quiet;
  qv::fonts::InstallFontRenderer();
  TFuzzDocFonts docFonts(true);
  qv::IParLayout* previousLayout = qv::SetParLayout(&qv::LineLayout());
  qv::IDocLayout* previousDocLayout = qv::SetDocLayout(&qv::DocumentLayout());
  {
    qv::TDoc doc(true);
    doc.SetFlag(qv::dfFinalParMark, true);
    const std::string rtf(reinterpret_cast<const char*>(data + 1), size - 1);
    if (qv::LoadRtfFromMemory(doc, rtf)) {
      doc.ViewMode = (data[0] & 1) ? qv::vmDraft : qv::vmPrintLayout;
      qv::PaginateAll(doc);
      fuzz_layout::CheckLines(doc);
    }
  }
  // The released pages and boxes are kept in pools for reuse; each input starts without them.
  qv::FreeBoxPools();
  qv::SetDocLayout(previousDocLayout);
  qv::SetParLayout(previousLayout);
  return 0;
}
