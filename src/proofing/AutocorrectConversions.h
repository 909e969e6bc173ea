// The AutoCorrect rule kinds that turn a whole paragraph just finished into a structure: a
// typed bullet or number into an automatic list (kind 11), a row of "+" or "|" signs and
// tabs into a table (kind 15), a row of dashes into a horizontal line (kind 16). They run
// inside the engine's run and share its arguments; each change is an edit of the open action.
#pragma once

#include <cstdint>

#include "document/model/Document.h"
#include "proofing/Autocorrect.h"

namespace qv {

// The most columns a text row makes.
inline constexpr int32_t kMaxTextTableColumns = 63;

void AutocorrectAutoList(TDoc& doc, TDocPos& pos, uint32_t flags, TAutocorrectLangOptions& data);
void AutocorrectTextTable(TDoc& doc, TDocPos& pos, uint32_t flags, TAutocorrectLangOptions& data);
void AutocorrectHorizontalLine(TDoc& doc, TDocPos& pos, uint32_t flags, TAutocorrectLangOptions& data);

}  // namespace qv
