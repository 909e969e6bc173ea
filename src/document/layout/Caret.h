// The caret and positions in the window: locating a document position on its page and line
// (paginating on demand in doubling steps), the caret's point, size and slant, the system
// caret of the window, scrolling so that the caret or a rectangle shows, and whether a range
// lies in the window.
//
// The caret point (TDoc::CaretPoint) is the top-left of the caret in document pixels; the
// window point is that less the scroll position plus the view's top-left. An upright caret
// is 1 pixel wide below 16 pixels of height and 2 from 16; an italic one of height h is
// n + 1 wide with n = ceil(h / 4) and leans right by one pixel every four pixels up (drawn
// into the shared caret bitmap).
#pragma once

#include <cstdint>

#include "document/model/Document.h"

namespace qv {

class TLine;

// Flags of SetCaretPosition and MoveCaretTo.
enum TSetCaretFlag : uint32_t {
  scKeepIfUnchanged = 1,  // nothing more when the caret stays where it was and shows
  scNoBackOff = 2,        // the caret may stay behind a break mark
  scCollapse = 4,         // a selection collapses to the caret
};

// Margins of the caret rectangle around the caret.
inline constexpr int32_t kCaretRectSide = 14;
inline constexpr int32_t kCaretRectEnds = 2;

// (caret x - 14, caret y - 2, caret x + width + 14, caret y + height + 2), document pixels.
TRect CaretRect(const TDoc& doc);
// The caret rectangle lies wholly inside the window.
bool IsCaretVisible(const TDoc& doc);
// The scroll position that shows the rectangle (document pixels) by the mode (0 the least
// scroll; 1 and 2 keep the rectangle's bottom within half or 5 % of the view; 3 keeps a fifth
// of the width beside it); avoidToolbar keeps it clear of a floating toolbar band.
TPoint ScrollPositionToShow(TDoc& doc, TRect r, int32_t mode, bool avoidToolbar);
// Scrolls so that the caret shows (modes 0 to 7); nothing while flag 38 is set.
void ScrollToCaret(TDoc& doc, int32_t mode);
// Fills in the position's Page and Line, paginating in steps of 1, 2, 4, 8 ... pages until
// its paragraph is placed. A paragraph that pagination never places (header or footer text
// not being edited) takes the page and line of the nearest earlier placed paragraph (page 0,
// line 0 when there is none) once pagination is complete.
void LocatePosition(TDoc& doc, TDocPos& pos, bool endOfLine);
// One position back (to the previous paragraph's mark at offset 0); false at the start.
bool StepBackOnePosition(const TDoc& doc, TDocPos& pos);
// The central part of some line of the range (a fifth trimmed from each side, at most 10
// pixels horizontally) meets the window, on a visible page.
bool RangeOnVisiblePage(TDoc& doc, const TDocRange& range);

// The laid-out line that holds the position (its Line when that is valid, else looked up);
// nullptr when the paragraph has no lines.
TLine* LineOfPosition(const TDoc& doc, const TDocPos& pos);
void ComputeCaretPoint(TDoc& doc);
void UpdateCaretShape(TDoc& doc);
void InvertCaret(TDoc& doc);
void CreateCaret(TDoc& doc);
void PlaceCaret(TDoc& doc);
// Makes the position the caret: selection modes, break marks backed off, formats, caret
// shape and point, scrolling, the system caret, the word being typed, the remembered cell.
void SetCaretPosition(TDoc& doc, TDocPos pos, uint32_t flags);
// Cells continuing a vertical merge skipped, the offset clamped, located and set.
void MoveCaretTo(TDoc& doc, int32_t par, int32_t offset, uint32_t flags, int32_t line);
bool InMouseDragState(const TDoc& doc);
// The slanted caret's bitmap: the shared one, or layout's own before the shared resources
// exist.
class TCaretBitmap;
TCaretBitmap* CaretBitmap();
bool InCancelableMouseMode(const TDoc& doc);

}  // namespace qv
