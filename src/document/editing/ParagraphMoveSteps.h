// Two recording helpers of the structural table edits and the table modes of pasting: moving
// a block of paragraphs and putting a special character in place of another, each recorded as
// one executed step of the open operation.
#pragma once

#include <cstdint>

#include "document/model/Document.h"

namespace qv {

// Moves the paragraphs first..last to just before the paragraph now at target (the paragraph
// count: after the last). acrossStories: the block leaves its story for the story of the
// paragraph at the target (the story of the paragraph before it when target is the count).
// Raises Exception (nothing recorded) for a block or target outside the document or a
// target inside the block; a target equal to the block's own place records nothing.
void MoveParagraphsStep(TDoc& doc, int32_t first, int32_t last, bool acrossStories, int32_t target);

// Puts the position code at the position of the paragraph in place of the special
// character there (paragraph mark, breaks, cell end: the codes of TFastReplaceTextOperation2).
// Raises Exception (nothing recorded) when there is no such character or the code is not
// one of those.
void ReplaceSpecialCharStep(TDoc& doc, int32_t par, int32_t offset, uint8_t code);

}  // namespace qv
