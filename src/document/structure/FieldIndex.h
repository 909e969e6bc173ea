// The field index of a document and the look-ups built on it: entries by position, by range,
// innermost at a point, within a multi-range fragment, the index-entry list, the entries that
// touch the selection, and the target of a note reference field.
//
// The index lives in the document (TDoc::FieldEntries and the lists beside it) and is
// rebuilt lazily from the field tags when flag 91 is set. A rebuild covers the whole
// document when ScanFirstParagraph is kMixed; otherwise it only refreshes the positions of
// the marks in ScanFirstParagraph .. ScanLastParagraph (kNone = the last paragraph), which
// is all an edit needs that moved text without adding or removing marks.
//
// Edit steps that add or remove marks or paragraphs report the paragraphs they changed
// (NoteFieldIndexEdit). While the reports accumulate, ScanFirstParagraph .. ScanLastParagraph
// hold their window, and the next update rescans only the window (with any range a caller
// added), moves the entries behind it and splices the lists; the result is the same as a
// full rebuild, which it falls back on whenever the window's marks do not fit what is around
// it (damaged or repeated marks).
#pragma once

#include <bitset>
#include <cstdint>

#include "document/model/Document.h"

namespace qv {

// A set of Word field codes 0 to 95.
using TFieldCodeSet = std::bitset<96>;

// "Any" entry kind or field code in the look-ups; any kind leaves out bookmarks, note texts,
// header/footer texts and locked regions.
inline constexpr int32_t kAnyField = 255;

// Calls fn(field, endMark, counter) for each field mark of the paragraph's encoded text from
// byte offset off up to limit, counter being the mark's character position (counted on from the
// counter given); a tag cut off by the end of the text ends the walk. Stops and answers false
// as soon as fn answers false.
template <class Fn>
bool ForEachFieldMark(const TPar& par, int32_t off, int32_t limit, int32_t counter, Fn&& fn) {
  const uint8_t* d = par.Text.Data();
  while (off < limit) {
    if (d[off] != 0) {
      const int32_t run = TextRunLength(d + off, limit - off);
      counter += run;
      off += run;
      continue;
    }
    if (off + kTagSize > par.Text.Count()) break;
    const uint8_t code = d[off + 1];
    const uint32_t value = TagValue(d + off);
    off += kTagSize;
    if (code >= tcSpecial && code <= tcObject) {
      ++counter;
      continue;
    }
    if (code != tcFieldStart && code != tcFieldEnd) continue;
    TField* field = HandleTo<TField>(value);
    if (field && !fn(field, code == tcFieldEnd, counter)) return false;
  }
  return true;
}

// Brings positions and lists up to date when flag 91 is set; else nothing.
void UpdateFieldIndex(TDoc& doc);

// Notes of a load. A reader that begins the notes tells the index every paragraph it writes a
// field mark into (with the number of marks it wrote there; negative for marks it took out
// again) and every paragraph it moves marks into from another (0 marks). The next whole read
// of the index then visits only the noted paragraphs that are still the document's, instead of
// every paragraph's text, and reads the whole text after all when the marks it finds there are
// not as many as the notes count (a mark that went somewhere the reader did not note). The
// notes end with that read, with any other update or reported edit, and with the load.
// Begins the notes when no paragraph of the document may hold a field mark yet.
void BeginFieldMarkNotes(TDoc& doc);
// Notes the paragraph (nothing when no notes are kept).
void NoteFieldMarks(TDoc& doc, const TPar& par, int32_t written);
// The field marks (field start and end tags) in the paragraph's text.
int32_t CountFieldMarks(const TPar& par);
// Drops the notes.
void EndFieldMarkNotes(TDoc& doc);
// An edit step changed paragraphs first .. oldLast into first .. newLast (the paragraphs
// behind moved by newLast - oldLast): marks the index stale, for a rescan of the edited window
// or, when a full rebuild is due already, for that.
void NoteFieldIndexEdit(TDoc& doc, int32_t first, int32_t oldLast, int32_t newLast);
// Makes IndexEntries valid: the XE fields, sorted while the option "XESort" is 0.
void BuildIndexEntryList(TDoc& doc);
// The order of the index-entry list: instructions in the comparison locale (string sort),
// equal ones by Start.
int32_t CompareIndexEntries(TDoc& doc, const TList& list, int32_t a, int32_t b);
// The entry's current range.
void GetFieldRange(TDoc& doc, const TField& field, TDocRange& range);
// The entry's range widened to its paragraphs whole (a header/footer text); false when the range
// is not a sound paragraph range of the document.
bool GetFieldParagraphs(TDoc& doc, const TField& field, TDocRange& range);
// Fills the list with candidates for the range: every entry that overlaps or touches it, and
// maybe more (callers filter).
void GetFieldsInRange(TDoc& doc, const TDocRange& range, TList& list);
// The innermost entry of the kind and code (kAnyField: any) whose range holds the position
// (start <= p < end; with flag 98 also p == end), its code not excluded; nullptr when none.
// range (when given) receives its range.
TField* FindInnermostField(TDoc& doc, const TDocPos& pos, TDocRange* range,
                           const TFieldCodeSet& excluded, int32_t code, int32_t kind);
// Appends (without duplicates) every entry of the kind and code whose range intersects one of
// the fragment's ranges.
void CollectFieldsInFragment(TDoc& doc, const TCompoundFragment& fragment, int32_t kind,
                             TList& list, int32_t code);
// Some field of the codes lies wholly in the header/footer story.
bool PageStoryHasFields(TDoc& doc, const TFieldCodeSet& codes);
// Fills the selection lists (SelCodeFields for the code, hyperlinks, notes, TOC and INDEX
// fields) from the selection, or from the caret when nothing is selected; sets flag 96.
void CollectSelectionFields(TDoc& doc, int32_t code);
// The name is a bookmark of the document (binary search in SortedBookmarkNames) or an item
// of extra (may be nullptr). The index is brought up to date first, except while the
// document is being loaded (flag 52), when readers keep the names themselves.
bool BookmarkExists(TDoc& doc, const std::string& name, const TStrings* extra);
// The note reference a NOTEREF field points at through its bookmark, or nullptr.
TField* FindNoteRefTarget(const TField& field, TDoc& doc);

}  // namespace qv
