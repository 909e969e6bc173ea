// The table-selection queries of the paste engine. The kinds a copy records are the command
// manager's TCopiedTableSelection (foundation/ICommandManager.h).
#pragma once

#include <cstdint>
#include <vector>

#include "document/model/Document.h"
#include "foundation/ICommandManager.h"

namespace qv {

// The table-selection kind of the document's selection (0 none or cells, 1 a block of cells,
// 2 whole rows, 3 the whole table).
uint8_t SelectionTableKind(TDoc& doc);
// The first paragraph of each selected cell.
std::vector<int32_t> SelectedCellStarts(TDoc& doc);

}  // namespace qv
