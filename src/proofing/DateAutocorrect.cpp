/*
 * Reads a language's nonbreaking-space option and runs one AutoCorrect rule over an inserted date.
 */
#include "proofing/DateAutocorrect.h"

#include "proofing/Autocorrect.h"
#include "proofing/AutocorrectEngine.h"
#include "proofing/AutocorrectRuns.h"

namespace qv {

bool DateSpacesNonBreaking(int32_t language) { return AutocorrectManager().GetLangOptions(language).NonbrSpcs; }

bool AutocorrectInsertedDate(TDoc& doc, const TDocRange& range) {
  const int32_t par = range.Start.Par;
  if (par < 0 || par >= doc.ParCount()) return false;
  const int32_t start = range.Start.Offset;
  const int32_t end = range.End.Par == par ? range.End.Offset : doc.ParLength(par);
  // An empty range, or one with a negative start, changes nothing.
  if (start < 0 || end <= start) return false;
  // The mask sets a single bit, so no other rule is asked for.
  return AutocorrectRange(doc, par, start, end - start, 1u << akOrdinal);
}

}  // namespace qv
