// Footnotes and endnotes: inserting a note (action 59) and converting notes between the two
// kinds (action 60).
//
// A note is three entries: the reference mark in the main text (entry type 3, NoteText
// names the note text; Automatic when the mark is the automatic note number, position code
// 17), the note text in the footnote story (1) or the endnote story (2) (entry type 2,
// spanning the note's whole paragraphs, its end mark behind the last paragraph's terminator;
// IsEndnote; RefMark names the reference), and the number mark (entry type 4) around the
// mark that opens the note text. A custom mark is its own characters; with a mark font it
// sits inside a SYMBOL field in that font. The note texts of a story stand in the order of
// their references (SortNoteStories); their numbers are layout's business.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/model/Document.h"

namespace qv {

inline constexpr uint8_t kInsertNoteAction = 59;
inline constexpr uint8_t kConvertNotesAction = 60;

// Note kinds of an insert request.
enum : uint8_t {
  nkFootnote = 1,
  nkEndnote = 2,
};

// What the note dialog asks for.
struct TInsertNoteRequest {
  std::u16string CustomMark;  // empty: the automatic number
  std::string MarkFontName;   // 8-bit; empty: no symbol font
  uint32_t MarkLocale = 0;    // locale of the custom mark's characters
  uint8_t NoteKind = nkFootnote;
};

// Action 59: a note at the start of the selection's first range (deleted first) or at the
// caret, in the main text only (elsewhere nothing happens and false is returned). The kind's
// style ("Footnote Text", "Endnote Text") is imported when missing. The caret ends in the
// note text behind the mark and its blank. A custom mark holding a control character raises
// Exception before anything changes.
bool InsertNote(TDoc& doc, const TInsertNoteRequest& request);

// Action 60: each listed note text (entries that are not note texts of this document, or
// listed twice, are passed over) moves to the start of the other note story with the other
// kind's style, last listed first; then one step flips their kinds, the stories are put in
// reference order and the caret goes to the start of the first listed note. False when no
// note was converted.
bool ConvertNotes(TDoc& doc, const std::vector<TField*>& notes);

// Installs the workers of action kinds 59 (const TInsertNoteRequest) and 60
// (const std::vector<TField*>: the note-text entries to convert).
void RegisterNoteWorkers();

}  // namespace qv
