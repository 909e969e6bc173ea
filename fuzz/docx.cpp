// The DOCX reader from memory, as the flat entry reads it: the package, its settings,
// properties, numbering and styles, then the body with its notes, headers and footers,
// pictures, text boxes, sections and tables. Every paragraph read must pass the model's check
// of encoded text, every style's based-on chain must end inside the style list, every table
// row must hold at most 63 cells and every row-end mark must name a row of the document.
// Font registrations and tab tables a read adds are dropped after each input.
#include <cstdint>

#include "formats/word/DocxReader.h"
#include "support/ReaderTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return RunReaderTarget(
      data, size, [](qv::TDoc& doc, const std::string& bytes) { return qv::LoadDocxFromMemory(doc, bytes); },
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
