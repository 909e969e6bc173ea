// Page arrangement: the laid-out pages placed in the window's document space, side by side
// in rows in Print Layout, one under the other without gaps in the draft views, trimmed to
// their content when white space is hidden; the document's scrollable extent, the scroll
// bars, scrolling, the zoom modes, and releasing and resetting the page boxes.
//
// Pixels throughout: 10 between and around pages (5 before the first and 2 between pages
// when white space is hidden), 100 twips kept above and below a trimmed page's content.
#pragma once

#include <cstdint>

#include "document/model/Document.h"

namespace qv {

inline constexpr int32_t kPageGap = 10;
inline constexpr int32_t kTrimMarginTwips = 100;

// Places every page (nothing while the document has no window, flag 64).
void ArrangePages(TDoc& doc);
// Stores the zoom mode (0 .. 4) and applies its zoom when that or the mode changed.
void SetZoomMode(TDoc& doc, uint8_t mode);
// Scroll the window to the position: a move of 17/20 of the view or more repaints it all,
// a smaller one moves the window's pixels and paints the uncovered strip.
void ScrollVertTo(TDoc& doc, int32_t y);
void ScrollHorzTo(TDoc& doc, int32_t x);
// Section pixel metrics and page maxima again, pages released, pagination incomplete.
void ResetLayout(TDoc& doc);
// Every page back to its pool, last first; the page list empties.
void ReleasePages(TDoc& doc);

}  // namespace qv
