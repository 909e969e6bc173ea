// Pagination: the document's laid-out paragraphs become its list of pages (TDoc::Pages).
// Each page gets its header and footer boxes, then one section area after another with the
// section's columns, the body text, footnotes and endnotes; the columns of a section that
// ends on the page are balanced. In the draft views a page is a slice of DraftPageHeight
// twips without headers, footers or columns; a slice that takes more than 25 ms to fill makes
// the later ones 15840 twips shorter, never below 15840.
//
// Pagination is incremental: pages before the first one asked for stay, later ones go back
// to the pool and are made again. Flag 23 tells that the pages reach the end of the text.
#pragma once

#include <cstdint>

#include "document/layout/Boxes.h"

namespace qv {

// Header/footer variants: indexes into a section's header/footer slots.
enum THeaderFooterVariant : int32_t {
  hfEvenHeader = 0,
  hfHeader = 1,
  hfEvenFooter = 2,
  hfFooter = 3,
  hfFirstHeader = 4,
  hfFirstFooter = 5,
};

inline constexpr int32_t kDraftSliceStep = 15840;  // twips a slow draft slice gives up
inline constexpr uint32_t kDraftSliceBudgetMs = 25;
inline constexpr int32_t kColumnExtraBottom = 48;  // twips a column's last flow box may overhang
inline constexpr int32_t kNoteSeparatorHeight = 270;

// The laid-out pages.
inline int32_t LaidOutPages(const TDoc& doc) {
  return doc.Pages.Count();
}
inline TPage* PageAt(const TDoc& doc, int32_t i) {
  return static_cast<TPage*>(doc.Pages.Get(i));
}

// Makes pages from index first on until the page count exceeds last or the text ends.
void Paginate(TDoc& doc, int32_t first, int32_t last);
// Paginate to the end unless pagination is complete.
void PaginateAll(TDoc& doc);
// Paginates until the paragraph is laid out (or the text ends); a table paragraph's rows get
// their RowIndex and ParRange.
void EnsureParagraphPaginated(TDoc& doc, int32_t par);
// Re-breaks one paragraph after an edit: in place when it keeps its line count and line
// heights (the post-actions then repaint only the paragraph), else its lines are dropped and
// repagination is noted.
void RebreakParagraph(TDoc& doc, int32_t par);
// Drops the lines of every paragraph (rebuilt on demand).
void ClearAllLines(TDoc& doc);
// The same from the last paragraph, ignoring errors paragraph by paragraph, then deletes the
// pages instead of pooling them (teardown).
void ClearAllLinesSafe(TDoc& doc);
// RenumberParagraphs (document/editing/TextSteps.h) stores the paragraph indexes.

// The paragraph has lines and its last line is placed and ends it.
bool IsParagraphDone(const TDoc& doc, int32_t par);
// The main text's last paragraph is done and the last page has no pending notes.
bool PaginationFinished(const TDoc& doc);

// Visible pages from the arrangement's row tops and the scroll position.
int32_t FirstVisiblePage(const TDoc& doc);
int32_t LastVisiblePage(const TDoc& doc);
// The visible page nearest the window; -1 without pages.
int32_t PageNearestWindow(TDoc& doc);
// The page's pixel rectangle; beyond the laid-out pages the placeholder slot at min(index,
// the last one); empty when there is none.
void GetPageRect(const TDoc& doc, int32_t page, TRect& out);

// The steps, open for the tests.
// The header/footer field of the variant for the section, inherited from earlier sections
// when the section has none; nullptr when no section up to the first has one.
TField* InheritedHeaderFooter(TDoc& doc, TSection* section, int32_t variant);
// Builds the page's header and footer boxes for the section in force where the page starts.
void BuildPageHeaderFooter(TPage* page, TSection* section);
void BuildHeaderFooterBox(TPage* page, TSection* section, int32_t variant);
// Fills the next section area of the page; true when the section ended within it (the next
// section area follows on the same page).
bool FillPageStep(TPage* page);
bool FillSectionArea(TPage* page, TBox*& area, int32_t maxHeight, TSection*& section);
// Lays the page's pending note texts (kind 1 footnotes, 2 endnotes) into the column.
uint8_t LayoutPendingNotes(TBox* column, uint8_t kind);
// Adds the endnote texts of the section's references to the page's pending endnotes when the
// section places its endnotes at its end, with those of the sections just before it that keep
// theirs out (nothing for a section that keeps them out itself, unless it ends the main text).
void CollectSectionEndnotes(TPage* page, TSection* section);

// Updates the page-dependent fields of a header or footer for one page; installed by the
// field evaluation (nothing until then).
using TUpdatePageFields = void (*)(TDoc& doc, TField* headerFooter, int32_t pageIndex);
TUpdatePageFields SetUpdatePageFieldsHook(TUpdatePageFields hook);
TUpdatePageFields UpdatePageFieldsHook();

}  // namespace qv
