// The DOCX reader from memory, as the flat entry reads it: the package, its settings,
// properties, numbering and styles, then the body with its notes, headers and footers,
// pictures, text boxes, sections and tables. Every paragraph read must pass the model's check
// of encoded text, every style's based-on chain must end inside the style list, every table
// row must hold at most 63 cells and every row-end mark must name a row of the document. The
// field index that the load's first read builds from the reader's notes of its field marks
// must hold the marks a read of the whole text finds.
// Font registrations and tab tables a read adds are dropped after each input.
#include <cstdint>

#include "formats/rtf/Loader.h"
#include "formats/word/DocxReader.h"
#include "support/DocChecks.h"
#include "support/ReaderTarget.h"

namespace {

qv::TDoc* gDocxFuzzDoc = nullptr;

// The field index after the load's first read.
void DocxFuzzCheckFirstIndexRead(const char* step) { AbortUnlessFirstIndexReadIsWhole(gDocxFuzzDoc, step); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return RunReaderTarget(
      data, size,
      [](qv::TDoc& doc, const std::string& bytes) {
        gDocxFuzzDoc = &doc;
        const qv::TLoadStepProbe previousProbe = qv::SetLoadStepProbe(&DocxFuzzCheckFirstIndexRead);
        const bool read = qv::LoadDocxFromMemory(doc, bytes);
        qv::SetLoadStepProbe(previousProbe);
        gDocxFuzzDoc = nullptr;
        return read;
      },
      [](const qv::TDoc& doc) {
        for (int32_t i = 0; i < doc.TableRows.Count(); ++i) {
          const auto* row = doc.TableRows.GetAs<qv::TTableRow>(i);
          if (!row || row->CellCount < 0 || row->CellCount > qv::kMaxCells) {
            std::fprintf(stderr, "table row %d: %d cells\n", i, row ? row->CellCount : -1);
            std::abort();
          }
        }
      });
}
