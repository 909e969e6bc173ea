// The table-selection queries of the paste engine, kept apart from the command manager's
// header (both name the kinds of a table selection).
#pragma once

#include <cstdint>
#include <vector>

#include "document/model/Document.h"

namespace qv {

// Kinds of a table selection as copies record them.
inline constexpr uint8_t kCopiedCellBlock = 1;
inline constexpr uint8_t kCopiedRows = 2;
inline constexpr uint8_t kCopiedTable = 3;
inline constexpr uint8_t kCopiedNoTable = 255;

// The table-selection kind of the document's selection (0 none or cells, 1 a block of cells,
// 2 whole rows, 3 the whole table).
uint8_t SelectionTableKind(TDoc& doc);
// The first paragraph of each selected cell.
std::vector<int32_t> SelectedCellStarts(TDoc& doc);

}  // namespace qv
