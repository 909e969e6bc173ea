// What the date commands ask of AutoCorrect: whether a language's dates take nonbreaking
// spaces, and the French ordinal rule ("1er") over an inserted date.
#pragma once

#include <cstdint>

#include "document/model/Document.h"

namespace qv {

// The language's AutoCorrect data asks for nonbreaking spaces.
bool DateSpacesNonBreaking(int32_t language);
// The ordinal rule (kind 8) over the range, which lies in one paragraph (a range across
// paragraphs is taken up to the end of its first); true when something changed.
bool AutocorrectInsertedDate(TDoc& doc, const TDocRange& range);

}  // namespace qv
