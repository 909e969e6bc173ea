// List numbering: the number texts of the level number formats, the sample label texts of
// the list dialogs, and the renumbering pass that gives every list paragraph its number and
// its label paragraph.
//
// A list paragraph (paragraph attributes 17 and 18) shows a label: a small paragraph of its
// own (TPar::LabelPar, flagged pfListLabel, never in the document's paragraph list) that
// holds attribute tags, the label's characters as UTF-16 tags (or one picture tag for a
// picture bullet) and the separator (a tab, a space or nothing), without a terminator. It
// is laid out into one line of unbounded width and painted in front of the paragraph's
// first line. Numbers and labels are derived data: only the renumbering pass writes them.
#pragma once

#include <cstdint>
#include <string>

#include "document/model/Document.h"
#include "foundation/StringLists.h"

namespace qv {

// The number text of a level number format (0 decimal, 1 and 2 Roman numerals, 3 and 4
// letters, 5 ordinal with suffix, 6 cardinal and 7 ordinal in words, 22 decimal with a
// leading zero up to 9; bullets, 255 and the rest give ""). Codes 5 to 7 use the absolute
// value and the language in force at the end of the paragraph.
std::u16string FormatListNumber(TDoc& doc, int32_t par, int32_t number, int32_t format);

// A sample label of the level (level 0 of a simple list, whose sample shows its start value
// plus the level): the level text with each placeholder replaced by a number. Each number
// text is also added to numbers (when given) with its placeholder's level as the object.
std::u16string GetListLevelText(TDoc& doc, const TAutoList& list, int32_t level, TWideStringList* numbers);

// Numbers every list paragraph of the document and rebuilds the labels that changed; empties
// the labels of paragraphs that left their lists; clears the lists-need-renumbering flag.
void RenumberLists(TDoc& doc);

}  // namespace qv
