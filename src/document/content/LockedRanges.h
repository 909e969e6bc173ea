// Locked ranges and outline levels of paragraphs.
//
// A locked range is an entry of kind 6 (etLockedRegion) around a stretch of text; the editing
// code refuses changes inside the merged locked ranges (TDoc::MergedLockedRanges, kept by the
// field index). The outline level (paragraph attribute 15) is 0-8 for the nine heading
// levels and 9 for body text.
#pragma once

#include <cstdint>
#include <vector>

#include "document/model/Document.h"

namespace qv {

// Worker of action 81. With entries: each listed locked entry is removed (its text stays);
// caret and selection stay. Without (nullptr): every selected range (last first) that is not
// already exactly one locked range gets a new one over it; the caret stays when it lies in
// the selection, else goes to the selection's start, and the selection is reset. True when
// something changed.
bool LockSelection(TDoc& doc, const std::vector<TField*>* entries);

// Sets the outline level (0-9; other values are refused) of the paragraphs first .. last
// through their styles where it can:
// - 9 (body text): a heading-level style gives way to style 0; paragraphs not at level 9 get
//   level 9 directly.
// - 0-8 on a "Heading n" paragraph: "Heading <level + 1>" (imported when missing) is applied.
// - 0-8 otherwise: a style named like the paragraph's with its last digit (the old level
//   + 1) replaced by level + 1, when it exists and has that outline level, is applied; else
//   the paragraphs get the level directly.
void SetOutlineLevel(TDoc& doc, int32_t first, int32_t last, int32_t level);

}  // namespace qv
