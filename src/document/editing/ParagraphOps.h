// Commands that rework whole paragraphs of the selection, each one action of the entry:
// joining paragraphs and lines (kind 19), splitting paragraphs at their displayed line
// starts (kind 20), sorting paragraphs (kind 21, which then offers to select paragraphs
// with identical text) and moving paragraphs up or down (kind 22).
//
// A blank paragraph is one whose positions before its terminator are all blanks (space,
// no-break space, the special spaces) or that has none. Joining keeps blank paragraphs and
// double line breaks as separators and removes single paragraph marks and line breaks,
// smart spacing putting one space between the joined words.
#pragma once

#include <cstdint>
#include <vector>

#include "document/model/Document.h"

namespace qv {

// The paragraph has no positions before its terminator other than blanks.
bool IsBlankParagraph(const TDoc& doc, int32_t par);

// Joins the lines and paragraphs first..last (the lines selected inside one paragraph
// become a paragraph of their own). A single paragraph with nothing to join shows why.
// A range outside the document raises Exception before anything changes.
void JoinParagraphs(TDoc& doc, int32_t first, int32_t last);

// Puts a paragraph mark at every displayed line start but the first of the paragraphs
// first..last (the lines come from the document window).
void SplitParagraphs(TDoc& doc, int32_t first, int32_t last);

// Sorts the paragraphs first..last by their text (the system locale's comparison of their
// position codes, reversed when descending; equal texts keep their order). A cell's
// paragraphs are sorted within their cell, a row end stays where it is and ordinary
// paragraphs are sorted up to the next table. True when any group was sorted.
bool SortParagraphs(TDoc& doc, int32_t first, int32_t last, bool descending);

// The paragraphs from first + 1 to last whose position codes equal those of the paragraph
// before them (what the sort's duplicate question offers to select).
std::vector<int32_t> DuplicateParagraphs(const TDoc& doc, int32_t first, int32_t last);

// Moves the selected paragraphs (in a table: the selected rows; without a selection the
// caret's paragraph or row) one paragraph or row up (direction below 0) or down. Refuses
// notes and multiple selections with a message and records nothing.
void MoveParagraphs(TDoc& doc, int32_t direction);

// Installs the workers of action kinds 19 to 22 (kind 21 with its duplicate question).
void RegisterParagraphWorkers();

}  // namespace qv
