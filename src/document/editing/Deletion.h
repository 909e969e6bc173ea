// Deleting text: one range at a time, with the table, story-end, section, note and
// hyperlink rules that every deletion follows. DeleteFragment (TextInput.h) is the entry
// that the workers call; it hands each range to DeleteRangeWorker.
#pragma once

#include <cstdint>

#include "document/model/Document.h"

namespace qv {

// What one DeleteFragment call shares between its ranges.
struct TDeletionContext {
  TDoc& Doc;
  uint16_t Flags = 0;                 // deletion flags (TextInput.h), decided per range
  int32_t Deleted = 0;                // ranges deleted so far
  TCompoundFragment* Work = nullptr;  // collects the tables to normalise afterwards
};

// Deletes one range (start..end, end exclusive; an end paragraph equal to the paragraph
// count means the end of the last paragraph). Records its steps in the open operation.
// A range outside the document or with its ends reversed raises Exception.
void DeleteRangeWorker(const TDocRange& range, TDeletionContext& context);

// Installs the worker of action kind 16 ("delete text"): fragment or nil, start position,
// end position, 16-bit flags.
void RegisterDeletionWorkers();

}  // namespace qv
