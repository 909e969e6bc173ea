// Table structure. A table has no container object: it is the maximal run of consecutive
// table paragraphs (paragraph attribute 19 above 0) of one story. The last paragraph of a
// cell ends with the cell-end mark (code 4); each row ends with a row-end paragraph that
// holds only the row-end mark (code 5), whose tag carries the row's TTableRow.
//
// These queries take paragraph indexes of the document's paragraph list and trust them, as
// the model's operations do; damaged structure (a row without its row-end mark) answers
// nullptr or the row-end pseudo bounds rather than reading past the list.
#pragma once

#include <cstdint>
#include <vector>

#include "document/model/Document.h"

namespace qv {

// Two coordinates within kBorderTolerance - 1 twips of each other are one border.
inline bool CoordsWithinTolerance(int32_t a, int32_t b) {
  const int64_t d = int64_t{a} - b;
  return d > -kBorderTolerance && d < kBorderTolerance;
}
// a - b when they are not within tolerance, else 0.
inline int64_t DeltaBeyondSnapTolerance(int32_t a, int32_t b) {
  return CoordsWithinTolerance(a, b) ? 0 : int64_t{a} - b;
}

// Searching the positions from the last, the first within tolerance of the value; the value
// itself when none is (and a mixed value stays mixed).
inline int32_t SnapToNearCoord(int32_t value, const std::vector<int32_t>& positions) {
  if (value == kMixed) return value;
  for (size_t i = positions.size(); i-- > 0;)
    if (CoordsWithinTolerance(value, positions[i])) return positions[i];
  return value;
}

// Paragraph attribute 19 is above 0 (a mixed value counts as not).
bool IsTableParagraph(const TDoc& doc, int32_t par);
// The paragraph's last position is a cell-end or row-end mark.
bool EndsWithCellMark(const TDoc& doc, int32_t par);
// A table paragraph whose only position is the row-end mark.
bool IsRowEndParagraph(const TDoc& doc, int32_t par);

// 0-based column of the cell holding the paragraph; the row's cell count for its row-end
// paragraph.
int32_t GetCellIndex(const TDoc& doc, int32_t par);
// The cell's left and right bounds from the row format; kRowEndBound twice for the row-end
// paragraph (or a row without format).
void GetCellBounds(const TDoc& doc, int32_t par, int32_t& left, int32_t& right);
// The paragraphs of the cell, offset 0 to the length of its last paragraph; a row-end
// paragraph is a cell of its own.
void GetCellRange(const TDoc& doc, int32_t par, TDocRange& range);
// The cell range n cells after the cell holding the paragraph (n = 0: that cell).
void GetNthCellRange(const TDoc& doc, int32_t par, int32_t n, TDocRange& range);
// The row of the first row-end mark at or after the paragraph (within its table); nullptr
// when there is none.
TTableRow* GetRowFormat(const TDoc& doc, int32_t par);
// From the paragraph after the previous row-end paragraph to the row-end paragraph.
void GetRowRange(const TDoc& doc, int32_t par, TDocRange& range);
// The whole table (cached until ClearTableCache).
void GetTableRange(TDoc& doc, int32_t par, TDocRange& range);
// One row of a table: its paragraphs, its cells and its format.
struct TRowInfo {
  TTableRow* Row = nullptr;
  int32_t FirstPar = 0;
  int32_t EndPar = 0;            // the row-end paragraph
  std::vector<TDocRange> Cells;  // whole cells in order: offset 0 of the first paragraph to
                                 // the length of the last
  int32_t CellCount() const { return static_cast<int32_t>(Cells.size()); }
};
// The rows of the table holding the paragraph, in order; empty outside a table.
std::vector<TRowInfo> TableRowInfos(TDoc& doc, int32_t par);
// The table's range and its rows in order.
void GetTableRows(TDoc& doc, int32_t par, std::vector<TTableRow*>& rows, TDocRange& range);
// The same for the table at the first selected paragraph, or at the caret.
void GetTableRowsAtCaret(TDoc& doc, std::vector<TTableRow*>& rows, TDocRange& range);
void ClearTableCache(TDoc& doc);

// The distinct boundary positions (each row's LeftEdge and every cell's RightEdge) of the
// rows given, or of the table's rows, ascending. With merge, positions within tolerance of
// each other collapse into the one used more often (the earlier on a tie).
std::vector<int32_t> GetTableColumnGrid(TDoc& doc, int32_t par, const std::vector<TTableRow*>* rows,
                                        bool merge);

// The paragraph's cell continues a vertical merge.
bool IsMergedContinuationCell(TDoc& doc, int32_t par);
// The first paragraph of the merged group's top cell; the paragraph itself outside a
// continuation cell.
int32_t GetMergeTopParagraph(TDoc& doc, int32_t par);
// Cell indexes of the continuation cells under a group's first cell, row by row; empty
// unless the paragraph's cell is a group's first cell.
std::vector<int32_t> GetMergeContinuationCells(TDoc& doc, int32_t par);

// When the caret stands in a row-end paragraph, moves it to offset 0 of the next paragraph
// and recomputes the current formats, again while it lands in a continuation cell or in
// the next row end (a merged cell's continuation ends its row). Typing
// and pasting into cells call it first. Always false.
bool MoveCaretPastRowEnd(TDoc& doc);

// The first fault of the document's table structure, or nullptr when it is sound: a cell-end
// or row-end mark outside a table paragraph, a row-end mark that does not stand alone in its
// paragraph or carries no row, a row end that leaves a cell open or closes no cell, a row
// whose cells differ in number from its row format's, or a story that ends inside a table.
// Sets par to the paragraph at fault. The main text's last paragraph is left out when it has
// no terminator (a text read without its final mark).
const char* TableStructureError(const TDoc& doc, int32_t& par);

// Gives every row of the table its RowIndex and ParRange (what the layout keeps when it
// paginates a table).
void AssignTableRowIndexes(TDoc& doc, int32_t par);

// A copy of the fragment from the fragment pool, normalised, with every range that spans
// rows cut into one range per row and no range covering a row-end paragraph; nothing but
// row-end marks gives the single empty range.
TCompoundFragment* SplitFragmentByRows(TDoc& doc, const TCompoundFragment& fragment);
// In place: ranges that start in one cell are joined, every range is widened to whole cells
// and cut into one range per cell.
void SplitFragmentByCells(TDoc& doc, TCompoundFragment& fragment);
// From the fragment pool: the cells of the rows in the range whose horizontal bounds overlap
// [left, right]; with a first row index (not kMixed), only rows whose RowIndex lies from
// the first to the last index.
TCompoundFragment* GetColumnCellsFragment(TDoc& doc, const TDocRange& range, int32_t firstRow,
                                          int32_t left, int32_t right, int32_t lastRow);

// The default table ("Default Table.rtf"): one row image per row of the file's first table;
// empty without the file or a table. With cellFormats, for each cell of each row in order,
// the cell's first paragraph's TParFormat and then the TCharFormat in force at that
// paragraph's start are appended to it (kParAttrCount and kCharAttrCount 32-bit
// little-endian words), and the cell's Scratch1 and Scratch2 hold the byte offsets of the
// two copies in it. The reader of the file lives with the document formats, which install
// it at start-up; until then the answer is empty.
using TDefaultTableFormatLoader = std::vector<TRowFormat> (*)(TMemory* cellFormats);
TDefaultTableFormatLoader DefaultTableFormatLoader();
TDefaultTableFormatLoader SetDefaultTableFormatLoader(TDefaultTableFormatLoader loader);
std::vector<TRowFormat> LoadDefaultTableFormat(TMemory* cellFormats);

}  // namespace qv
