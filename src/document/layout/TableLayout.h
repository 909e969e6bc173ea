// Table layout: the table branch of box layout. A table is laid out as a table box holding
// one cell box per cell and row part, plus a row-end box per row for the row-end mark. Rows
// are placed while they fit; a row that may split continues its cells in the table's part on
// the next page; a vertically merged cell is one box that stands for its cell in every row it
// spans (the later rows' own cell paragraphs go into continuation parts, flag
// bfMergeContinuation). Repeated header rows reserve their height at the top of every later
// part of the table.
//
// Row counters are row indexes in the table; the layout stores them, with each row's range,
// in the rows (TTableRow::RowIndex, ParRange) and links the rows (PreviousRow, NextRow) to
// know when the resolved border widths are still valid.
#pragma once

#include <cstdint>
#include <vector>

#include "document/layout/Boxes.h"

namespace qv {

// Resolves the border widths of the table's rows for the layout width: cell boundaries
// filled in, percentage widths rescaled, then each shared edge takes the larger of the two
// widths that meet there (kept in the borders' OwnWidth and ResolvedWidth). Nothing is done
// again while the rows, their links and the width are unchanged.
void ResolveTableBorders(TDoc& doc, const std::vector<TTableRow*>& rows, int32_t layoutWidth);

// The highest row counter of the boxes' rows, at least floor (-1 for none).
int32_t MaxMergeCounter(const std::vector<TCellBox*>& cells, int32_t floor = -1);
// Every box that is not merged or (with onlyEndingMerges) whose merge ends by the highest
// counter (at least floor: the row the boxes stand for) holds the end of its cell; those
// boxes are then marked complete.
bool CellsComplete(const std::vector<TCellBox*>& cells, bool onlyEndingMerges, int32_t floor = -1);

// Moves the table's cells for the row alignment (and into view in the draft views) and sets
// the table box's bounds to the union of its plain cell boxes.
void PlaceTableHorizontally(TTableBox* table);

// For a placed table paragraph: whether its cell box is a merge continuation part and the
// merge top paragraph stored for it (the paragraph itself outside merges). False when the
// paragraph is not placed. What the layout object answers for IDocLayout::PlacedCellInfo.
bool PlacedCellInfo(TDoc& doc, int32_t par, bool& continuation, int32_t& mergeTop);

}  // namespace qv
