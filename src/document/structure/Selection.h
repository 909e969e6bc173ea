// The selection model: setting and extending a document's selection, the rules that keep
// its ranges consistent with table cells, rows and tables, the queries commands ask before
// they run, the ranges of the stories, and repainting a selection change with the least
// work.
//
// No selection is the single empty range (0,0)..(0,0); otherwise the selection is sorted,
// non-overlapping and made of non-empty ranges.
#pragma once

#include <cstdint>
#include <vector>

#include "document/model/Document.h"

namespace qv {

// Flags of SetSelection.
enum TSetSelectionFlag : uint32_t {
  ssNoCommandRefresh = 1,  // the main window's command state is not refreshed
  ssNoOldRepaint = 2,      // the previous selection counts as empty for repainting
  ssAdd = 4,               // (without 2) the range is added to the saved selection
  ssKeepFormats = 8,       // the current formats are not recomputed; old counts as empty
};

// ---- Setting ----
void SetSelection(TDoc& doc, int32_t startPar, int32_t startOffset, int32_t endPar,
                  int32_t endOffset, uint32_t flags);
// With a selection, SetSelection (0,0)..(0,0) with the flags; the caret stays.
void CollapseSelection(TDoc& doc, uint32_t flags);
// The current story range, flags 0.
void SelectAll(TDoc& doc);
// Selects what the selection leaves uncovered in the current story.
void InvertSelection(TDoc& doc);
// Replaces the fragment by the parts of the range it does not cover.
void SetSelectionToComplement(TDoc& doc, TCompoundFragment& fragment, const TDocRange& range);
// An anchor strictly inside a range moves to the nearer end (the start on a tie); one in no
// range becomes the first range's start.
void KeepAnchorInsideSelection(TDoc& doc);
// The anchor becomes the first range's start and the caret moves there.
void MoveCaretToSelectionStart(TDoc& doc);
// Copies the selection into the saved selection, every range cut at the table cells it
// runs through after its first paragraph.
void SaveSelectionForAdding(TDoc& doc);
// Exchanges the selection with the second selection and the two highlight regions.
void SwapSelectionBuffers(TDoc& doc);
// Adjusts the selection to the table rules, then normalises it.
void AdjustSelectionToTables(TDoc& doc);
void NormalizeSelectionFragment(TDoc& doc, TCompoundFragment& fragment);
// Equal after both are normalised (on copies).
bool FragmentsEquivalent(TDoc& doc, const TCompoundFragment& a, const TCompoundFragment& b);
// Clamps the offsets, orders the ends and moves them off paragraph boundaries.
void OrderAndClampRange(const TDoc& doc, TDocRange& range);

// ---- Queries ----
bool InSelection(const TDoc& doc, const TDocPos& pos);
bool HasSingleSelection(const TDoc& doc);
bool SelectionIsOneRange(TDoc& doc);
bool SelectionWithinOneTable(TDoc& doc);
bool FragmentIsCellBlock(TDoc& doc, const TCompoundFragment& fragment);
bool SelectionCoversNoCell(TDoc& doc);
// Some paragraph of the ranges has a heading style (style id 1 to 9). A bare caret asks
// about the caret's paragraph.
bool FragmentHasHeadings(TDoc& doc, const TCompoundFragment& fragment);
bool SelectionHasHeadings(TDoc& doc);
bool IsAtRowEndOrPartialCells(TDoc& doc);
bool RangeIsSingleObject(const TDoc& doc, const TDocRange& range);
bool IsObjectSelected(const TDoc& doc);
TDocObject* ObjectAt(const TDoc& doc, const TDocPos& pos);
// Story of the caret, or of the selected ranges' starts; 255 when they differ.
int32_t SelectionStory(const TDoc& doc);
bool SelectionInNotes(const TDoc& doc);
bool RangeCrossesTable(const TDoc& doc, const TDocRange& range);
bool RangeIsWholeWords(const TDoc& doc, const TDocRange& range);
bool FragmentIsWholeWords(const TDoc& doc, const TCompoundFragment& fragment);
// Some position code of the range is below 32.
bool RangeContainsControlCodes(const TDoc& doc, const TDocRange& range);
// The range holds the last position of a paragraph that ends with code 4 or 5.
bool RangeContainsCellMark(const TDoc& doc, const TDocRange& range);

// Note-text entries of a note story, in order.
void ListNoteFields(TDoc& doc, std::vector<TField*>& list, int32_t story);
// The position is the last of a note text.
bool IsNoteTextEndAt(TDoc& doc, const TDocPos& pos);
// The range, or a range of the selection, starting or ending in a note story intersects the
// last position of a note text.
bool RangeTouchesNoteEnd(TDoc& doc, const TDocRange& range);
bool SelectionTouchesNoteEnd(TDoc& doc);
// A field index entry spanning paragraphs intersects the range and the range starts at or
// before its first paragraph or reaches its last.
bool RangeIntersectsField(TDoc& doc, const TDocRange& range);
// Locked regions are shown (there are some, not in a preview and not in print preview).
bool ShowsLockedRegions(TDoc& doc);

// ---- Ranges of stories ----
TDocRange GetWholeDocumentRange(const TDoc& doc);
TDocRange GetMainTextRange(const TDoc& doc);
TDocRange GetHeaderFooterRange(const TDoc& doc);
// Edited header/footer, else one range per non-empty story 0 to 2 appended.
void GetStoriesFragment(const TDoc& doc, TCompoundFragment& fragment);
// From the fragment pool: a copy of the selection, or the empty range at offset 0 of the
// caret's paragraph.
TCompoundFragment* GetSelectedParagraphs(const TDoc& doc);
int32_t SelectionFirstParagraph(const TDoc& doc);

// Flags of ObjectsInSelection.
enum TObjectKindFlag : uint32_t {
  okObjects = 1,  // pictures and OLE objects that are not horizontal rules
  okRules = 2,    // horizontal rules
};
// Number of objects of the kinds in the selected text; each found gets its paragraph noted
// (TDocObject::ParIndex) and is added to the list, and a one-position range for it to the
// fragment (either may be nullptr).
int32_t ObjectsInSelection(const TDoc& doc, std::vector<TDocObject*>* list,
                           TCompoundFragment* fragment, uint32_t flags);

// ---- Visibility ----
// After paginating the whole document, no selected range (the caret, when nothing is
// selected) lies on a visible page. False without a layout.
bool SelectionOffScreen(TDoc& doc);
// Scrolls so that the selection shows: down by 90 % of the window when a visible range runs
// off the visible pages, else to the start of the range that lies above the view or below
// it. The caret stays where it was.
void MakeSelectionVisible(TDoc& doc);

// ---- Repainting ----
void RepaintFragment(TDoc& doc, const TCompoundFragment& fragment);
void RepaintRange(TDoc& doc, const TDocRange& range);
// Repaints the symmetric difference of the range and the current selection's bounds.
void RepaintSelectionChange(TDoc& doc, const TDocRange& previous);

}  // namespace qv
