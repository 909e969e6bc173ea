// Moving the caret by keyboard commands: placing it at a position or extending the
// selection to it, and the word moves that step over the cells that continue a vertically
// merged cell.
#pragma once

#include <cstdint>

#include "document/model/Document.h"

namespace qv {

// Modes of MoveCaret.
enum TMoveCaretMode : int32_t {
  mcExtend = 0,       // extend the selection from the anchor to the position
  mcPlace = 1,        // place the caret (scroll mode 5)
  mcPlaceNearby = 2,  // place the caret (scroll mode 1)
};

// Key codes that move the caret: End, Home and the four arrow keys.
inline constexpr int32_t kKeyEnd = 35;
inline constexpr int32_t kKeyDown = 40;

// Moves the caret to the position (clamped to the document) with flag 9 on. A position in a
// cell that continues a vertically merged cell moves forward to offset 0 of the first
// paragraph after it that is not one. With the option "DiscrVerScroll" on, flag 12 is on
// during a move by the keys 35 to 40. The position is located (its Page and Line filled in).
// mcPlace and mcPlaceNearby collapse the selection and place the caret there. mcExtend
// selects from the anchor (the caret when nothing was selected) to the position, where a
// position at the start of a paragraph after the anchor's paragraph ends the selection at
// the end of the previous paragraph; when the extension removes an earlier selection the
// caret goes back to the anchor. The main window is refreshed when the presence of a
// selection changed.
void MoveCaret(TDoc& doc, TDocPos pos, int32_t mode, int32_t key);

// The document's word starts (TDoc::PrevWordStart, TDoc::NextWordStart) for caret moves: a
// move into another paragraph steps over the paragraphs of cells that continue a vertically
// merged cell. When no other paragraph is left in the navigable range the position stays.
TDocPos PrevWordStart(TDoc& doc, const TDocPos& pos);
TDocPos NextWordStart(TDoc& doc, const TDocPos& pos);

}  // namespace qv
