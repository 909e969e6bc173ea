// Bookmarks, index-entry fields and the link history.
//
// A bookmark is an entry of kind 1 whose instruction is its name (8-bit text when names are
// compared; name lists compare without case). Bookmarks are named, added and removed as
// undoable actions, gone to, and stepped through with wrap-around. Index entries are empty
// XE fields put at the selection or at every whole-word occurrence of given texts.
//
// The link history of a document holds the links and references that were followed, as
// field handles: an entry an undo freed (or one no longer in the field index) looks up as
// none and is stepped over by back and forward; nothing keeps a field alive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/model/Document.h"

namespace qv {

// Action kinds of this unit.
inline constexpr uint8_t kAddBookmarkAction = 29;
inline constexpr uint8_t kRemoveBookmarkAction = 30;
inline constexpr uint8_t kInsertIndexEntryAction = 31;
inline constexpr uint8_t kMarkAllIndexEntriesAction = 32;

// Longest suggested name before a number is appended.
inline constexpr size_t kBookmarkNameLength = 40;

// A free bookmark name from the range's text (the sentence from the caret when the range is
// empty): never a leading digit, no trailing "_", no quotes or word delimiters, at most 40
// characters before a "_n" that makes it unique; "Bookmark_n" when nothing usable is left.
std::string SuggestBookmarkName(TDoc& doc, const TDocRange& range);

// Kind 29: a bookmark over every range of the selection (or an empty one at the caret); the
// first range takes the name, each further one the first free name + "_" + n from n = 2.
// The last entry made, or nullptr.
TField* AddBookmark(TDoc& doc, const std::string& name);
// Kind 30: removes the bookmark of that name (nothing when there is none).
bool RemoveBookmark(TDoc& doc, const std::string& name);

// Selects (select) or goes to the bookmark; a given history entry is pushed first. False
// when the name is no bookmark.
bool GoToBookmark(TDoc& doc, const std::string& name, bool select, TField* historyEntry);
// The bookmark before the selection (or caret), wrapping to the last; after it, wrapping to
// the first. False without bookmarks.
bool GoToPreviousBookmark(TDoc& doc);
bool GoToNextBookmark(TDoc& doc);

// The innermost field of the code at the caret (or at the selection's start when the caret
// lies outside the selection); range receives its range.
TField* FindFieldAtCaret(TDoc& doc, TDocRange* range, int32_t code);

// Kind 31: an empty XE field with the instruction at every selected range's start, beside
// (never around) the entries already there.
void InsertIndexEntry(TDoc& doc, const std::u16string& instruction);
// Kind 32: an XE field with instructions[i] at the first whole-word, case-sensitive
// occurrence of texts[i] in each paragraph of the main text and notes; a paragraph that has
// one already, or where the occurrence lies in an INDEX or TOC field, is skipped.
void MarkAllIndexEntries(TDoc& doc, const std::vector<std::u16string>& texts,
                         const std::vector<std::u16string>& instructions);

// The link history.
void PushLinkHistory(TDoc& doc, TField* entry);
// The entry at the index when it is still in the document; nullptr otherwise.
TField* LinkHistoryEntry(TDoc& doc, int32_t index);
bool CanGoBackInLinkHistory(TDoc& doc);
bool CanGoForwardInLinkHistory(TDoc& doc);
void GoBackInLinkHistory(TDoc& doc);
void GoForwardInLinkHistory(TDoc& doc);

// Puts the caret at the position (the layout places it) without touching the selection.
void PlaceCaret(TDoc& doc, const TDocPos& pos);

}  // namespace qv
