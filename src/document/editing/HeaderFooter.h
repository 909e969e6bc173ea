// Header and footer editing in place on a laid-out page.
//
// Headers and footers are paragraphs of the header/footer story, each enclosed in a
// header/footer entry (TField of entry type 5) that a section names in one of its six slots:
// 0 even-page header, 1 odd-page (or every-page) header, 2 even-page footer, 3 odd-page
// footer, 4 first-page header, 5 first-page footer. While one of them is edited the document
// keeps it in EditedHeaderFooter (a handle) with the page it is edited on, the caret from
// before in SavedCaret, and its paragraph range in EditedFirstPar..EditedLastPar; its page
// fields show that page's values, and the caret stays inside it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "document/editing/EditServices.h"
#include "document/model/Document.h"

namespace qv {

// Word field codes whose result depends on the page (PAGE 33, PAGEREF 37, NUMPAGES 26 ...).
bool IsPageDependentFieldCode(int32_t code);
inline constexpr int32_t kPageFieldCode = 33;
inline constexpr int32_t kPageRefFieldCode = 37;

// The slot is a header (0, 1, 4) or a footer (2, 3, 5).
inline bool IsHeaderSlot(int32_t slot) {
  return slot == 0 || slot == 1 || slot == 4;
}

// Enters the mode, or leaves it when already in it (pos.Par kMixed: the caret saved on
// entering comes back, else pos does). pageGiven: the caret moves to the page first.
void EditHeaderFooter(TDoc& doc, bool pageGiven, int32_t page, const TDocPos& pos);
// Makes the header/footer (nullptr: the header of the caret's page) the edited one on the
// page.
void ActivateHeaderFooter(TDoc& doc, TField* field, int32_t page);
// Brings the edited header or footer into view.
void ScrollToHeaderFooter(TDoc& doc);
// After repagination: ends the mode when the page is gone or no longer shows the edited
// header/footer, else refreshes its page fields and keeps the caret inside it.
void RefreshHeaderFooterEditing(TDoc& doc);
// The "Insert Page Numbers" command.
void InsertPageNumbers(TDoc& doc);
// Action kind 44: the edited header/footer stops or starts inheriting from the previous
// page-setup section.
void SameAsPrevious(TDoc& doc);
// The section that starts the page whose header or footer is edited (the caret's section
// when the layout cannot tell); what Same as Previous links to its predecessor.
TSection* EditedPageSection(TDoc& doc);

// Ends the mode without touching the text (the edited page's box emptied).
void EndHeaderFooterEditing(TDoc& doc);
// Brings EditedFirstPar/EditedLastPar up to date with the edited entry's range (-1 both
// outside the mode).
void UpdateEditedHeaderFooterRange(TDoc& doc);
// The post-actions' page while the mode lasts: with paginated, the edited page is
// clamped to the laid-out pages and the page's header or footer chosen by the caret; the
// page's header/footer is laid out again and the caret kept inside the edited range.
void KeepHeaderFooterAfterEdit(TDoc& doc, bool paginated);

// The header/footer slots of a section as an array of handles.
std::array<uint32_t, kHeaderFooterSlots> SectionHeaderFooters(const TSection& section);
// A one-paragraph header/footer text: field start, the paragraph's own tags, a paragraph
// mark, field end, byte 29 (sizeTag > 0: a size tag of that many half-points first).
void AppendEmptyHeaderFooterText(TMemory& text, TField* field, int32_t sizeTag,
                                 const TParFormat* format);
// Inserts encoded text of whole paragraphs at the start of a story, also when the story and
// those after it are empty (the paragraphs are then appended); the insertion flags go to
// InsertEncodedText.
void InsertAtStoryStart(TDoc& doc, int32_t story, const TMemory& text, int32_t parEnds,
                        uint16_t insertFlags);
// Inserts encoded text of whole paragraphs at the start of the header/footer story (with
// flag 86 pushed), also when the story and those after it are empty.
void InsertAtHeaderFooterStart(TDoc& doc, const TMemory& text, int32_t parEnds);
// "Header" and "Footer" when missing (ImportMissingBuiltInStyles, with their tab stops), then
// any other of those ids the document lacks (ImportBuiltInStyle); the document's style index
// of each id afterwards (-1 none).
std::vector<int32_t> EnsureBuiltinStyles(TDoc& doc, const std::vector<int32_t>& ids);

}  // namespace qv
