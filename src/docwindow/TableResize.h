// What a mouse resize of a table does to its row formats, apart from the window: the limits of
// a cell border's drag, the new cell edges of every row a border drag changes (a plain move,
// a widened row, or the cells of each side scaled), a row's new height after its bottom border
// moved, and a table moved or scaled by its handles. The window (DocFormResize.cpp) finds the
// rows, tracks the pointer and hands the edited copies to action 63.
//
// All lengths are twips in the rows' own coordinates (the cells' right edges and the row's left
// edge). No edit lets a cell of a resized side fall below kMinCellWidth.
#pragma once

#include <cstdint>
#include <vector>

#include "document/model/TableRow.h"

namespace qv {

// The narrowest cell a mouse resize leaves (an eighth of an inch).
inline constexpr int32_t kMinCellWidth = 180;

// Modes of a vertical border's drag, from the keys held at the release.
enum TBorderResizeMode : uint8_t {
  brmBorder = 0,         // only the border moves
  brmWidenRow = 1,       // Shift: the border and every cell right of it move
  brmScaleSides = 2,     // Ctrl: every cell of each side is scaled
  brmScaleSelected = 3,  // Ctrl with one selected span in every row: the selected cells only
};

// The cells beside a vertical border in a row: left the last cell ending at the border (-1 when
// the border is the row's left edge), right the first cell starting there (-1 none). False
// when no edge of the row lies at the border (within kBorderTolerance).
bool FindRowIndexes(const TRowFormat& row, int32_t border, int32_t& left, int32_t& right);

// One row of a border drag: its format (edited in place), the cells beside the border, and
// which of its cells are selected (for mode 3; may be shorter than the row).
struct TBorderRow {
  TRowFormat Format;
  int32_t Left = -1;
  int32_t Right = -1;
  std::vector<bool> Selected;
};

// The room of a plain border drag: the greatest left edge of the cells left of the border and
// the smallest right edge of the cells right of it, each less or plus kMinCellWidth. hasLeft /
// hasRight: some row has a cell on that side.
void BorderDragRoom(const std::vector<TBorderRow>& rows, int32_t& minimum, int32_t& maximum,
                    bool& hasLeft, bool& hasRight);

// Mode 3 applies when every row has the same selected spans (the edges of its selected cells)
// and some cell is selected; otherwise mode 2 stays.
uint8_t ScaleModeOfSelection(const std::vector<TBorderRow>& rows);

// The check of a Shift or Ctrl drag: false when a vertically merged cell on a moved side has
// rows of its merge outside the drag (rowIndexes: each row's index in its table, ascending;
// tableRows: the table's row count), or, in mode 2 with merged cells taking part, when the rows
// do not share their left and right edges. In modes 2 and 3 |delta| is limited so that the
// narrowest scaled cell on the shrinking side keeps kMinCellWidth.
bool CheckBorderResize(const std::vector<TBorderRow>& rows, const std::vector<int32_t>& rowIndexes,
                       int32_t tableRows, uint8_t mode, int32_t& delta);

// Moves the border of every row by delta in the mode.
void ApplyBorderResize(std::vector<TBorderRow>& rows, uint8_t mode, int32_t delta);

// A row's height after its bottom border was dragged to newHeight: exact heights stay exact,
// at-least heights stay at-least, an automatic height becomes at-least only when dragged
// downwards. A row whose every cell continues a vertical merge keeps kMinCellWidth when made
// smaller.
int32_t RowHeightAfterDrag(const TRowFormat& row, int32_t newHeight, bool downwards);

// A table moved by its handle: every row's edges shifted so that the leftmost row starts at
// newLeft, and every row left-aligned.
void MoveTableRows(std::vector<TRowFormat>& rows, int32_t newLeft);

// A table scaled by its handle: edges scaled by factorX about the leftmost row edge; each row
// laid out on some page part gets laidOutHeight x factorY / parts (at most maxHeight), keeping
// an exact height exact. heights[i] and parts[i] describe row i.
void ScaleTableRows(std::vector<TRowFormat>& rows, double factorX, double factorY,
                    const std::vector<double>& heights, const std::vector<int32_t>& parts, int32_t maxHeight);

}  // namespace qv
