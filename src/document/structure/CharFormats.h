// Formats at a position and over a selection: the character format in force at a position,
// the common paragraph and character formats of a selection (differing attributes mixed),
// the current formats, and the typing format with the formats around the caret, which keep
// a hyperlink's underline and colour, a note reference's script and a SYMBOL field's font
// from running on past the field's end.
#pragma once

#include <cstdint>

#include "document/model/Document.h"

namespace qv {

// The format in force before the offset: that of the character at offset - 1 (at offset 0,
// of the character at 0), from the default character format and every attribute tag before
// that character.
TCharFormat CharFormatAt(TDoc& doc, const TDocPos& pos);
// The same, then the field rules (skipped while flag 89 is set).
TCharFormat CharFormatAtOffset(TDoc& doc, int32_t par, int32_t offset);
int32_t LanguageAt(TDoc& doc, int32_t par, int32_t offset);
// Common formats of the paragraphs and text a fragment touches.
TParFormat GetFragmentParFormat(TDoc& doc, const TCompoundFragment& fragment);
TParFormat GetFragmentParFormat(TDoc& doc, const TDocRange& range);
TCharFormat GetFragmentCharFormat(TDoc& doc, const TCompoundFragment& fragment);
TCharFormat GetFragmentCharFormat(TDoc& doc, const TDocRange& range);
// Recomputes the current paragraph and character formats (at a caret: those typing takes).
void UpdateCurrentFormats(TDoc& doc);
// Recomputes the typing format and the formats around the caret.
void UpdateTypingFormat(TDoc& doc, const TDocPos& pos, bool force);
// Stores the formats one after the range's start and one after its end.
void CaptureRangeEdgeFormats(TDoc& doc, const TDocRange& range);

}  // namespace qv
