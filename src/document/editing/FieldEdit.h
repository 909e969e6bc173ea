// Mark steps of the field index and the bracket that keeps field and bookmark marks sensible
// while a range of text is replaced.
#pragma once

#include <cstdint>

#include "document/model/Document.h"

namespace qv {

// One undo step that inserts (present false) or removes (present true) one mark of the
// entry at a position; slot 0 puts a start mark in front of the marks already there,
// 0x7FFFFFFF behind them.
void RecordFieldMarkStep(TDoc& doc, TField* field, int32_t par, int32_t slot, bool present,
                         bool endMark, int32_t offset);
// One undo step that inserts both marks and adds the entry to the field list.
void InsertFieldMarks(TDoc& doc, TField* field, int32_t startPar, int32_t startOffset,
                      int32_t endPar, int32_t endOffset);
// The same for an empty entry at one position: both marks side by side behind the marks
// already there, so that it neither encloses nor crosses another entry (entries marked at
// one place stay siblings, in the order they were made).
void InsertEmptyFieldMarks(TDoc& doc, TField* field, const TDocPos& at);
// One undo step that removes both marks of the entry and the entry itself (the text between
// them stays); caret and selection of the post-actions are left as they are. Outside an
// operation the step is not kept and the entry is freed at once.
void RemoveField(TDoc& doc, TField* field);
// Takes a hyperlink's marks out (RemoveField); its text takes the underline kind and colour
// of its surroundings: of the character in front of it, else of the one behind it, else of
// its paragraph style. The post-actions' selection is reset.
void DeactivateHyperlink(TDoc& doc, TField* field);
// Always in pairs around one replacement (mode 0 a replacement of start..end, mode 1 an
// insertion at one point).
void BeginFieldEdit(TDoc& doc, const TDocPos& start, const TDocPos& end, int32_t mode);
void EndFieldEdit(TDoc& doc, const TDocPos& a, const TDocPos& b);

}  // namespace qv
