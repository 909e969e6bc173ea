// Compiles a find pattern and searches a short plain text with it, forward from the start and
// backward from the end, with a small step budget so that every input ends quickly. Input:
// the option bits, the pattern's length in UTF-16 units, the pattern (UTF-16 little-endian),
// then the text (8-bit, read by the plain-text reader). Every match must lie inside the text
// and be non-empty.
#include <cstdint>
#include <cstdlib>

#include "document/editing/Search.h"
#include "document/model/Document.h"
#include "formats/rtf/Loader.h"
#include "foundation/MessageBoxes.h"

namespace {

bool Before(const qv::TDocPos& a, const qv::TDocPos& b) {
  return a.Par < b.Par || (a.Par == b.Par && a.Offset < b.Offset);
}

void CheckFound(const qv::TDoc& doc, const qv::TFoundRange& r) {
  if (!Before(r.Start, r.End)) std::abort();
  if (r.Start.Par < 0 || r.End.Par >= doc.ParCount()) std::abort();
  if (r.End.Offset > doc.ParLength(r.End.Par) || r.Start.Offset < 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  const uint8_t options = data[0] & 0x0F;
  const size_t patternBytes = std::min<size_t>(size_t{data[1]} * 2, size - 2);
  qv::PatternState().Options = options;
  if (!qv::CompilePatternBytes(data + 2, patternBytes, (options & qv::foWildcards) != 0, false))
    return 0;
  qv::TSuppressMessageBoxes quiet;
  qv::TDoc doc(true);
  qv::TDocOpeningOptions open;
  open.Source = qv::lsMemory;
  open.Format = qv::fcPlainText;
  open.Memory = data + 2 + patternBytes;
  open.Length = static_cast<int32_t>(size - 2 - patternBytes);
  if (!qv::Load(doc, open) || doc.ParCount() == 0) return 0;
  qv::TSearchOptions search;
  search.MinSteps = 20000;
  search.StepsPerChar = 8;
  qv::TFoundRange r;
  search.Options = options & ~qv::foBackward;
  qv::TDocPos at{};
  for (int k = 0; k < 8 && qv::FindNext(doc, search, at, {}, r, 0, false); ++k) {
    CheckFound(doc, r);
    at = r.End;
  }
  search.Options = options | qv::foBackward;
  const int32_t last = doc.ParCount() - 1;
  const qv::TDocPos end = qv::DocPosAt(last, doc.ParLength(last) - 1);
  if (qv::FindNext(doc, search, end, qv::DocPosAt(last, doc.ParLength(last)), r, 0, false))
    CheckFound(doc, r);
  return 0;
}
