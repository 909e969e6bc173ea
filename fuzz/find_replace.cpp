// Compiles a find and a replace pattern and runs Replace All over a short plain text with a
// small step budget. Input: the option bits, the two patterns' lengths in UTF-16 units, the
// find pattern, the replace pattern (both UTF-16 little-endian), then the text (8-bit, read by
// the plain-text reader). Moves, copies and pastes have no service here, so those
// replacements are refused; every paragraph must still pass the text gate afterwards.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "document/editing/Search.h"
#include "document/model/Document.h"
#include "formats/rtf/Loader.h"
#include "foundation/MessageBoxes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 4096) return 0;
  const uint8_t options = data[0] & 0x0F;
  size_t at = 3;
  const size_t findBytes = std::min<size_t>(size_t{data[1]} * 2, size - at);
  const uint8_t* find = data + at;
  at += findBytes;
  const size_t replaceBytes = std::min<size_t>(size_t{data[2]} * 2, size - at);
  const uint8_t* replace = data + at;
  at += replaceBytes;
  const bool wildcards = (options & qv::foWildcards) != 0;
  qv::PatternState().Options = options;
  if (!qv::CompilePatternBytes(find, findBytes, wildcards, false)) return 0;
  if (!qv::CompilePatternBytes(replace, replaceBytes, wildcards, true)) return 0;
  qv::TSuppressMessageBoxes quiet;
  qv::TDoc doc(true);
  doc.SetFlag(qv::dfFinalParMark, true);  // every paragraph ends with its mark, as the gate asks
  qv::TDocOpeningOptions open;
  open.Source = qv::lsMemory;
  open.Format = qv::fcPlainText;
  open.Memory = data + at;
  open.Length = static_cast<int32_t>(size - at);
  if (!qv::Load(doc, open) || doc.ParCount() == 0) return 0;
  qv::TSearchOptions search;
  search.Options = options;
  search.MinSteps = 20000;
  search.StepsPerChar = 8;
  qv::TDocPos start{};
  if (options & qv::foBackward) {
    const int32_t last = doc.ParCount() - 1;
    start = qv::DocPosAt(last, doc.ParLength(last) - 1);
  }
  qv::ReplaceAll(doc, search, nullptr, start);
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    qv::TPar& par = *doc.Par(p);
    if (const char* error = qv::ParTextError(par.Text.Data(), par.Text.Count(), par.Codes.Data(),
                                             par.Codes.Count())) {
      std::fprintf(stderr, "paragraph %d: %s\n", p, error);
      std::abort();
    }
  }
  return 0;
}
