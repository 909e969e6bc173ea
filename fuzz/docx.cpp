// The DOCX reader from memory, as the flat entry reads it: the package, its settings,
// properties, numbering and styles, then the body with its notes, headers and footers,
// pictures, text boxes, sections and tables. Every paragraph read must pass the model's check
// of encoded text, every style's based-on chain must end inside the style list, every table
// row must hold at most 63 cells and every row-end mark must name a row of the document. The
// field index that the load's first read builds from the reader's notes of its field marks
// must hold the marks a read of the whole text finds.
// The body is read both ways, each block as a tree and step by step: the two documents must
// save the same RTF.
// Font registrations and tab tables a read adds are dropped after each input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "formats/rtf/Loader.h"
#include "formats/rtf/Writer.h"
#include "formats/word/DocxReader.h"
#include "foundation/Memory.h"
#include "support/DocChecks.h"
#include "support/ReaderTarget.h"

namespace {

qv::TDoc* gDocxFuzzDoc = nullptr;

// The field index after the load's first read.
void DocxFuzzCheckFirstIndexRead(const char* step) { AbortUnlessFirstIndexReadIsWhole(gDocxFuzzDoc, step); }

const std::string* gDocxFuzzBytes = nullptr;

std::string DocxFuzzRtf(qv::TDoc& doc) {
  qv::TMemory target;
  qv::TDocSavingOptions options;
  options.ToMemory = true;
  const int32_t last = doc.ParCount() - 1;
  qv::MakeDocRange(0, 0, last, doc.ParLength(last), options.Range);
  options.Format = qv::fcRtf;
  options.Target = &target;
  if (qv::Write(doc, options) != 0) return "(not saved)";
  return std::string(reinterpret_cast<const char*>(target.Data()), static_cast<size_t>(target.Count()));
}

// The document read the other way saves the same RTF.
void DocxFuzzCompareWays(qv::TDoc& doc) {
  const qv::TDocxBodyWay way = qv::DocxBodyWay();
  const qv::TDocxBodyWay other = way == qv::TDocxBodyWay::Trees ? qv::TDocxBodyWay::Steps : qv::TDocxBodyWay::Trees;
  qv::TDoc again(true);
  again.SetFlag(qv::dfFinalParMark, true);
  qv::SetDocxBodyWay(other);
  const bool read = qv::LoadDocxFromMemory(again, *gDocxFuzzBytes);
  qv::SetDocxBodyWay(way);
  // The times a read takes from the clock (a package without them) are not the body's.
  again.Properties.CreationTime = doc.Properties.CreationTime;
  again.Properties.RevisionTime = doc.Properties.RevisionTime;
  again.Properties.PrintTime = doc.Properties.PrintTime;
  if (!read || DocxFuzzRtf(doc) != DocxFuzzRtf(again)) {
    std::fprintf(stderr, "the body read step by step differs from the body read as trees\n");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return RunReaderTarget(
      data, size,
      [](qv::TDoc& doc, const std::string& bytes) {
        gDocxFuzzDoc = &doc;
        gDocxFuzzBytes = &bytes;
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
        DocxFuzzCompareWays(const_cast<qv::TDoc&>(doc));
      });
}
