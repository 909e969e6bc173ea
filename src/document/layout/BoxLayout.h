// Box layout: pours a range of the document into a box until the range ends or the box is
// full. Runs of plain paragraphs go into paragraph-flow boxes line by line with paragraph
// spacing, page breaks before, keep-with-next chains, keep-together and widow control.
//
// The range is advanced in place: on return its start is the first position not laid out.
// Tentative placements are taken back through the page's saved layout states; every state a
// call saves is dropped before it returns.
#pragma once

#include <cstdint>

#include "document/layout/Boxes.h"

namespace qv {

// Result flags of LayoutRangeIntoBox and LayoutParagraphsIntoBox.
enum TLayoutResult : uint8_t {
  lrNothingPlaced = 0x01,
  lrFinished = 0x02,
  lrNotFinished = 0x04,  // the box is full
  lrPageEnd = 0x08,      // page break, page break before, a fitted object, notes that did not fit
  lrColumnBreak = 0x10,
  lrSectionBreak = 0x20,
};
inline constexpr uint8_t kBreakResults = lrPageEnd | lrColumnBreak | lrSectionBreak;

// The automatic paragraph spacing (-20) where it applies.
inline constexpr int32_t kAutoSpacing = -20;
inline constexpr int32_t kAutoSpacingTwips = 280;

uint8_t LayoutRangeIntoBox(TBox* box, TDocRange& range);
// Lays a header or footer text into its page box afresh: the box's earlier lines released, the
// range laid in, the lines aligned to the box's top (header) or bottom (footer).
void LayoutHeaderFooterBox(TBox* box, TDocRange& range, bool footer);
// Lays out the rest of the range's start paragraph (the range ends at or before its end).
uint8_t LayoutParagraphsIntoBox(TBox* box, TDocRange& range);
// Twips for the paragraph's lines in the box by the view mode.
int32_t AvailableWidth(TBox* box, int32_t par);
// The paragraph keeps with the next one (see BoxLayout.cpp for tables).
bool KeepsWithNext(TDoc& doc, int32_t par);
// Both are valid paragraphs, a belongs to a list and b to the same list.
bool ParagraphsShareList(const TDoc& doc, int32_t a, int32_t b);
// The lines are built and the last one has been placed in a layout box.
bool IsPlaced(const TPar& par);
// From the line's first position (with the tags without a position right before it), every
// automatically numbered note reference takes the next footnote or endnote number in its
// section's number format; a note text whose number changed is marked for layout again. The
// running numbers advance per reference. True when a shown number changed.
bool RenumberNoteReferences(TPar& par, int32_t lineIndex, int32_t& footnote, int32_t& endnote);
// In a note text paragraph of an automatically numbered reference, every note number mark
// that starts in it takes the reference's number text. True when one changed.
bool SyncNoteNumberMarks(TPar& par);
// The box is the last content of its column: walking up to the column, each box is its
// parent's last child.
bool IsLastOnPage(const TBox* box);

}  // namespace qv
