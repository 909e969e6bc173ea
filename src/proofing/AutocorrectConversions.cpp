#include "proofing/AutocorrectConversions.h"

namespace qv {

void AutocorrectAutoList(TDoc&, TDocPos&, uint32_t, TAutocorrectLangOptions&) {}
void AutocorrectTextTable(TDoc&, TDocPos&, uint32_t, TAutocorrectLangOptions&) {}
void AutocorrectHorizontalLine(TDoc&, TDocPos&, uint32_t, TAutocorrectLangOptions&) {}

}  // namespace qv
