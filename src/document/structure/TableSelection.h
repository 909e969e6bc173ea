// The selection seen in table terms: the cells it touches, the block of whole cells that
// spans columns, and the kind of table selection (whole columns, whole rows, the whole table)
// that commands and copies carry. None of these reads laid-out boxes.
#pragma once

#include <cstdint>
#include <vector>

#include "document/model/Document.h"

namespace qv {

// Kinds of table selection.
enum TTableSelectionKind : uint8_t {
  tskNone = 0,
  tskColumns = 1,  // exactly the cells of one or more columns over all rows
  tskRows = 2,     // whole rows, not all of the table's rows
  tskTable = 3,    // the whole table
};

// The first paragraph of every cell that the selection (split by rows) touches, each once,
// in document order; without a selection, the caret's cell.
std::vector<int32_t> GetSelectedCellStarts(TDoc& doc);

// From the fragment pool: the selected block of whole cells, extended down through vertical
// merges, when it spans at least two columns and has the same column boundaries in every
// row; else the bare caret range. table: the table's range.
TCompoundFragment* GetSelectedColumnBlock(TDoc& doc, const TDocRange& table);

// The kind of the selection (or of the caret's position without one).
uint8_t GetTableSelectionKind(TDoc& doc);

}  // namespace qv
