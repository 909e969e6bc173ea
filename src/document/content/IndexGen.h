// Index generation: the document's index-entry fields (XE) become an index inside an INDEX
// field, made as one insertion at the caret that replaces an index already there.
//
// An entry text names its levels separated by ":" ("fruit:apple"). Entries with the same
// text form one group; a group shows its page references (merged, ranges joined by "-") and
// its cross-references, sorted. The layout is indented (one paragraph per new level, styles
// "Index 1" to "Index 9") or run-in (one "Index 1" paragraph per main entry), with optional
// letter headings ("Index Heading") and an optional section of its own with columns.
//
// Generated texts carry formatting marks: a tab followed by a digit switches the run format
// ("\t0" bold on, "\t1" bold back to the style's value, "\t2" italic on, "\t3" italic back,
// "\t4" dark red 0xC0, "\t5" and above colour back). The page separator of right-aligned
// page numbers is written as a real tab, never through a text.
//
// Pages come from pagination: the action entry locates every entry before the worker runs
// (TField::EntryPage) and, after it, regenerates the index in the same undo step while the
// inserted index moved an entry to another page (at most kMaxIndexRounds rounds in all).
#pragma once

#include <cstdint>
#include <string>

#include "document/model/Document.h"

namespace qv {

// Action kinds of this unit:
//   80 generate index      const std::u16string instruction (the INDEX field's)
//   81 lock/unlock         const std::vector<TField*> locked entries to remove, or nil
inline constexpr uint8_t kGenerateIndexAction = 80;
inline constexpr uint8_t kLockSelectionAction = 81;

// Rounds of one index generation (the first one and the regenerations that follow it).
inline constexpr int32_t kMaxIndexRounds = 16;

// Built-in style ids of the index.
inline constexpr int32_t kIndex1StyleId = 10;
inline constexpr int32_t kIndexHeadingStyleId = 33;

// Worker of action 80 over the entries of doc.IndexEntries (BuildIndexEntryList), each
// located on TField::EntryPage (an entry not yet located is located here). True when an
// index was inserted.
bool GenerateIndex(TDoc& doc, const std::u16string& instruction);

// Paginates completely, rebuilds the index-entry list and stores each entry's page in
// EntryPage.
void LocateIndexEntries(TDoc& doc);

// The text of a page reference (page index, 0-based) in the numbering of the section that
// starts the page, with the formatting marks for italic ("\t2" .. "\t3", inside) and bold
// ("\t0" .. "\t1", outside).
std::u16string IndexPageNumberText(TDoc& doc, int32_t page, bool bold, bool italic);

// The letter heading of an entry text: its first character in upper case, reduced to its
// base letter ("\u00C9t\u00E9" and "ete" both give "E"); 0 for an empty text.
char16_t IndexHeadingLetter(const std::u16string& text);

// Registers the workers of kinds 80 (with the regeneration follow-up) and 81.
void RegisterIndexWorkers();

}  // namespace qv
