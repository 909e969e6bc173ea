/*
 * Forwards both queries unchanged to the table-selection functions of the document structure code.
 */
#include "document/editing/PasteTables.h"

#include "document/structure/TableSelection.h"

namespace qv {

uint8_t SelectionTableKind(TDoc& doc) { return GetTableSelectionKind(doc); }

std::vector<int32_t> SelectedCellStarts(TDoc& doc) { return GetSelectedCellStarts(doc); }

}  // namespace qv
